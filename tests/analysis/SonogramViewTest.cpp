// Views of a loaded sonogram: the frequency scales and range against the captions, the dB level and the
// colour maps, the peaks mode's loudest cell under every map, and a change of view reading no audio.
// The sonograms are loaded from files the tests write, through the real back end.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "LoadingArithmetic.h"
#include "RGBHSLUtils.h"
#include "SonogramColourMaps.h"
#include "SonogramSpectrum.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "TimeTexts.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSummary.h"
#include "render/PreparedSonogramGeometry.h"
#include "render/SampleVertices.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::writeSoundFile;

constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names

//! A mono float WAV of sines: each (frequency, amplitude) pair summed.
void WriteTones(const std::string& path, int rate, double seconds, const std::vector<std::pair<double, double>>& tones)
{
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        double value = 0;
        for (const auto& [hertz, amplitude] : tones)
            value += amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(n) / rate);
        samples[n] = static_cast<float>(value);
    }
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, samples));
}

//! Reads counted: every request for audio or spectra through the table adds one (the spectra are asked
//! for on the workers).
std::atomic<int> reads = 0;
DWORD CountedGetData(DWORD handle, void* buffer, DWORD length)
{
    ++reads;
    return BASS_ChannelGetData(handle, buffer, length);
}
DWORD CountedSpectra(const float* interleaved, QWORD frames, DWORD channels, float* magnitudes)
{
    ++reads;
    return Sondrel3DAudio_Spectra512(interleaved, frames, channels, magnitudes);
}

class SonogramView : public testing::Test {
protected:
    SonogramView()
    {
        audio.BASS_ChannelGetData = CountedGetData;
        audio.Sondrel3DAudio_Spectra512 = CountedSpectra;
        TSondrelItem* item = component.Items()->Add();
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->D3DVertexType = 4;
        graph->SonogramRowCount = SonogramRows;
    }
    ~SonogramView() override
    {
        for (DWORD channel : opened)
            BASS_StreamFree(channel);
    }
    void Load(const std::string& path)
    {
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        ASSERT_NE(channel, 0u) << path;
        opened.push_back(channel);
        ReadSonogramCells(component, audio, channel, {}, {});
        ASSERT_NE(Graph()->SonogramSpectra, nullptr);
    }
    TSondrelGraphItem* Graph() const { return component.Items()->Items(0)->GraphItems->Items(0); }
    const std::uint32_t* Column(std::uint64_t column) const
    {
        return static_cast<const std::uint32_t*>(Graph()->Samples) + column * SonogramViewRows;
    }
    void Apply(const TSonogramViewSettings& view) { ASSERT_EQ(ApplySonogramView(component, 0, 0, view), QString()); }

    AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    TSondrel3D component;
    ScratchDirectory scratch;
    std::vector<DWORD> opened;
};

//! Rows of a column holding its largest level step (the top byte of a mapped cell).
std::vector<int> LoudestRows(const std::uint32_t* column)
{
    std::uint32_t loudest = 0;
    for (std::uint32_t r = 0; r < SonogramViewRows; ++r)
        loudest = std::max(loudest, column[r] >> 24);
    std::vector<int> rows;
    for (std::uint32_t r = 0; r < SonogramViewRows; ++r)
        if (column[r] >> 24 == loudest)
            rows.push_back(static_cast<int>(r));
    return rows;
}

int DistanceTo(const std::vector<int>& rows, double row)
{
    int distance = 1 << 20;
    for (int r : rows)
        distance = std::min(distance, static_cast<int>(std::abs(r - std::floor(row))));
    return distance;
}

TEST_F(SonogramView, ToneLandsOnTheRowItsCaptionNamesOnEveryScale)
{
    const struct {
        int rate;
        TSonogramFrequencyScale scale;
        double minimum, maximum;
        int tolerance; // rows: 0 where 1 kHz is a bin centre; else the tone falls between two bins
        // The axis value of 1 kHz worked out by hand: linear 256 (f - lo) / (hi - lo); log
        // 256 ln(f / lo) / ln(hi / lo), lo the second bin's centre (rate / 512) unless given; mel
        // m(f) = 2595 log10(1 + f / 700), 256 (m(f) - m(lo)) / (m(hi) - m(lo)); hi half the rate unless given.
        double row;
    } cases[] = {
        {32000, TSonogramFrequencyScale::Linear, 0, 0, 0, 16.0},
        {32000, TSonogramFrequencyScale::Logarithmic, 0, 0, 0, 128.0},
        {32000, TSonogramFrequencyScale::Mel, 0, 0, 0, 71.6090},
        {32000, TSonogramFrequencyScale::Linear, 500, 3000, 0, 51.2},
        {44100, TSonogramFrequencyScale::Linear, 0, 0, 1, 11.6100},
        {44100, TSonogramFrequencyScale::Logarithmic, 0, 0, 1, 113.1934},
        {44100, TSonogramFrequencyScale::Mel, 0, 0, 1, 65.2496},
        {44100, TSonogramFrequencyScale::Logarithmic, 100, 8000, 1, 134.5181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, scale " << int(c.scale) << ", " << c.minimum << " to " << c.maximum);
        const std::string path = scratch.file("tone" + std::to_string(c.rate) + ".wav");
        WriteTones(path, c.rate, 0.5, {{1000, 0.5}});
        Load(path);
        TSonogramViewSettings view;
        view.Scale = c.scale;
        view.MinimumHz = c.minimum;
        view.MaximumHz = c.maximum;
        view.Level = TSonogramLevel::Decibels;
        view.ColourMap = TSonogramColourMap::Grey;
        Apply(view);
        // The caption at the bottom edge of the row holding 1 kHz names 1 kHz, within a row's width.
        const double value = SonogramFrequencyValue(view, c.rate, 1000);
        const double below = SonogramValueFrequency(view, c.rate, std::floor(value));
        const double above = SonogramValueFrequency(view, c.rate, std::floor(value) + 1);
        ASSERT_LE(below, 1000.0);
        ASSERT_GT(above, 1000.0);
        EXPECT_EQ(SonogramFrequencyText(view, c.rate, std::floor(value)), QString::number(std::round(below)) + " Hz");
        for (std::uint64_t column : {5u, 10u, 20u})
            EXPECT_LE(DistanceTo(LoudestRows(Column(column)), value), c.tolerance) << "column " << column;
        // The same from the formulas alone: a wrong constant or a dropped range end in the code moves
        // the tone and its caption together, not these.
        EXPECT_NEAR(value, c.row, 1e-3);
        for (std::uint64_t column : {5u, 10u, 20u})
            EXPECT_LE(DistanceTo(LoudestRows(Column(column)), c.row), c.tolerance) << "column " << column;
    }
}

TEST_F(SonogramView, ToneAtMinusTwentyDbShowsTheMapsColourForMinusTwenty)
{
    // 1 kHz is bin 16's centre at 32 kHz, where a sine reads its amplitude: 0.1 is -20 dB.
    const std::string path = scratch.file("minus20.wav");
    WriteTones(path, 32000, 0.5, {{1000, 0.1}});
    Load(path);
    // With the floor at -80 dB, -20 dB lies three quarters up the map: step round(0.75 x 255) = 191.
    const struct {
        TSonogramColourMap map;
        std::uint32_t expected; // 0xRRGGBB as the builder shows it
    } cases[] = {
        {TSonogramColourMap::Viridis, ViridisTable[191]},
        {TSonogramColourMap::Magma, MagmaTable[191]},
        {TSonogramColourMap::Inferno, InfernoTable[191]},
        {TSonogramColourMap::Grey, 0xBFBFBF},
        {TSonogramColourMap::HSL, HSLToColor(0.75 / 1.5, 0.9, 0.75)},
    };
    // The published viridis entry 191 (matplotlib: 0.360741, 0.785964, 0.387814).
    EXPECT_EQ(ViridisTable[191], 0x5CC863u);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << int(c.map));
        TSonogramViewSettings view;
        view.Level = TSonogramLevel::Decibels;
        view.FloorDb = -80;
        view.ColourMap = c.map;
        Apply(view);
        EXPECT_EQ(Column(10)[16], c.expected | (191u << 24));
        EXPECT_EQ(LoudestRows(Column(10)), std::vector<int> {16});
    }
    // Gain moves the level: +20 dB puts the tone at 0 dB, the top of the map.
    TSonogramViewSettings view;
    view.Level = TSonogramLevel::Decibels;
    view.GainDb = 20;
    view.ColourMap = TSonogramColourMap::Grey;
    Apply(view);
    EXPECT_EQ(Column(10)[16], 0xFFFFFFFFu);
}

TEST_F(SonogramView, LogSweepRidgeIsAStraightLineOnTheLogScale)
{
    constexpr int rate = 44100;
    constexpr double seconds = 3, low = 500, high = 16000;
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    const double growth = std::log(high / low);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        samples[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * low * seconds / growth * (std::exp(t / seconds * growth) - 1)));
    }
    const std::string path = scratch.file("sweep.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, samples));
    Load(path);
    TSonogramViewSettings view;
    view.Scale = TSonogramFrequencyScale::Logarithmic;
    view.Level = TSonogramLevel::Decibels;
    view.ColourMap = TSonogramColourMap::Grey;
    Apply(view);
    // The line through the rows of the sweep's first and last frequency, in equal steps per column.
    const std::uint64_t columns = samples.size() / 512;
    const double firstRow = SonogramFrequencyValue(view, rate, low);
    const double rowsPerColumn = (SonogramFrequencyValue(view, rate, high) - firstRow) / (static_cast<double>(samples.size()) / 512);
    int off = 0;
    for (std::uint64_t column = 1; column + 1 < columns; ++column) {
        const double line = firstRow + rowsPerColumn * (static_cast<double>(column) + 0.5);
        const int distance = DistanceTo(LoudestRows(Column(column)), line);
        off += distance > 1;
        EXPECT_LE(distance, 1) << "column " << column << ", line at row " << line;
        if (off > 5)
            break;
    }
}

TEST_F(SonogramView, ChangingTheViewOfALoadedSonogramReadsNoAudio)
{
    const std::string path = scratch.file("change.wav");
    WriteTones(path, 32000, 1, {{1000, 0.5}});
    reads = 0;
    Load(path);
    const int readsToLoad = reads;
    ASSERT_GT(readsToLoad, 0);
    const std::vector<std::uint32_t> loaded(Column(0), Column(0) + Graph()->SampleCount);
    const std::uint64_t generation = Graph()->SamplesGeneration;
    TSonogramViewSettings view;
    view.ColourMap = TSonogramColourMap::Viridis;
    view.Scale = TSonogramFrequencyScale::Mel;
    view.Level = TSonogramLevel::Decibels;
    Apply(view);
    EXPECT_EQ(reads, readsToLoad);
    EXPECT_EQ(Graph()->SonogramView, view);
    EXPECT_GT(Graph()->SamplesGeneration, generation); // the geometry's summary knows the cells changed
    EXPECT_NE(std::vector<std::uint32_t>(Column(0), Column(0) + Graph()->SampleCount), loaded);
    // Back to the classic view: the loaded picture, apart from the rare cell whose magnitude sits on a
    // colour step (the kept level is within 1/512 dB of the magnitude).
    Apply(TSonogramViewSettings {});
    EXPECT_EQ(reads, readsToLoad);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        differing += Column(0)[i] != loaded[i];
    EXPECT_LE(differing, loaded.size() / 1000);
}

TEST(SonogramViewArithmetic, ClassicViewShowsBinRInRowR)
{
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0}) {
        const auto rows = PlanSonogramRows(TSonogramViewSettings {}, rate, 256, 512);
        for (std::uint32_t r = 0; r < SonogramViewRows; ++r) {
            ASSERT_EQ(rows[r].First, r) << rate;
            ASSERT_EQ(rows[r].Last, r) << rate;
        }
        // ... and captions it as before.
        for (double value : {0.0, 64.0, 128.0, 192.0, 256.0})
            EXPECT_EQ(SonogramFrequencyText(TSonogramViewSettings {}, rate, value), FrequencyText(rate, value));
    }
    // The classic cells of the kept levels are the formula's.
    const std::vector<std::uint32_t> cells = SonogramCodeCells(TSonogramViewSettings {});
    for (std::uint32_t code = 0; code < cells.size(); code += 97)
        ASSERT_EQ(cells[code], SonogramCellColor(static_cast<float>(SonogramCodeMagnitude(static_cast<std::uint16_t>(code)))));
}

TEST(SonogramViewArithmetic, TheLogScaleStartsAtTheWindowsSecondBinAboveTwentyHertz)
{
    // Below the second bin's centre a log axis could only repeat bins 0 and 1: at window 512 and 20 Hz,
    // the bottom 68 rows showed two bins as flat blocks, and bin 0 (the DC offset) as a bass band.
    const struct {
        double rate;
        std::uint32_t window;
        double minimum, maximum; // of the view
        double bottom; // Hz at the bottom of row 0
    } cases[] = {
        {44100, 512, 0, 0, 44100.0 / 512},
        {32000, 256, 0, 0, 125},
        {44100, 2048, 0, 0, 44100.0 / 2048},
        {44100, 4096, 0, 0, 20}, // the second bin lies below 20 Hz
        {44100, 16384, 0, 0, 20},
        {44100, 512, 30, 0, 30}, // a given minimum stays
        {44100, 512, 0, 80, 20}, // the second bin above the top: the floor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, window " << c.window << ", " << c.minimum << " to " << c.maximum);
        TSonogramViewSettings view;
        view.Scale = TSonogramFrequencyScale::Logarithmic;
        view.MinimumHz = c.minimum;
        view.MaximumHz = c.maximum;
        EXPECT_DOUBLE_EQ(ResolvedFrequencyRange(view, c.rate, c.window).Minimum, c.bottom);
        EXPECT_DOUBLE_EQ(SonogramValueFrequency(view, c.rate, 0, c.window), c.bottom);
        EXPECT_EQ(SonogramFrequencyText(view, c.rate, 0, c.window), QString::number(std::round(c.bottom)) + " Hz");
        EXPECT_EQ(SonogramViewProblem(view, c.rate, c.window), QString());
        // Without a range given, bin 0 is in no row; from the second bin on, row 0 shows bin 1.
        const auto rows = PlanSonogramRows(view, c.rate, c.window / 2, c.window);
        if (c.minimum == 0 && c.maximum == 0) {
            EXPECT_GE(rows[0].First, 1u);
        }
        if (c.bottom == c.rate / c.window) {
            EXPECT_EQ(rows[0].First, 1u);
        }
    }
}

TEST(SonogramViewArithmetic, RowsCoarserThanBinsShowTheirLoudestBin)
{
    // 0 to 22050 Hz over 256 rows on a 4096-frame window: 8 bins a row, every bin in exactly one row.
    const auto rows = PlanSonogramRows(TSonogramViewSettings {}, 44100, 2048, 4096);
    std::uint32_t next = 0;
    for (const TSonogramRowBins& row : rows) {
        EXPECT_EQ(row.First, next);
        EXPECT_EQ(row.Last, next + 7);
        next = row.Last + 1;
    }
    TSonogramSpectra spectra;
    spectra.Columns = 1;
    spectra.Bins = 2048;
    spectra.WindowFrames = 4096;
    spectra.SampleRate = 44100;
    spectra.Codes.assign(2048, 100);
    spectra.Codes[8 * 40 + 5] = 40000; // one loud bin inside row 40
    std::vector<std::uint32_t> cells(SonogramViewRows);
    TSonogramViewSettings view;
    view.Level = TSonogramLevel::Decibels;
    view.ColourMap = TSonogramColourMap::Grey;
    ColourSonogramColumns(spectra, view, 0, 1, cells.data());
    EXPECT_EQ(LoudestRows(cells.data()), std::vector<int> {40});
}

TEST(SonogramViewArithmetic, LevelCodesFollowTheDecibels)
{
    for (double db = -219; db < 35; db += 0.37) {
        const auto magnitude = static_cast<float>(std::pow(10.0, db / 20));
        const double coded = TSonogramSpectra::MinimumCodeDb + SonogramLevelCode(magnitude) / TSonogramSpectra::CodesPerDb;
        ASSERT_NEAR(coded, 20 * std::log10(static_cast<double>(magnitude)), 0.5 / TSonogramSpectra::CodesPerDb + 1e-4) << db;
    }
    EXPECT_EQ(SonogramLevelCode(0), 0);
    EXPECT_EQ(SonogramLevelCode(-1), 0);
    EXPECT_EQ(SonogramLevelCode(std::nanf("")), 0);
    EXPECT_EQ(SonogramLevelCode(1e-30f), 0); // -600 dB: below the range, silence
    EXPECT_EQ(SonogramLevelCode(1e9f), 0xFFFF);
    EXPECT_EQ(SonogramCodeMagnitude(0), 0);
}

TEST(SonogramViewArithmetic, PeaksModeKeepsTheLouderCellUnderEveryMap)
{
    // The maps' lightness does not rise with the level everywhere; the level step in the cell decides.
    for (const TSonogramColourMap map : {TSonogramColourMap::HSL, TSonogramColourMap::Viridis, TSonogramColourMap::Magma,
                                         TSonogramColourMap::Inferno, TSonogramColourMap::Grey}) {
        TSonogramViewSettings view;
        view.Level = TSonogramLevel::Decibels;
        view.ColourMap = map;
        const std::vector<std::uint32_t> cells = SonogramCodeCells(view);
        for (std::uint32_t quieter = 0; quieter < cells.size(); quieter += 211)
            for (std::uint32_t louder = quieter + 1; louder < cells.size(); louder += 173) {
                if (cells[quieter] != cells[louder]) {
                    ASSERT_EQ(LouderCell(cells[quieter], cells[louder]), cells[louder]) << int(map) << ": " << quieter << " " << louder;
                }
            }
        // The summary's reduction over columns agrees.
        std::vector<std::uint32_t> columns(4 * SonogramViewRows, cells[1000]);
        columns[2 * SonogramViewRows + 7] = cells[60000];
        TSonogramSummary summary(columns.data(), 4, SonogramViewRows);
        std::vector<std::uint32_t> reduced(SonogramViewRows);
        summary.Reduce(0, 4, columns.data(), reduced.data());
        EXPECT_EQ(reduced[7], cells[60000]);
        EXPECT_EQ(reduced[8], cells[1000]);
    }
}

TEST(SonogramViewArithmetic, ViewsThatCannotBeShownAreRefusedWithAReason)
{
    const struct {
        TSonogramViewSettings view;
        bool fine;
    } cases[] = {
        {{}, true},
        {{.MinimumHz = 100, .MaximumHz = 50}, false},
        {{.MinimumHz = 30000}, false}, // above half of 44.1 kHz
        {{.MaximumHz = 1e9}, true}, // clamped to half the rate
        {{.MinimumHz = -1}, false},
        {{.MinimumHz = std::nan("")}, false},
        {{.Scale = TSonogramFrequencyScale::Logarithmic}, true}, // from 20 Hz
        {{.Scale = TSonogramFrequencyScale::Logarithmic, .MaximumHz = 10}, false}, // below the 20 Hz floor
        {{.FloorDb = 0}, false},
        {{.GainDb = INFINITY}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SonogramViewProblem(c.view, 44100).isEmpty(), c.fine)
            << c.view.MinimumHz << " " << c.view.MaximumHz << " " << c.view.FloorDb << ": "
            << SonogramViewProblem(c.view, 44100).toStdString();
}

} // namespace
} // namespace sondrel::library

namespace sondrel::library {
namespace {

//! The level step (top byte) of the row showing hertz in the middle column of a view in dB and grey.
int LevelAt(const TSonogramViewSettings& view, const std::uint32_t* column, double rate, double hertz)
{
    const auto row = static_cast<std::uint32_t>(std::floor(SonogramFrequencyValue(view, rate, hertz)));
    return static_cast<int>(column[std::min(row, SonogramViewRows - 1)] >> 24);
}

TEST_F(SonogramView, TwoTonesFortyHzApartAreTwoRidgesAtWindow4096AndOneAt512)
{
    const std::string path = scratch.file("two-tones.wav");
    WriteTones(path, 44100, 1.0, {{1000, 0.5}, {1040, 0.5}});
    TSonogramViewSettings view;
    view.MinimumHz = 900;
    view.MaximumHz = 1140; // rows finer than the bins: each shows the bin nearest its middle
    view.Level = TSonogramLevel::Decibels;
    view.FloorDb = -80;
    view.ColourMap = TSonogramColourMap::Grey;
    Graph()->SonogramView = view;
    const int stepsPerDb = 255 / 80;
    for (const std::uint32_t frames : {4096u, 512u}) {
        SCOPED_TRACE(testing::Message() << "window " << frames);
        Graph()->SonogramWindow.WindowFrames = frames;
        Load(path);
        Apply(view);
        const std::uint32_t* column = Column(Graph()->SonogramSpectra->Columns / 2);
        int low = 0, high = 0, dip = 255;
        for (double hz = 990; hz <= 1010; hz += 0.5)
            low = std::max(low, LevelAt(view, column, 44100, hz));
        for (double hz = 1030; hz <= 1050; hz += 0.5)
            high = std::max(high, LevelAt(view, column, 44100, hz));
        for (double hz = 1012; hz <= 1028; hz += 0.5)
            dip = std::min(dip, LevelAt(view, column, 44100, hz));
        EXPECT_GT(low, 200);
        EXPECT_GT(high, 200);
        if (frames == 4096)
            EXPECT_LT(dip, std::min(low, high) - 6 * stepsPerDb) << "two ridges with a dip of 6 dB or more";
        else
            EXPECT_GE(dip, std::min(low, high) - 1 * stepsPerDb) << "one ridge";
    }
}

TEST_F(SonogramView, WindowAndStepSetTheColumnsAndBinsAndToneLandsOnItsCaptionedRow)
{
    const std::string path = scratch.file("tone-windows.wav");
    constexpr int frames = 44100;
    WriteTones(path, 44100, 1.0, {{1000, 0.5}});
    const struct {
        std::uint32_t window, step;
        TSonogramWindowFunction function;
    } cases[] = {
        {256, 0, TSonogramWindowFunction::Hann},
        {1024, 256, TSonogramWindowFunction::Hamming},
        {2048, 2048, TSonogramWindowFunction::BlackmanHarris},
        {16384, 4096, TSonogramWindowFunction::Rectangular},
        {512, 4000, TSonogramWindowFunction::Hann}, // a step longer than the window skips frames
    };
    TSonogramViewSettings view;
    view.Scale = TSonogramFrequencyScale::Logarithmic;
    view.Level = TSonogramLevel::Decibels;
    view.ColourMap = TSonogramColourMap::Grey;
    Graph()->SonogramView = view;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " step " << c.step);
        Graph()->SonogramWindow = {c.window, c.step, c.function};
        std::vector<int> percents;
        const TLoadProgress progress {{}, [&](std::int32_t percent) { percents.push_back(percent); }};
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        ASSERT_NE(channel, 0u);
        opened.push_back(channel);
        const TSonogramReading reading = ReadSonogramCells(component, audio, channel, {}, progress);
        const std::uint32_t step = c.step ? c.step : c.window;
        const auto spectra = Graph()->SonogramSpectra;
        ASSERT_NE(spectra, nullptr);
        EXPECT_EQ(spectra->Bins, c.window / 2);
        EXPECT_EQ(spectra->WindowFrames, c.window);
        EXPECT_EQ(reading.Columns, frames / step + 1u);
        EXPECT_EQ(spectra->Columns, reading.Columns);
        const std::uint64_t made = (frames - 1) / step + 1;
        EXPECT_EQ(reading.CellsWritten, made * SonogramViewRows);
        // Progress after each request of 32768 frames, rising.
        EXPECT_FALSE(percents.empty());
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        // The tone, in every column whose window lies in the file, on the row the captions name 1 kHz
        // (within a row).
        const double row = SonogramFrequencyValue(view, 44100, 1000, c.window);
        const std::uint64_t whole = (frames - c.window) / step + 1;
        for (std::uint64_t k = 0; k < whole; ++k)
            EXPECT_LE(DistanceTo(LoudestRows(Column(k)), row), 1) << "column " << k;
    }
}

TEST_F(SonogramView, AClickIsLoudestInTheColumnDrawnOverIt)
{
    // Columns are drawn over [c S, (c + 1) S) like the waveform, markers and selection: with windows
    // longer than the step, the spectrum has to be centred there, or onsets show W - S frames early.
    constexpr std::uint64_t click = 100'000;
    std::vector<float> samples(200'000, 0.0f);
    samples[click] = 1.0f;
    const std::string path = scratch.file("click.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, samples));
    const struct {
        std::uint32_t window, step;
    } cases[] = { {16384, 2048}, {4096, 512}, {2048, 256}, {1024, 1024}, {512, 600} };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " step " << c.step);
        Graph()->SonogramWindow = {c.window, c.step, TSonogramWindowFunction::Hann};
        Load(path);
        const auto spectra = Graph()->SonogramSpectra;
        ASSERT_GT(spectra->Columns, 0u);
        // A click has every frequency: its level at one bin shows how much of it a column saw.
        std::uint64_t loudest = 0;
        for (std::uint64_t k = 1; k < spectra->Columns; ++k)
            if (spectra->Codes[k * spectra->Bins + 10] > spectra->Codes[loudest * spectra->Bins + 10])
                loudest = k;
        const double drawnCentre = (static_cast<double>(loudest) + 0.5) * c.step;
        EXPECT_LE(std::abs(drawnCentre - static_cast<double>(click)), c.step / 2.0) << "loudest column " << loudest;
    }
}

TEST_F(SonogramView, SettingsWhoseCellsPassTheMemoryBudgetAreRefusedUnread)
{
    // An hour at 44.1 kHz: window 256, step 32 asks for about 6.3 GB (cells and codes); the default reading 476 MB.
    constexpr std::uint64_t hour = 3600ull * 44100;
    EXPECT_EQ(SonogramReadingBytes(hour, 256, 32), (hour / 32 + 1) * (1024 + 256));
    EXPECT_EQ(SonogramReadingBytes(hour, 512, 512), (hour / 512 + 1) * 1536);
    EXPECT_GT(SonogramReadingBytes(hour, 256, 32), 6'000'000'000u);
    EXPECT_LE(SonogramMemoryBudget(), std::uint64_t {4} << 30);
    EXPECT_GT(SonogramMemoryBudget(), 0u);

    const std::string path = scratch.file("budget.wav");
    WriteTones(path, 44100, 1.0, {{1000, 0.5}});
    constexpr std::uint64_t frames = 44100;
    const std::uint64_t budget = SonogramReadingBytes(frames, 256, 256); // room for step 256 only
    const struct {
        std::uint32_t window, step;
        bool refused;
    } cases[] = { {256, 32, true}, {256, 250, true}, {256, 255, false}, {256, 256, false}, {512, 0, false}, {512, 64, true}, {16384, 2048, true} };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " step " << c.step);
        Graph()->SonogramWindow = {c.window, c.step, TSonogramWindowFunction::Hann};
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        ASSERT_NE(channel, 0u);
        opened.push_back(channel);
        Graph()->SonogramSpectra.reset();
        reads = 0;
        const TSonogramReading reading = ReadSonogramCells(component, audio, channel, {}, {}, budget);
        const std::uint32_t step = c.step ? c.step : c.window;
        EXPECT_EQ(reading.Problem.empty(), !c.refused) << reading.Problem;
        if (!c.refused) {
            EXPECT_GT(reading.CellsWritten, 0u);
            continue;
        }
        EXPECT_EQ(reads, 0) << "audio was read";
        EXPECT_EQ(Graph()->SonogramSpectra, nullptr);
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u);
        // The reason names the memory and the smallest step that fits, and that step does fit.
        const std::uint64_t fitting = SmallestFittingSonogramStep(frames, c.window, budget, c.window / 8, 1u << 20);
        ASSERT_GT(fitting, step);
        EXPECT_LE(SonogramReadingBytes(frames, c.window, static_cast<std::uint32_t>(fitting)), budget);
        EXPECT_GT(SonogramReadingBytes(frames, c.window, static_cast<std::uint32_t>(fitting - 1)), budget);
        EXPECT_NE(reading.Problem.find("memory"), std::string::npos) << reading.Problem;
        EXPECT_NE(reading.Problem.find("smallest step that fits is " + std::to_string(fitting) + " frames"), std::string::npos)
            << reading.Problem;
    }
}

TEST_F(SonogramView, OtherWindowsLeaveTheGeometryOfTheNextBuildMadeWhileReading)
{
    const std::string path = scratch.file("tone-prepared.wav");
    WriteTones(path, 44100, 10.0, {{440, 0.5}, {3000, 0.1}});
    const struct {
        std::uint32_t window, step;
    } cases[] = {
        {2048, 0}, // 64 columns a block
        {256, 100}, // blocks of 1304 columns, overlapping windows
        {16384, 20000}, // a block per column: made after the reading
    };
    component.MaximumVertexCount = 100000; // a fractional step through the columns
    for (const TSondrelDetailMode mode : {TSondrelDetailMode::sddmDecimated, TSondrelDetailMode::sddmPeaks})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "window " << c.window << " step " << c.step << " peaks " << (mode == TSondrelDetailMode::sddmPeaks));
            component.DetailMode = mode;
            Graph()->SonogramWindow = {c.window, c.step, TSonogramWindowFunction::Hann};
            Load(path);
            const TSondrelItem& item = *component.Items()->Items(0);
            const TSampleGeometryInput input = SampleGeometryInputOf(component, item, *Graph());
            const std::shared_ptr<TPreparedSonogramGeometry> prepared = Graph()->PreparedGeometry;
            ASSERT_NE(prepared, nullptr);
            ASSERT_EQ(prepared->Mode(), mode);
            if (mode == TSondrelDetailMode::sddmDecimated) {
                EXPECT_TRUE(prepared->Matches(input, Graph()->SamplesGeneration, mode));
                const TSampleGeometry plain = BuildSampleGeometry(TSampleGeometryKind::Sonogram, input);
                ASSERT_EQ(prepared->VertexCount(), plain.Vertices.size());
                EXPECT_EQ(std::memcmp(prepared->Vertices(), plain.Vertices.data(), plain.Vertices.size() * sizeof(TDXVertex)), 0);
                continue;
            }
            const std::uint64_t columns = input.SampleCount / SonogramViewRows;
            const TSonogramSummary summary = prepared->TakeSummary();
            const TSonogramSummary plain(static_cast<const std::uint32_t*>(Graph()->Samples), columns, SonogramViewRows);
            ASSERT_EQ(summary.ColumnCount(), plain.ColumnCount());
            std::vector<std::uint32_t> reduced(SonogramViewRows), expected(SonogramViewRows);
            for (const auto& [first, last] : {std::pair<std::uint64_t, std::uint64_t> {0, columns}, {columns / 3, columns - 5}, {8, 72}}) {
                summary.Reduce(first, last, nullptr, reduced.data());
                plain.Reduce(first, last, nullptr, expected.data());
                EXPECT_EQ(reduced, expected) << "columns " << first << " to " << last;
            }
        }
}

TEST_F(SonogramView, ComponentPropertiesRecolourFromTheKeptSpectraAndAskTheHostToReadANewWindow)
{
    const std::string path = scratch.file("properties.wav");
    WriteTones(path, 32000, 1, {{1000, 0.5}});
    Load(path);
    const int readsToLoad = reads;
    const std::vector<std::uint32_t> loaded(Column(0), Column(0) + Graph()->SampleCount);
    // The view: kept and shown at once from the kept spectra (the loader installed the re-colouring).
    TSonogramViewSettings view;
    view.ColourMap = TSonogramColourMap::Grey;
    view.Level = TSonogramLevel::Decibels;
    ASSERT_EQ(component.SetSonogramView(0, 0, view).toStdString(), "");
    EXPECT_EQ(component.SonogramView(0, 0), view);
    EXPECT_EQ(reads, readsToLoad);
    EXPECT_NE(std::vector<std::uint32_t>(Column(0), Column(0) + Graph()->SampleCount), loaded);
    const std::uint32_t toneCell = Column(0)[16]; // 1 kHz at 32 kHz: bin 16 of 512 frames, row 16
    EXPECT_EQ(toneCell & 0xFF, (toneCell >> 8) & 0xFF) << "grey";
    // A view the file cannot show, and graph items that are not there: refused, nothing changed.
    TSonogramViewSettings high = view;
    high.MinimumHz = 20000;
    EXPECT_FALSE(component.SetSonogramView(0, 0, high).isEmpty());
    EXPECT_FALSE(component.SetSonogramView(0, 1, view).isEmpty());
    EXPECT_FALSE(component.SetSonogramView(3, 0, view).isEmpty());
    EXPECT_EQ(component.SonogramView(0, 0), view);

    // The window: the host is asked to read again, and reads with it.
    int asked = 0;
    component.OnSonogramWindowChange = [&](QObject*, TSondrelItem* item, TSondrelGraphItem* graph) {
        ++asked;
        EXPECT_EQ(item, component.Items()->Items(0));
        EXPECT_EQ(graph, Graph());
        Load(path);
    };
    EXPECT_TRUE(component.SetSonogramWindow(0, 0, TSonogramWindowSettings {300}).contains(QLatin1String("window size")));
    EXPECT_TRUE(component.SetSonogramWindow(0, 0, TSonogramWindowSettings {2048, 100}).contains(QLatin1String("step")));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(component.SonogramWindow(0, 0), TSonogramWindowSettings {});
    const TSonogramWindowSettings window {2048, 1024, TSonogramWindowFunction::BlackmanHarris};
    ASSERT_EQ(component.SetSonogramWindow(0, 0, window).toStdString(), "");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(component.SonogramWindow(0, 0), window);
    EXPECT_EQ(Graph()->SonogramSpectra->Bins, 1024u);
    EXPECT_EQ(Graph()->SonogramView, view) << "read in the view shown";
    ASSERT_EQ(component.SetSonogramWindow(0, 0, window).toStdString(), "");
    EXPECT_EQ(asked, 1) << "unchanged: nothing to read";
}

TEST(SonogramViewProperties, CellsTheHostWroteKeepTheirColoursAndTheViewIsKept)
{
    TSondrel3D component;
    TSondrelGraphItem* graph = component.Items()->Add()->GraphItems->Add();
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramRowCount = SonogramRows;
    graph->SetSamplesLength(4);
    auto* cells = static_cast<std::uint32_t*>(graph->Samples);
    ASSERT_NE(cells, nullptr);
    const std::uint32_t count = graph->SampleCount;
    std::fill_n(cells, count, 0x123456u);
    TSonogramViewSettings view;
    view.ColourMap = TSonogramColourMap::Magma;
    EXPECT_EQ(component.SetSonogramView(0, 0, view).toStdString(), "");
    EXPECT_EQ(component.SonogramView(0, 0), view);
    EXPECT_TRUE(std::all_of(cells, cells + count, [](std::uint32_t c) { return c == 0x123456u; }));
}

TEST(SonogramWindowArithmetic, DefaultWindowGivesTheBackEndsSpectraBitForBit)
{
    // Stereo noise: the mixing and the Hann window must both be the back end's.
    std::vector<float> frames(2 * 512);
    std::uint32_t seed = 12345;
    for (float& f : frames) {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 2 - 1;
    }
    std::vector<float> expected(256), mono(512), actual(256);
    ASSERT_EQ(Sondrel3DAudio_Spectra512(frames.data(), 512, 2, expected.data()), 1u);
    MixSonogramFrames(frames.data(), 512, 2, mono.data());
    TSonogramSpectrum spectrum(512, TSonogramWindowSettings {}.Function);
    spectrum.Magnitudes(mono.data(), actual.data());
    EXPECT_EQ(actual, expected);
}

TEST(SonogramWindowArithmetic, EveryWindowFunctionReadsAFullScaleBinCentredSineAsOne)
{
    for (const auto function : {TSonogramWindowFunction::Hann, TSonogramWindowFunction::Hamming,
                                TSonogramWindowFunction::BlackmanHarris, TSonogramWindowFunction::Rectangular})
        for (const std::uint32_t frames : {256u, 4096u, 16384u}) {
            SCOPED_TRACE(testing::Message() << "function " << int(function) << ", window " << frames);
            std::vector<float> sine(frames), magnitudes(frames / 2);
            const std::uint32_t bin = frames / 8;
            for (std::uint32_t n = 0; n < frames; ++n)
                sine[n] = static_cast<float>(std::sin(2 * std::numbers::pi * bin * n / frames));
            TSonogramSpectrum spectrum(frames, function);
            spectrum.Magnitudes(sine.data(), magnitudes.data());
            EXPECT_NEAR(magnitudes[bin], 1.0, 1e-3);
            if (function == TSonogramWindowFunction::Rectangular) {
                EXPECT_LT(magnitudes[bin + 1], 1e-3);
            }
        }
}

TEST(SonogramWindowArithmetic, AConstantReadsItsValueInBinZeroUnderEveryWindowAndInTheBackEnd)
{
    // Bin 0 has no mirror image: a DC offset of 0.5 reads 0.5, not 1.0 (a false bass band on the log scale).
    for (const auto function : {TSonogramWindowFunction::Hann, TSonogramWindowFunction::Hamming,
                                TSonogramWindowFunction::BlackmanHarris, TSonogramWindowFunction::Rectangular})
        for (const std::uint32_t frames : {256u, 512u, 16384u}) {
            SCOPED_TRACE(testing::Message() << "function " << int(function) << ", window " << frames);
            std::vector<float> constant(frames, 0.5f), magnitudes(frames / 2);
            TSonogramSpectrum spectrum(frames, function);
            spectrum.Magnitudes(constant.data(), magnitudes.data());
            EXPECT_NEAR(magnitudes[0], 0.5, 1e-4);
        }
    std::vector<float> stereo(2 * 512, 0.5f), magnitudes(256);
    ASSERT_EQ(Sondrel3DAudio_Spectra512(stereo.data(), 512, 2, magnitudes.data()), 1u);
    EXPECT_NEAR(magnitudes[0], 0.5, 1e-4);
    EXPECT_LT(magnitudes[2], 1e-4);
}

TEST(SonogramWindowArithmetic, BadWindowSettingsAreRefusedWithAReason)
{
    const struct {
        std::uint32_t window, step;
        int function;
        const char* problem; // a word of the reason; null: accepted
    } cases[] = {
        {512, 0, 0, nullptr},
        {256, 32, 1, nullptr},
        {16384, 2048, 2, nullptr},
        {16384, 1u << 20, 3, nullptr},
        {128, 0, 0, "window size"},
        {32768, 0, 0, "window size"},
        {1000, 0, 0, "window size"},
        {0, 0, 0, "window size"},
        {512, 63, 0, "step"},
        {16384, 2047, 0, "step"},
        {512, (1u << 20) + 1, 0, "step"},
        {512, 0, 4, "window function"},
    };
    for (const auto& c : cases) {
        const TSonogramWindowSettings window {c.window, c.step, static_cast<TSonogramWindowFunction>(c.function)};
        const QString problem = SonogramWindowProblem(window);
        if (c.problem == nullptr)
            EXPECT_TRUE(problem.isEmpty()) << c.window << "/" << c.step << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << c.window << "/" << c.step << ": " << problem.toStdString();
    }
}

} // namespace
} // namespace sondrel::library
