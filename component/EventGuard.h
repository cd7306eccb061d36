// Edges where control enters our code from Qt (event handlers, timers, posted
// messages, queued calls): nothing thrown may unwind into Qt's event loop, which
// does not support exceptions and terminates the process.
#pragma once

#include <exception>
#include <utility>

#include <QString>

//! Text of the exception being handled: what() of a std::exception, a fixed
//! text for anything else. Call only inside a catch block.
inline QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

//! Runs body; whatever it throws ends here silently. For handlers whose failures
//! are ignored by design (mouse, wheel, scroll bars, messages).
template <class Body>
void RunSilently(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

//! Runs body; whatever it throws goes to report (a function taking the message
//! text) instead of unwinding further. A reporter that throws is ignored.
template <class Body, class Report>
void RunReporting(Body&& body, Report&& report) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        try {
            report(CurrentExceptionText());
        } catch (...) {
        }
    }
}
