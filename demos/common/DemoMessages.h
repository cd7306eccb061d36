// The demos' message boxes and input box. Every box goes through here, so a
// scripted run sees its text in the trace before the box waits for the user.
#pragma once

#include <optional>

#include <QString>

class QWidget;

//! Modal error box with an OK button.
void ShowErrorBox(QWidget* parent, const QString& text);
//! Modal information box with an OK button.
void ShowInformationBox(QWidget* parent, const QString& text);
//! Text input box; the entered text when confirmed, nothing when cancelled.
std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& prompt, const QString& preset);
