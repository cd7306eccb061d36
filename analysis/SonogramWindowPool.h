// Turning blocks of mono frames into sonogram columns of any window size and step, on other threads
// than the one decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BlockWorkers.h"
#include "SonogramSpectrum.h"
#include "SonogramView.h"

namespace sondrel::library {

//! Spectra, level codes and cells of blocks of columns: a block of columns [first, first + n) holds the
//! mono frames column first's spectrum starts with on, (n - 1) x step + window of them. Each column's codes and cells are
//! written at its own place, so blocks may finish in any order. Workers take the blocks handed over;
//! when every buffer is busy the caller turns the oldest waiting block itself. Columns past the
//! capacity are neither transformed nor written.
class TSonogramWindowPool {
public:
    //! Where Aligned(), every block but the last holds a multiple of this many columns.
    static constexpr std::size_t ColumnAlignment = 8;
    //! Called on the thread that turned them, once the cells of columns [first, first + count) that
    //! fit are written (never for columns wholly past the capacity); only where Aligned(), so that
    //! every call but the last starts and ends on a multiple of ColumnAlignment.
    using TColumnsDone = std::function<void(std::uint64_t first, std::uint64_t count)>;

    //! codes: capacity x bins codes; cells: capacity x 256 cells.
    TSonogramWindowPool(const TSonogramWindowSettings& window, const TSonogramColouring& colouring, std::uint16_t* codes,
                        std::uint32_t* cells, std::uint64_t capacity, TColumnsDone columnsDone = {});
    ~TSonogramWindowPool();
    TSonogramWindowPool(const TSonogramWindowPool&) = delete;
    TSonogramWindowPool& operator=(const TSonogramWindowPool&) = delete;

    //! Columns a block holds at most.
    std::size_t BlockColumns() const { return blockColumns_; }
    //! True when BlockColumns() is a multiple of ColumnAlignment (not for steps so long that such a
    //! block would take tens of megabytes).
    bool Aligned() const { return blockColumns_ % ColumnAlignment == 0; }
    //! Mono frames a buffer holds: enough for BlockColumns() columns.
    std::size_t BlockFrames() const { return (blockColumns_ - 1) * step_ + window_; }
    //! A free buffer of BlockFrames() floats, for the caller to fill.
    float* Acquire();
    //! Hands an acquired buffer over: columns columns from firstColumn on (0: the buffer is given back).
    void Submit(float* buffer, std::uint64_t firstColumn, std::size_t columns);
    //! Waits until every block handed over is turned and ends the workers.
    void Finish();

private:
    struct TScratch {
        std::unique_ptr<TSonogramSpectrum> Spectrum;
        std::vector<float> Magnitudes;
    };
    using TWorkers = TBlockWorkers<TScratch>;
    void Turn(const TWorkers::TBlock& block, TScratch& scratch);

    std::size_t window_;
    std::size_t step_;
    std::size_t blockColumns_;
    const TSonogramColouring& colouring_;
    std::uint16_t* codes_;
    std::uint32_t* cells_;
    std::uint64_t capacity_;
    std::uint32_t bins_;
    TColumnsDone columnsDone_;
    TWorkers workers_; //!< last: its threads end before what they use goes
};

} // namespace sondrel::library
