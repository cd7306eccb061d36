// The analysis layer on its own: this program links it without the component, Qt Widgets or OpenGL
// (AnalysisLinksAlone checks the program's needed libraries), and its pieces work there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "LoadingArithmetic.h"
#include "PeakSummary.h"
#include "SonogramView.h"
#include "TimeTexts.h"
#include "WaveformDataFile.h"

using namespace sondrel::library;

TEST(AnalysisAlone, WaveformDataFileRoundTripsThroughARealFile)
{
    // Two channels, 10 frames, 4 frames a pixel: pixels of 4, 4 and 2 frames.
    std::vector<float> frames;
    for (int f = 0; f < 10; ++f) {
        frames.push_back(std::sin(f * 0.7f));
        frames.push_back(-0.5f + f * 0.1f);
    }
    TWaveformDataBuilder builder(2, 8000, 4, 16);
    builder.Add(frames.data(), 10);
    const TWaveformData data = builder.Finish();
    ASSERT_EQ(data.Length, 3u);
    // Channel 1 of the last pixel (frames 8 and 9): -0.5 + 0.8 and -0.5 + 0.9.
    EXPECT_EQ(data.Values[(2 * 2 + 1) * 2], QuantizedSample(-0.5f + 0.8f, 16));
    EXPECT_EQ(data.Values[(2 * 2 + 1) * 2 + 1], QuantizedSample(-0.5f + 0.9f, 16));

    for (const char* suffix : {".dat", ".json"}) {
        const std::string path = ::testing::TempDir() + "analysis-alone-" + std::to_string(getpid()) + suffix;
        ASSERT_EQ(WriteWaveformData(data, path), "") << suffix;
        TWaveformData back;
        ASSERT_EQ(ReadWaveformData(path, back), "") << suffix;
        EXPECT_EQ(back, data) << suffix;
        std::remove(path.c_str());
    }
}

TEST(AnalysisAlone, SummariesTextsAndSonogramLevelsWithoutADisplay)
{
    std::vector<float> values(1000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 100) / 100.0f - (i == 777 ? 3.0f : 0.0f);
    const TPeakSummary summary(TSampleValues {values.data(), sizeof(float), values.size(), 0});
    const TPeakRange all = summary.Range(0, values.size(), nullptr);
    EXPECT_FLOAT_EQ(all.Minimum, 0.77f - 3.0f);
    EXPECT_FLOAT_EQ(all.Maximum, 0.99f);
    const TPeakRange before = summary.Range(0, 700, nullptr);
    EXPECT_FLOAT_EQ(before.Minimum, 0.0f);

    EXPECT_EQ(MillisecondsToTimeText(3723456), QStringLiteral("01:02:03.45"));
    // Louder magnitudes never take lower codes; silence is code 0.
    EXPECT_EQ(SonogramLevelCode(0.0f), 0);
    EXPECT_LT(SonogramLevelCode(0.001f), SonogramLevelCode(0.1f));
    EXPECT_TRUE(SonogramViewProblem(TSonogramViewSettings {}, 44100).isEmpty());
}
