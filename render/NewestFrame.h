// The newest whole frame of a display as an image, handed from the thread that
// draws to whoever shows or copies it. One slot: a frame that nobody has taken
// yet is replaced by the next one, never queued, so a slow consumer (a busy
// compositor, a host that reads seldom) cannot make frames pile up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <QImage>

class TFrameRequests;

class TNewestFrame {
public:
    //! An image of Size to draw the next frame into: the buffer of a frame that
    //! has been replaced and is no longer referenced when there is one, else a new
    //! one. Its content is undefined. Any thread.
    QImage Canvas(const QSize& size, QImage::Format format);
    //! Makes Image the newest frame. True when the consumer has to be told: it
    //! had taken every earlier frame. False while an untaken frame was waiting
    //! (it has been replaced, and a notification is already on its way). A
    //! true answer also leaves an announcement for TakeAnnouncement.
    bool Publish(QImage image);
    //! True once after a Publish that has to be told: the caller tells the
    //! consumer, outside whatever locks the publisher held.
    bool TakeAnnouncement();
    //! True while the newest frame has not been taken.
    bool Untaken() const;
    //! The newest frame (null before the first), and marks it taken: the next
    //! Publish tells the consumer again.
    QImage Take();
    //! The newest frame without taking it.
    QImage Newest() const;
    //! Take wakes whoever waits on Requests (the render loop waiting for its frame to be shown).
    void WakeOnTake(const std::shared_ptr<TFrameRequests>& requests);
    //! Drops the newest frame (the next Publish tells the consumer again).
    void Clear();
    //! Frees the buffer kept for the next Canvas (an idle display).
    void DropSpare();

    //! Frames published so far.
    std::uint64_t Published() const;
    //! Frames replaced before anybody took them.
    std::uint64_t Replaced() const;

private:
    mutable std::mutex Mutex;
    QImage FNewest;
    QImage FSpare; //!< the previous frame's buffer, for the next Canvas
    bool FWaiting = false; //!< FNewest has not been taken yet
    bool FAnnounce = false; //!< a publication that has to be told, not yet handed out
    std::uint64_t FPublished = 0;
    std::uint64_t FReplaced = 0;
    std::weak_ptr<TFrameRequests> FTakeWakes;
};
