// The component's custom window messages: posted from any thread as Qt events,
// dispatched on the main thread by the component's event() override.
#pragma once

#include <cstdint>
#include <memory>

#include <QEvent>

class TSondrelGraphItem;

//! Message numbers.
enum TSondrelMessageNumber : std::uint32_t {
    SM_SCROLLBARPOSITION = 2052, //!< follow the playback position (render thread)
    SM_PROGRESS = 3073, //!< sampling progress in percent (host)
    SM_SAMPLESREADY = 3074, //!< samples of a sample thread are in
    SM_SAMPLETHREADENDED = 3075, //!< a sample thread ended
};

//! Payload of a message that the handler consumes.
class TMessagePacket {
public:
    virtual ~TMessagePacket() = default;
};

//! Message 2052: fraction of the item length to follow.
class TScrollBarPositionPacket : public TMessagePacket {
public:
    explicit TScrollBarPositionPacket(double position) : Position(position) {}
    double Position;
};

//! Message 3074: the graph item whose samples a sample thread was started for.
class TSamplesPacket : public TMessagePacket {
public:
    TSamplesPacket(TSondrelGraphItem* item, std::weak_ptr<const bool> itemAlive) : FItem(item), ItemAlive(std::move(itemAlive)) {}
    TSondrelGraphItem* FItem;
    std::weak_ptr<const bool> ItemAlive; //!< expired once the graph item is destroyed
};

//! A posted message. The packet belongs to the event, so a message that is
//! never dispatched (its receiver died) still frees it.
class TSondrelMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TSondrelMessageEvent(std::uint32_t number, std::int64_t wParam, std::unique_ptr<TMessagePacket> packet = nullptr)
        : QEvent(EventType()), Number(number), WParam(wParam), Packet(std::move(packet)) {}
    std::uint32_t Number;
    std::int64_t WParam; //!< plain argument (progress, thread identity)
    std::unique_ptr<TMessagePacket> Packet;
    std::int64_t Result = -1; //!< 0 once a handler answered it
};
