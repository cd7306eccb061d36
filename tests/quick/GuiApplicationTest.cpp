// SondrelView in a program that made only a QGuiApplication: the item reports why it cannot show
// anything, through its error property and a QML warning, and the program goes on.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "SondrelView.h"

namespace {

TEST(GuiApplication, TheItemSaysItNeedsAQApplication)
{
    qmlRegisterType<TSondrelView>("Sondrel3D", 1, 0, "SondrelView");
    QQmlEngine engine;
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings << e.toString();
    });
    QQmlComponent component(&engine);
    component.setData("import Sondrel3D\nSondrelView { width: 300; height: 200; source: \"/no/such/file.wav\"; sonogram: true }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << qPrintable(component.errorString());
    auto* view = qobject_cast<TSondrelView*>(object.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Display(), nullptr);
    EXPECT_TRUE(view->property("error").toString().contains("QApplication"));
    EXPECT_FALSE(view->property("loading").toBool());
    // The calls a QML author makes still answer.
    EXPECT_TRUE(QMetaObject::invokeMethod(view, "selectAll"));
    EXPECT_TRUE(QMetaObject::invokeMethod(view, "showAll"));
    view->setProperty("selectionStart", 10.0);
    EXPECT_EQ(view->property("selectionStart").toDouble(), 0.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(warnings.join('\n').contains("QApplication")) << qPrintable(warnings.join('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
