// The sonogram colour table is made on its first use. When that allocation fails, the thread that
// started the colouring gets std::bad_alloc; a worker that met it would end the whole process. Each
// case runs in a process of its own, where the table has not been made yet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "LoadingArithmetic.h"
#include "SonogramBatchColourer.h"
#include "SonogramColumnPool.h"

namespace {

//! Once set, an allocation of exactly this many bytes fails.
std::atomic<std::size_t> failingSize { 0 };

} // namespace

void* operator new(std::size_t size)
{
    if (size != 0 && size == failingSize.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace sondrel::library {
namespace {

//! The table's entries: one colour word per bucket.
constexpr std::size_t tableBytes =
    ((TSonogramColorTable::EndBits - TSonogramColorTable::LowestBits) >> TSonogramColorTable::BucketShift) * sizeof(std::uint32_t);

//! A flat spectrum: every column's magnitudes 0.5.
DWORD FlatSpectra(const float*, QWORD frames, DWORD, float* magnitudes)
{
    const QWORD columns = (frames + TSonogramColumnPool::ColumnFrames - 1) / TSonogramColumnPool::ColumnFrames;
    std::fill_n(magnitudes, columns * TSonogramColumnPool::ColumnCells, 0.5f);
    return static_cast<DWORD>(columns);
}

//! Colours one column of 0.5 into cells the way a loader does.
using TColouring = std::function<void(std::vector<std::uint32_t>& cells)>;

void ColourWithBatchColourer(std::vector<std::uint32_t>& cells)
{
    TSonogramCellWriter writer(cells.data(), cells.size());
    const std::vector<float> magnitudes(cells.size(), 0.5f);
    TSonogramBatchColourer colourer(writer);
    colourer.Colour(magnitudes.data(), magnitudes.size());
    colourer.Finish();
}

void ColourWithColumnPool(std::vector<std::uint32_t>& cells)
{
    TSonogramColumnPool pool(&FlatSpectra, 1, cells.data(), cells.size());
    float* block = pool.Acquire();
    std::fill_n(block, TSonogramColumnPool::ColumnFrames, 0.25f);
    pool.Submit(block, 0, TSonogramColumnPool::ColumnFrames);
    pool.Finish();
}

TEST(SonogramColourTable, AFailedFirstBuildReachesTheCallerAndTheNextColouringSucceeds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        TColouring colour;
    } cases[] = { { "batch colourer", ColourWithBatchColourer }, { "column pool", ColourWithColumnPool } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::vector<std::uint32_t> cells(TSonogramColumnPool::ColumnCells, 0);
                failingSize = tableBytes;
                bool caught = false;
                try {
                    c.colour(cells);
                } catch (const std::bad_alloc&) {
                    caught = true;
                }
                failingSize = 0;
                if (!caught)
                    std::_Exit(2);
                c.colour(cells);
                std::_Exit(cells.front() == SonogramCellColor(0.5f) && cells.back() == SonogramCellColor(0.5f) ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace sondrel::library
