// Turning blocks of decoded frames into sonogram columns on other threads than the one decoding.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "BindAudioLibrary.h"
#include "BlockWorkers.h"

namespace sondrel::library {

//! Spectra and colours of blocks of interleaved frames, each block starting at a known column: every
//! 512 frames become the 256 cells of one column (a shorter last run counts as zero-padded), written
//! at the column's own place in the cell storage, so blocks may finish in any order. Workers take
//! the blocks handed over; when every buffer is busy the caller colours the oldest waiting block
//! itself instead of waiting. Cells past the capacity are never written, and their spectra are not
//! worked out. Without a thread to be had, blocks are turned on the caller's thread.
class TSonogramColumnPool {
public:
    //! Frames per column.
    static constexpr std::size_t ColumnFrames = 512;
    //! Cells per column.
    static constexpr std::size_t ColumnCells = 256;
    //! Every block but the last holds a multiple of this many columns, and each starts on one.
    static constexpr std::size_t ColumnAlignment = 16;
    //! Called on the thread that turned them, once the cells of columns [first, first + count) that
    //! fit are written (never for columns wholly past the capacity).
    using TColumnsDone = std::function<void(std::uint64_t first, std::uint64_t count)>;

    //! spectrum: the back end's FFT512 of frames in hand; cells and capacity: the storage; codes, when
    //! not null, receives the level code of every cell's magnitude at the cell's own place.
    TSonogramColumnPool(decltype(&::Sondrel3DAudio_Spectra512) spectrum, std::uint32_t channels, std::uint32_t* cells,
                        std::uint64_t capacity, TColumnsDone columnsDone = {}, std::uint16_t* codes = nullptr);
    //! Finishes.
    ~TSonogramColumnPool();
    TSonogramColumnPool(const TSonogramColumnPool&) = delete;
    TSonogramColumnPool& operator=(const TSonogramColumnPool&) = delete;

    //! Frames a buffer holds: a whole number of columns.
    std::size_t BlockFrames() const { return blockFrames_; }
    //! A free buffer of BlockFrames() x channels floats, for the caller to fill.
    float* Acquire();
    //! Hands an acquired buffer over: its first frames frames, the first of them starting firstColumn.
    //! A buffer with no frames is simply given back.
    void Submit(float* buffer, std::uint64_t firstColumn, std::size_t frames);
    //! Waits until every block handed over is turned and ends the workers. False when a spectrum could
    //! not be worked out (its cells hold the colour of silence).
    bool Finish();

private:
    using TWorkers = TBlockWorkers<std::vector<float>>;
    //! Turns a block into cells; magnitudes is the calling thread's own scratch, sized for a block.
    void Turn(const TWorkers::TBlock& block, std::vector<float>& magnitudes);

    decltype(&::Sondrel3DAudio_Spectra512) spectrum_;
    std::uint32_t channels_;
    std::uint32_t* cells_;
    std::uint16_t* codes_;
    std::uint64_t capacity_;
    TColumnsDone columnsDone_;
    std::size_t blockFrames_;
    std::atomic<bool> failed_ { false };
    TWorkers workers_; //!< last: its threads end before what they use goes
};

} // namespace sondrel::library
