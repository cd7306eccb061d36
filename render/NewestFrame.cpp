#include "render/NewestFrame.h"

#include <utility>

QImage TNewestFrame::Canvas(const QSize& size, QImage::Format format)
{
    QImage spare;
    {
        std::lock_guard lock(Mutex);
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
    std::lock_guard lock(Mutex);
    FWaiting = false;
    return FNewest;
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
