// Shows an audio file in a Qt Quick window: the file given on the command line, or one picked with
// the window's file dialog.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>

int main(int argc, char** argv)
{
    // A QApplication, not a QGuiApplication: SondrelView draws with Qt Widgets.
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const QStringList arguments = QCoreApplication::arguments();
    engine.rootContext()->setContextProperty("initialFile",
                                             arguments.size() > 1 ? QUrl::fromLocalFile(arguments.at(1)) : QUrl());
    engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QApplication::exec();
}
