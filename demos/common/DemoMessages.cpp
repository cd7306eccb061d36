/*
 * Wraps Qt's standard dialogs so each writes a trace line before it blocks; each box is titled
 * with the application name.
 */
#include "demos/common/DemoMessages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "demos/common/DemoTrace.h"

namespace {
// Newlines become " | " so a multi-line message stays one trace line.
QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String(" | "));
}
} // namespace

void ShowErrorBox(QWidget* parent, const QString& text)
{
    DemoTrace(QStringLiteral("error box: ") + OneLine(text));
    QMessageBox::critical(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

void ShowInformationBox(QWidget* parent, const QString& text)
{
    DemoTrace(QStringLiteral("information box: ") + OneLine(text));
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& prompt, const QString& preset)
{
    DemoTrace(QStringLiteral("input box: ") + title);
    bool confirmed = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, preset, &confirmed);
    // Cancel gives nullopt even if text was typed; an accepted empty field gives an empty string.
    if (!confirmed)
        return std::nullopt;
    return text;
}
