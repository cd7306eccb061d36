/*
 * Keeps the newest frame, a spare buffer and a taken flag under one mutex. The drawing thread
 * calls Canvas, draws, then Publish, which moves the previous frame into the spare. The consumer
 * calls Take, which clears the flag and wakes the loop registered by WakeOnTake, so the next
 * Publish announces again.
 */
#include "render/NewestFrame.h"

#include "render/FrameRequests.h"

#include <utility>

QImage TNewestFrame::Canvas(const QSize& size, QImage::Format format)
{
    QImage spare;
    {
        std::lock_guard lock(Mutex);
        // The spare is emptied here, so two canvases never get the same buffer.
        spare = std::move(FSpare);
        FSpare = QImage();
    }
    // Reused only when nobody else (a painter, a reader) still holds it:
    // otherwise writing into it would copy it first anyway.
    if (!spare.isNull() && spare.size() == size && spare.format() == format && spare.isDetached())
        return spare;
    return QImage(size, format);
}

bool TNewestFrame::Publish(QImage image)
{
    std::lock_guard lock(Mutex);
    // Only the first Publish after a Take tells the consumer; later ones replace the waiting frame
    // and count as Replaced.
    const bool tell = !FWaiting;
    if (FWaiting)
        ++FReplaced;
    FSpare = std::move(FNewest);
    FNewest = std::move(image);
    FWaiting = true;
    FAnnounce = FAnnounce || tell;
    ++FPublished;
    return tell;
}

bool TNewestFrame::TakeAnnouncement()
{
    std::lock_guard lock(Mutex);
    return std::exchange(FAnnounce, false);
}

bool TNewestFrame::Untaken() const
{
    std::lock_guard lock(Mutex);
    return FWaiting;
}

QImage TNewestFrame::Take()
{
    QImage taken;
    std::shared_ptr<TFrameRequests> wake;
    {
        std::lock_guard lock(Mutex);
        FWaiting = false;
        // A shared copy: while the consumer keeps it, the buffer is not detached, so once replaced
        // it fails Canvas's reuse check.
        taken = FNewest;
        wake = FTakeWakes.lock();
    }
    // After the slot's lock: the waiter checks Untaken under the requests' lock.
    if (wake)
        wake->Wake();
    return taken;
}

void TNewestFrame::WakeOnTake(const std::shared_ptr<TFrameRequests>& requests)
{
    std::lock_guard lock(Mutex);
    FTakeWakes = requests;
}

QImage TNewestFrame::Newest() const
{
    std::lock_guard lock(Mutex);
    return FNewest;
}

void TNewestFrame::Clear()
{
    std::lock_guard lock(Mutex);
    FNewest = QImage();
    FSpare = QImage();
    FWaiting = false;
    FAnnounce = false;
}

std::uint64_t TNewestFrame::Published() const
{
    std::lock_guard lock(Mutex);
    return FPublished;
}

std::uint64_t TNewestFrame::Replaced() const
{
    std::lock_guard lock(Mutex);
    return FReplaced;
}

void TNewestFrame::DropSpare()
{
    std::lock_guard lock(Mutex);
    FSpare = QImage();
}
