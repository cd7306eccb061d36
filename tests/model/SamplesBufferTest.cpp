// The samples buffer of a graph item and the byte-size text of its memory error.
#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <vector>

#include <QLocale>

#include "component/ByteSizeText.h"
#include "component/Sondrel3D.h"

namespace {

// Fixture with a component holding one item and one graph item. Graph is initialised after
// Component because it is declared after it.
class SamplesBuffer : public ::testing::Test {
protected:
    TSondrel3D Component;
    TSondrelGraphItem* Graph = Component.Items()->Add()->GraphItems->Add();
};

// Bytes per sample are 4, 8 and 12 for the three sample types. A sonogram needs count × rows cells
// of 4 bytes each: 100 × 512 = 51200 cells and 204800 bytes, and SampleCount reports cells. Zero
// rows or a zero count leaves no buffer.
TEST_F(SamplesBuffer, SizeAndCountPerDataType)
{
    struct Case {
        TGraphDataType type;
        std::uint32_t rows;
        std::uint64_t count;
        std::size_t bytes;
        std::uint32_t sampleCount;
    };
    using G = TGraphDataType;
    const std::vector<Case> cases = {
        { G::sdgdtSample, 0, 1000, 4000, 1000 },
        { G::sdgdtSample1Color, 0, 1000, 8000, 1000 },
        { G::sdgdtSample2Colors, 0, 1000, 12000, 1000 },
        { G::sdgdtSampleSonogram, 512, 100, 204800, 51200 },
        { G::sdgdtSampleSonogram, 0, 100, 0, 0 },
        { G::sdgdtSample, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Graph->GraphDataType = c.type;
        Graph->SonogramRowCount = c.rows;
        ASSERT_TRUE(Graph->SetSamplesLength(c.count));
        EXPECT_EQ(Graph->SampleCount, c.sampleCount);
        if (c.bytes == 0) {
            EXPECT_EQ(Graph->Samples, nullptr);
        } else {
            ASSERT_NE(Graph->Samples, nullptr);
            // malloc_usable_size, a glibc call, shows the block is at least the requested size,
            // and the memset writes all of it.
            EXPECT_GE(malloc_usable_size(Graph->Samples), c.bytes);
            std::memset(Graph->Samples, 0x5A, c.bytes); // the whole block is writable
        }
    }
}

// Resizing keeps the leading values both when growing from 4 to 100000 and when shrinking to 2.
// The pointer is read again after each resize because the buffer may move.
TEST_F(SamplesBuffer, ResizeKeepsLeadingSamples)
{
    Graph->SetSamplesLength(4);
    auto* samples = static_cast<float*>(Graph->Samples);
    for (int i = 0; i < 4; ++i)
        samples[i] = 0.25f * i;
    Graph->SetSamplesLength(100000);
    samples = static_cast<float*>(Graph->Samples);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(samples[i], 0.25f * i);
    Graph->SetSamplesLength(2);
    EXPECT_EQ(static_cast<float*>(Graph->Samples)[1], 0.25f);
    EXPECT_EQ(Graph->SampleCount, 2u);
}

// A failed allocation throws ESondrelOutOfMemory and keeps the old pointer, count and contents.
TEST_F(SamplesBuffer, FailedAllocationRaisesAndKeepsTheOldBuffer)
{
    Graph->GraphDataType = TGraphDataType::sdgdtSample2Colors;
    Graph->SetSamplesLength(10);
    auto* before = static_cast<TSDGISample2Colors*>(Graph->Samples);
    before[9].Value = 7.5f;

    struct Case {
        TGraphDataType type;
        std::uint32_t rows;
        std::uint64_t count;
        const char* message;
    };
    using G = TGraphDataType;
    // 2^40 samples × 12 bytes is 12 × 2^40 bytes, or 12.00 TB. 2^31 rows × 2^40 × 4 bytes is 2^73
    // bytes, which is 8 × 2^70 or 8.00 ZB.
    const std::vector<Case> cases = {
        // 12 TB: more than any machine here can give, refused without touching memory.
        { G::sdgdtSample2Colors, 0, 1ull << 40, "Could not allocate 12.00 TB continous memory block." },
        // The byte size overflows 64 bits: refused as well.
        { G::sdgdtSampleSonogram, 0x80000000u, 1ull << 40, "Could not allocate 8.00 ZB continous memory block." },
    };
    for (const Case& c : cases) {
        Graph->GraphDataType = c.type;
        Graph->SonogramRowCount = c.rows;
        try {
            Graph->SetSamplesLength(c.count);
            ADD_FAILURE() << "no error for " << c.count;
        } catch (const ESondrelOutOfMemory& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        // Checked after each case, so the first failure must not disturb the buffer that the
        // second case sees.
        EXPECT_EQ(Graph->Samples, before);
        EXPECT_EQ(Graph->SampleCount, 10u);
        EXPECT_EQ(before[9].Value, 7.5f);
    }
}

// Below 1024 the value is printed as a whole number of bytes. Above it, the value gets two
// decimals in the largest unit, with units 1024 apart: 12000 / 1024 = 11.72 KB and 84000000 /
// 1048576 = 80.11 MB.
TEST(ByteSizeText, UnitsRoundingAndLocaleSeparator)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        { 0, "0 Byte" },
        { 1023, "1023 Byte" },
        { 1024, "1.00 KB" },
        { 12000, "11.72 KB" },
        { 1048575, "1024.00 KB" },
        { 84000000, "80.11 MB" },
        { 537231360, "512.30 MB" },
        { 1ll << 30, "1.00 GB" },
        { 13194139533312ll, "12.00 TB" },
        { 1ll << 60, "1.00 EB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;

    // The decimal separator follows the default QLocale. The default is set back to C at the end
    // so later tests see the same locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ByteSizeText(std::int64_t { 84000000 }), "80,11 MB");
    EXPECT_EQ(ByteSizeText(std::int64_t { 1048575 }), "1024,00 KB");
    QLocale::setDefault(QLocale::c());
}

} // namespace
