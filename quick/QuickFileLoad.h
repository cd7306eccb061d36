// Reading an audio file for SondrelView on a thread of its own: the whole file decoded into
// interleaved 32-bit floats by the audio back end, with progress and cancellation. The item fills
// its display from the result on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

class TQuickFileLoad : public QObject {
    Q_OBJECT
public:
    explicit TQuickFileLoad(QString path);
    //! Cancels the reading and waits for its thread.
    ~TQuickFileLoad() override;
    void Start();
    void Cancel() { FCancel = true; }

    // The result, complete once Finished(true) came.
    std::vector<float> Audio; //!< interleaved frames
    std::uint32_t Channels = 0;
    std::uint32_t Rate = 0;
    std::uint64_t Frames() const { return Channels ? Audio.size() / Channels : 0; }

signals:
    //! 0 to 1, at most a hundred times a load.
    void Progress(double fraction);
    //! Why the file cannot be shown (empty when it can).
    void Finished(QString problem);

private:
    QString Read();
    QString FPath;
    std::atomic<bool> FCancel { false };
    std::thread FThread;
};
