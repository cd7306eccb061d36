// The arithmetic of reading audio into a display, apart from any channel or widget: how many frames
// a waveform keeps and where they go, how many sonogram columns a stretch fills and their colours,
// and when progress is due. Plain values in, plain values out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sondrel::library {

//! How a waveform reading keeps frames.
struct TWaveformPlan {
    std::uint64_t Frames { 0 }; //!< F: frames in the stretch
    std::uint64_t Step { 1 }; //!< S: one frame kept out of each run of S
    std::uint64_t Capacity { 0 }; //!< C: samples room per audio channel
};

//! Plans a waveform of totalBytes of float audio with channels per frame within budget samples per
//! channel: F = T div channels div 4, S = round(F / budget + 0.5) at least 1 (budget 0 or less: 1),
//! C = round((F div S) x 1.2); halves round to even. No channels: nothing to read.
TWaveformPlan PlanWaveform(std::uint64_t totalBytes, std::uint32_t channels, std::int64_t budget);

//! Keeps frames S - 1, 2S - 1, 3S - 1, ... of a stretch read block by block (the count runs on across
//! blocks), copying each kept frame's value of every audio channel to that channel's destination.
//! Never writes more than Capacity samples per destination: later kept frames are counted as dropped.
class TWaveformDecimator {
public:
    TWaveformDecimator(std::uint64_t step, std::uint64_t capacity);
    //! Takes the kept frames of a block of interleaved frames; destinations[c] receives channel c for
    //! c below destinationCount (channels beyond the destinations are skipped).
    void Consume(const float* interleaved, std::uint64_t frames, std::uint32_t channels, float* const* destinations,
                 std::uint32_t destinationCount);
    //! Samples written to each destination so far.
    std::uint64_t Taken() const { return taken_; }
    //! Kept frames that found no room.
    std::uint64_t Dropped() const { return dropped_; }

private:
    std::uint64_t step_;
    std::uint64_t capacity_;
    std::uint64_t countdown_; //!< frames until the next kept one, counting it
    std::uint64_t taken_ { 0 };
    std::uint64_t dropped_ { 0 };
};

//! Cells per sonogram column: the 256 magnitudes of one 512-point spectrum.
constexpr std::uint32_t SonogramRows = 256;

//! N = (T x 256) div 512 div channels div 4: spectrum bins the stretch of totalBytes holds.
std::uint64_t SonogramBinCount(std::uint64_t totalBytes, std::uint32_t channels);
//! K = N div 256 + 1 columns of 256 cells.
std::uint64_t SonogramColumnCount(std::uint64_t binCount);

//! The colour of a spectrum magnitude v: HSLToColor(t / 1.5, 0.9, t) with t = the fourth root of v
//! (square root twice, double precision). A magnitude below 0 or not a number gives the colour of 0.
std::uint32_t SonogramCellColor(float v);

//! SonogramCellColor of count magnitudes, worked out by the formula (many at a time).
void SonogramCellColors(const float* magnitudes, std::uint32_t* cells, std::size_t count);

//! SonogramCellColor by look-up for the magnitudes spectra hold. Magnitudes from 2^-40 up to 4 fall
//! into buckets of 2^11 neighbouring floats; a bucket holds its colour when the formula gives the same
//! colour at both of its ends (a test checks every float of the range against the formula), else it
//! sends its magnitudes to the formula, as do all magnitudes of 4 and above. Below 2^-40 every
//! component is under 255 x 1.9 x 2^-10 < 0.5, so the colour is that of 0.
class TSonogramColorTable {
public:
    //! The table, built on first use.
    static const TSonogramColorTable& Instance();
    //! SonogramCellColor of count magnitudes.
    void Colors(const float* magnitudes, std::uint32_t* cells, std::size_t count) const;
    //! Share of the buckets that send their magnitudes to the formula (0 to 1).
    double FormulaShare() const;

    //! Bit pattern of the smallest magnitude looked up (2^-40).
    static constexpr std::uint32_t LowestBits = 0x2B800000u;
    //! Bit pattern of the first magnitude past the table (4).
    static constexpr std::uint32_t EndBits = 0x40800000u;
    //! Neighbouring floats per bucket, as a power of two.
    static constexpr std::uint32_t BucketShift = 11;

private:
    TSonogramColorTable();
    std::vector<std::uint32_t> entries_;
};

//! Writes columns of cell colours into a sonogram's cell storage; cells past the capacity are
//! dropped, never written.
class TSonogramCellWriter {
public:
    TSonogramCellWriter(std::uint32_t* cells, std::uint64_t capacity) : cells_(cells), capacity_(capacity) {}
    //! Appends the colours of count magnitudes.
    void Write(const float* magnitudes, std::size_t count);
    //! Cells written so far.
    std::uint64_t Written() const { return position_; }
    //! Cells that found no room.
    std::uint64_t Dropped() const { return dropped_; }

private:
    std::uint32_t* cells_;
    std::uint64_t capacity_;
    std::uint64_t position_ { 0 };
    std::uint64_t dropped_ { 0 };
};

//! trunc(part / whole x 100); 0 when whole is 0 or either is the back end's error value (all bits set).
std::int32_t ProgressPercent(std::uint64_t part, std::uint64_t whole);

//! Progress is due when more than 250 whole milliseconds passed since the last report (or since
//! reading began); a due check restarts the interval.
class TProgressGate {
public:
    //! Milliseconds between reports, exclusive.
    static constexpr std::int64_t IntervalMilliseconds = 250;
    explicit TProgressGate(std::int64_t startMilliseconds) : last_(startMilliseconds) {}
    //! True, and the interval restarts, when nowMilliseconds lies more than 250 after the last report.
    bool Due(std::int64_t nowMilliseconds);

private:
    std::int64_t last_;
};

//! What the cells and level codes of a sonogram reading may take: a quarter of the physical memory,
//! at most 4 GiB (without a known memory size, 4 GiB).
std::uint64_t SonogramMemoryBudget();

//! Bytes the cells (256 x 4 a column) and level codes (window / 2 x 2 a column) take for frames
//! frames read with window frames a spectrum and step frames between columns (frames / step + 1 columns).
std::uint64_t SonogramReadingBytes(std::uint64_t frames, std::uint32_t window, std::uint32_t step);

//! The smallest step from minimumStep to maximumStep whose reading of frames fits budget bytes at this
//! window; 0 when none does.
std::uint64_t SmallestFittingSonogramStep(std::uint64_t frames, std::uint32_t window, std::uint64_t budget,
                                          std::uint64_t minimumStep, std::uint64_t maximumStep);

} // namespace sondrel::library
