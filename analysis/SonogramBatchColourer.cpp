#include "SonogramBatchColourer.h"

#include <system_error>

namespace sondrel::library {

TSonogramBatchColourer::TSonogramBatchColourer(TSonogramCellWriter& writer) : writer_(writer)
{
    // The colour table is built on its first use: here, where a failing allocation reaches the
    // caller, not on the worker, where it would end the process.
    TSonogramColorTable::Instance();
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // no thread to be had: Colour works on the caller's thread
    }
}

TSonogramBatchColourer::~TSonogramBatchColourer() { Finish(); }

void TSonogramBatchColourer::Colour(const float* magnitudes, std::size_t count)
{
    if (!worker_.joinable()) {
        writer_.Write(magnitudes, count);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return batch_ == nullptr; });
    batch_ = magnitudes;
    count_ = count;
    changed_.notify_all();
}

void TSonogramBatchColourer::Finish()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void TSonogramBatchColourer::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return batch_ != nullptr || finishing_; });
        if (batch_ == nullptr)
            return;
        const float* batch = batch_;
        const std::size_t count = count_;
        lock.unlock();
        writer_.Write(batch, count);
        lock.lock();
        batch_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace sondrel::library
