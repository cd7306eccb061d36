// A WAV file of 32-bit floats written while a capture runs, flushed at least once a second so that a
// crash loses at most the last second.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

struct sf_private_tag;

class TCaptureWavWriter {
public:
    TCaptureWavWriter() = default;
    ~TCaptureWavWriter();
    TCaptureWavWriter(const TCaptureWavWriter&) = delete;
    TCaptureWavWriter& operator=(const TCaptureWavWriter&) = delete;

    //! Creates (or replaces) the file. Returns why it cannot, or an empty text.
    QString Open(const QString& path, std::uint32_t rate, std::uint32_t channels);
    //! Appends Count interleaved frames (any one thread at a time); false when writing failed.
    bool Write(const float* frames, std::uint64_t count);
    //! Writes the header's final sizes and closes the file.
    void Close();
    std::uint64_t FramesWritten() const { return FFrames; }
    //! Flushes written frames to the file's storage; Write does it once a second.
    void Flush();

private:
    sf_private_tag* FFile = nullptr;
    std::uint32_t FChannels = 1;
    std::uint64_t FFrames = 0;
    std::chrono::steady_clock::time_point FLastFlush {};
};
