// Colouring sonogram batches on a worker thread while the caller reads the next batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "LoadingArithmetic.h"

namespace sondrel::library {

//! Colours batches of magnitudes through a cell writer on one worker thread, one batch at a time:
//! Colour hands a batch over once the worker has finished the previous one (whose buffer the caller
//! may then refill). Without a thread to be had, batches are coloured on the caller's thread.
class TSonogramBatchColourer {
public:
    //! Builds the colour table if no one has yet: std::bad_alloc when it cannot.
    explicit TSonogramBatchColourer(TSonogramCellWriter& writer);
    //! Finishes.
    ~TSonogramBatchColourer();
    TSonogramBatchColourer(const TSonogramBatchColourer&) = delete;
    TSonogramBatchColourer& operator=(const TSonogramBatchColourer&) = delete;

    //! Hands count magnitudes over; they must stay untouched until the next Colour or Finish returns.
    void Colour(const float* magnitudes, std::size_t count);
    //! Waits until every batch handed over is coloured and ends the worker.
    void Finish();

private:
    void Work();

    TSonogramCellWriter& writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const float* batch_ { nullptr }; //!< the batch waiting or being coloured, null when the worker is free
    std::size_t count_ { 0 };
    bool finishing_ { false };
    std::thread worker_;
};

} // namespace sondrel::library
