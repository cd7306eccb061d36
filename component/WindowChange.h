// The lock a change of the visible window holds: the active item's render lock,
// so that no frame sees a zoom without its window. OnScroll, which the bar's
// change notification raises, waits until the outermost change has released
// it: a host handler that takes the initialisation lock (LastFrame, an item
// list change) would otherwise wait for a frame that waits for this lock.
#pragma once

#include <exception>
#include <mutex>

#include "component/Sondrel3D.h"

class TSondrel3D::TWindowChange {
public:
    TWindowChange(TSondrel3D& component, TSondrelItem& item)
        : FComponent(component)
        , FLock(item.RenderCriticalSection)
        , FUncaught(std::uncaught_exceptions())
    {
        ++FComponent.FWindowChangeDepth;
    }
    ~TWindowChange()
    {
        FLock.unlock();
        --FComponent.FWindowChangeDepth;
        FComponent.RequestFrame();
        // Normally the caller raises the waiting events after the change; when a
        // failure unwinds it, they are raised here and their own failures dropped.
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FComponent.RaisePendingScrolls();
            } catch (...) {
            }
        }
    }
    TWindowChange(const TWindowChange&) = delete;
    TWindowChange& operator=(const TWindowChange&) = delete;

private:
    TSondrel3D& FComponent;
    std::unique_lock<std::recursive_mutex> FLock;
    int FUncaught;
};
