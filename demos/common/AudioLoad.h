// One read of an audio file into the display, from construction to destruction:
// a decoding channel of its own, the main window disabled (no input, no closing)
// and the progress window shown over it. At the end the channel is freed unless
// kept, the progress window hidden and the main window enabled again.
#pragma once

#include <cstdint>
#include <functional>

#include "component/AudioLoading.h"

class QString;
class TAudioDemoWindow;

class TAudioLoad {
public:
    //! Opens fileName for decoding; when it does not open, Channel() is 0 and nothing else happens.
    TAudioLoad(TAudioDemoWindow& window, const QString& fileName);
    ~TAudioLoad();
    TAudioLoad(const TAudioLoad&) = delete;
    TAudioLoad& operator=(const TAudioLoad&) = delete;

    //! The decoding channel; 0 when the file did not open.
    std::uint32_t Channel() const { return FChannel; }
    //! Reports for the library's reading loops: each new percentage moves the bar, goes to
    //! step when there is one, and lets the windows paint.
    sondrel::library::TLoadProgress Progress(std::function<void(std::int32_t percent)> step = {}) const;
    //! Keeps the channel open after the load: the caller frees it.
    std::uint32_t KeepChannel();

private:
    TAudioDemoWindow& FWindow;
    std::uint32_t FChannel;
    bool FKeep = false;
};
