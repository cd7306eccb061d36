// Capture from a sound device into a live item and the host's own handler, through the audio back
// end's recording calls.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class TSondrelLive;

//! One capture at a time per process: the back end records from one chosen device.
class TSondrelCapture {
public:
    //! Frames as captured (interleaved), on the capture thread.
    using TBlockFunction = std::function<void(const float* frames, std::uint64_t count)>;
    //! The capture ended by itself (its device went away), on Context's thread.
    using TEndedFunction = std::function<void(const QString& message)>;

    //! Context: the object on whose thread OnEnded runs (a widget of the host).
    explicit TSondrelCapture(QObject* context);
    ~TSondrelCapture();
    TSondrelCapture(const TSondrelCapture&) = delete;
    TSondrelCapture& operator=(const TSondrelCapture&) = delete;

    //! Names of the capture devices; DefaultIndex receives the default one's (-1 for none).
    static QStringList Devices(int* defaultIndex = nullptr);
    //! Records Device (-1 the default) at Rate and Channels into Live (when given; already started
    //! with the same shape) and OnBlock (when given). Returns why it cannot, or an empty text.
    QString Start(int device, std::uint32_t rate, std::uint32_t channels, TSondrelLive* live, TBlockFunction onBlock,
                  TEndedFunction onEnded);
    //! Stops; what arrived stays where it went. Not from OnBlock.
    void Stop();
    bool Running() const;
    //! Frames delivered so far.
    std::uint64_t FramesCaptured() const;

    struct TState;

private:
    QObject* FContext;
    std::shared_ptr<TState> FState;
    std::uint32_t FHandle = 0;
};
