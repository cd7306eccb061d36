// The reading loops on real channels of files the tests write: the waveform's kept frames and the
// limited stretch of a host channel, the sonogram's columns and cells, and the progress reports.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <vector>

#include <QCoreApplication>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "LoadingArithmetic.h"
#include "component/Sondrel3D.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::writeSoundFile;
using audio::test::makeSignal;

// Open creates every channel with these flags, so the reading under test and each hand-made
// reference decode alike.
constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names

//! A float WAV of frames in which frame f of channel c holds a value unique to (f, c).
std::vector<float> WriteRampFile(const std::string& path, int channels, std::int64_t frames)
{
    // Samples are interleaved frame by frame: sample c of frame f is at f * channels + c.
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] = static_cast<float>((f % 100000) / 100000.0 * (c % 2 ? -1 : 1) + c / 1000.0);
    // A 32-bit float WAV keeps these values exactly, so the reads can be compared with == against
    // the returned vector.
    EXPECT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, samples));
    return samples;
}

//! A component with display item 0 holding graphCount graph items of the given data type.
struct Display {
    // Adds item 0 with graphCount graph items; sonogram graphs also get SonogramRows rows.
    explicit Display(int graphCount, TGraphDataType type = TGraphDataType::sdgdtSample)
    {
        TSondrelItem* item = component.Items()->Add();
        for (int i = 0; i < graphCount; ++i) {
            TSondrelGraphItem* graph = item->GraphItems->Add();
            graph->GraphDataType = type;
            if (type == TGraphDataType::sdgdtSampleSonogram)
                graph->SonogramRowCount = SonogramRows;
        }
    }
    // Always looks in item 0, the only item the constructor adds.
    TSondrelGraphItem* Graph(int index) { return component.Items()->Items(0)->GraphItems->Items(index); }
    TSondrel3D component;
};

class AudioLoading : public testing::Test {
protected:
    // Every channel Open made is freed here, also after a failed assertion has ended the test
    // early.
    void TearDown() override
    {
        for (DWORD channel : opened)
            BASS_StreamFree(channel);
    }
    DWORD Open(const std::string& path)
    {
        // A failed open is reported but its 0 is still stored and returned, so the test goes on
        // with a channel that does not exist.
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        EXPECT_NE(channel, 0u) << path;
        opened.push_back(channel);
        return channel;
    }
    // The library functions linked into this program; a test may copy the table and change one
    // entry, as the spectra test does.
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    ScratchDirectory scratch;
    std::vector<DWORD> opened;
};

TEST_F(AudioLoading, WaveformKeepsEveryStepthFrameOfTheWholeFile)
{
    // Each case gives the expected step, capacity and kept frame count; taken is frames divided by
    // step, rounded down: 1,000,000 / 4 = 250,000, 100 / 1 = 100 and 5,000 / 6 = 833.
    const struct {
        int channels;
        std::int64_t frames;
        std::int64_t budget;
        std::uint64_t step, capacity, taken;
    } cases[] = {
        {2, 1'000'000, 250'000, 4, 300'000, 250'000}, // frames 3, 7, 11, ...
        {1, 100, 500'000, 1, 120, 100},
        {3, 5'000, 1'000, 6, 1'000, 833},   // 5.5 rounds to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
        const std::string path = scratch.file("ramp" + std::to_string(c.frames) + ".wav");
        const std::vector<float> source = WriteRampFile(path, c.channels, c.frames);
        Display display(c.channels);
        display.component.MaximumVertexCount = c.budget;
        const TWaveformReading reading = ReadWaveformSamples(display.component, audio, Open(path), {}, {});
        EXPECT_EQ(reading.Channels, static_cast<std::uint32_t>(c.channels));
        EXPECT_EQ(reading.Step, c.step);
        EXPECT_EQ(reading.Capacity, c.capacity);
        ASSERT_EQ(reading.Taken, c.taken);
        EXPECT_EQ(reading.Dropped, 0u);
        for (int k = 0; k < c.channels; ++k) {
            TSondrelGraphItem* graph = display.Graph(k);
            ASSERT_EQ(graph->SampleCount.Load(), c.taken);
            const float* samples = static_cast<const float*>(graph->Samples);
            for (std::uint64_t i = 0; i < c.taken; ++i)
                ASSERT_EQ(samples[i], source[((i + 1) * c.step - 1) * c.channels + k]) << "sample " << i << " of channel " << k;
        }
    }
}

TEST_F(AudioLoading, LimitedStretchReadsExactlyItsFramesFromTheCurrentPosition)
{
    const std::string path = scratch.file("stretch.wav");
    const std::vector<float> source = WriteRampFile(path, 2, 10'000);
    const struct {
        std::int64_t start, frames;
        std::uint64_t taken;
    } cases[] = {{1'000, 3'000, 3'000}, {0, 1, 1}, {9'000, 5'000, 1'000}}; // the last runs past the end
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", " << c.frames << " frames");
        const DWORD channel = Open(path);
        // Byte position is frame times 2 channels times 4 bytes per float: frame 1,000 is byte
        // 8,000.
        ASSERT_TRUE(BASS_ChannelSetPosition(channel, c.start * 2 * 4, BASS_POS_BYTE));
        Display display(2);
        display.component.MaximumVertexCount = 1'000'000;
        const TWaveformReading reading = ReadWaveformSamples(display.component, audio, channel,
                                                             {true, static_cast<std::uint64_t>(c.frames) * 2 * 4}, {});
        ASSERT_EQ(reading.Taken, c.taken);
        for (int k = 0; k < 2; ++k) {
            const float* samples = static_cast<const float*>(display.Graph(k)->Samples);
            for (std::uint64_t i = 0; i < c.taken; ++i)
                ASSERT_EQ(samples[i], source[(c.start + i) * 2 + k]) << i;
        }
        // The channel is left just after the stretch: the rest was not read.
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), (c.start + c.taken) * 2 * 4);
    }
}

TEST_F(AudioLoading, SonogramColumnsHoldTheBackEndsSpectraInOrder)
{
    const struct {
        std::int64_t frames;
        std::uint64_t columns, written;
    } cases[] = {{1024, 3, 512}, {1000, 2, 512}, {5000, 10, 2560}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames");
        const std::string path = scratch.file("sono" + std::to_string(c.frames) + ".wav");
        WriteRampFile(path, 1, c.frames);
        Display display(1, TGraphDataType::sdgdtSampleSonogram);
        const TSonogramReading reading = ReadSonogramCells(display.component, audio, Open(path), {}, {});
        EXPECT_EQ(reading.Columns, c.columns);
        EXPECT_EQ(display.Graph(0)->SampleCount.Load(), c.columns * 256);
        ASSERT_EQ(reading.CellsWritten, c.written);
        // The same file's spectra, taken by hand.
        const DWORD reference = Open(path);
        const std::uint32_t* cells = static_cast<const std::uint32_t*>(display.Graph(0)->Samples);
        float magnitudes[256];
        for (std::uint64_t column = 0; column * 256 < c.written; ++column) {
            // Each FFT512 request returns 256 magnitudes and moves the channel on, so successive
            // calls give successive columns.
            ASSERT_NE(BASS_ChannelGetData(reference, magnitudes, BASS_DATA_FFT512), ~DWORD {0});
            for (int row = 0; row < 256; ++row)
                ASSERT_EQ(cells[column * 256 + row], SonogramCellColor(magnitudes[row])) << column << ", " << row;
        }
    }
}

//! What the plain loop makes of a channel: one FFT512 request per column while the channel is active,
//! a limited stretch ending once the bytes consumed reach T.
struct ColumnLoop {
    std::vector<std::uint32_t> Cells;
    std::uint64_t Columns { 0 };
};

// The reference loop stops on an error, on zero bytes, or once a limited stretch has consumed
// TotalBytes; the check comes after the column is kept, so the column that crosses the limit
// counts.
ColumnLoop ReadColumnByColumn(DWORD channel, const TAudioStretch& stretch)
{
    ColumnLoop loop;
    float magnitudes[256];
    std::uint64_t bytesRead = 0;
    while (BASS_ChannelIsActive(channel) != 0) {
        // got is the number of sample bytes the request consumed, which is what the stretch limit
        // adds up.
        const DWORD got = BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512);
        if (got == ~DWORD {0} || got == 0)
            break;
        ++loop.Columns;
        for (float magnitude : magnitudes)
            loop.Cells.push_back(SonogramCellColor(magnitude));
        // For a whole file the byte count is not kept; only the channel's end stops the loop.
        if (stretch.Limited) {
            bytesRead += got;
            if (bytesRead >= stretch.TotalBytes)
                break;
        }
    }
    return loop;
}

TEST_F(AudioLoading, SonogramFromBlocksEqualsTheColumnByColumnLoop)
{
    // The frames of the stretch read: whole files, and stretches of a longer file that goes on after them.
    const std::int64_t lengths[] = {0, 1, 511, 512, 513, 1000, 1024, 512 * 257 + 3, 300'001};
    // Stretches start at frame 1,234, which is not a multiple of 512, so they begin mid-file and
    // not on a column boundary.
    const std::int64_t longFrames = 512 * 700 + 77, stretchStart = 1'234;
    AudioLibraryFunctions perColumn = audio;
    perColumn.Sondrel3DAudio_Spectra512 = nullptr; // a back end without spectra of frames in hand
    for (int channels : {1, 2, 3}) {
        const std::string longPath = scratch.file("long" + std::to_string(channels) + ".wav");
        ASSERT_TRUE(writeSoundFile(longPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100,
                                                makeSignal(channels, 44100, longFrames, 300.0, 0.8)));
        struct Case {
            std::string path;
            bool limited;
            std::int64_t start, frames;
        };
        std::vector<Case> cases;
        for (std::int64_t frames : lengths) {
            const std::string path = scratch.file("sono" + std::to_string(channels) + "x" + std::to_string(frames) + ".wav");
            // A file of 0 frames is not written; that length is tested only as a stretch of the
            // long file.
            if (frames > 0) {
                ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100,
                                           makeSignal(channels, 44100, frames, 440.0, 0.5)));
                cases.push_back({path, false, 0, frames});
            }
            cases.push_back({longPath, true, stretchStart, frames});
        }
        cases.push_back({longPath, true, longFrames - 700, 5'000}); // runs past the channel's end
        for (const Case& c : cases) {
            // Each case runs once with the full table and once with the table lacking spectra of
            // frames in hand, so both ways of reading must match the same loop.
            const AudioLibraryFunctions* variants[] = {&audio, &perColumn};
            for (const AudioLibraryFunctions* functions : variants) {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << (c.limited ? "stretch of " : "file of ")
                                                << c.frames << " frames"
                                                << (functions == &perColumn ? ", one request per column" : ""));
                // TotalBytes is frames times channels times 4: 513 frames of 2 channels are 4,104
                // bytes.
                const TAudioStretch stretch {c.limited, static_cast<std::uint64_t>(c.frames) * channels * 4};
                // One channel feeds the reference loop and one the reading, both started at the
                // same byte.
                const DWORD expectedChannel = Open(c.path), readChannel = Open(c.path);
                if (c.limited) {
                    ASSERT_TRUE(BASS_ChannelSetPosition(expectedChannel, c.start * channels * 4, BASS_POS_BYTE));
                    ASSERT_TRUE(BASS_ChannelSetPosition(readChannel, c.start * channels * 4, BASS_POS_BYTE));
                }
                const ColumnLoop expected = ReadColumnByColumn(expectedChannel, stretch);

                Display display(1, TGraphDataType::sdgdtSampleSonogram);
                const TSonogramReading reading = ReadSonogramCells(display.component, *functions, readChannel, stretch, {});
                // The room for columns comes from the loading arithmetic on the stretch's bytes,
                // independently of how many columns the loop produced.
                const std::uint64_t columns = SonogramColumnCount(SonogramBinCount(stretch.TotalBytes, channels));
                EXPECT_EQ(reading.Columns, columns);
                // Columns the loop produced beyond the room are expected as dropped: 5 produced
                // into room for 4 gives 1,024 written and 256 dropped.
                const std::uint64_t fitting = std::min(expected.Columns, columns) * 256;
                EXPECT_EQ(reading.CellsWritten, fitting);
                EXPECT_EQ(reading.CellsDropped, expected.Columns * 256 - fitting);
                const auto* cells = static_cast<const std::uint32_t*>(display.Graph(0)->Samples);
                for (std::uint64_t i = 0; i < fitting; ++i)
                    ASSERT_EQ(cells[i], expected.Cells[i]) << "column " << i / 256 << ", row " << i % 256;
                // The reading leaves the channel where the loop leaves it.
                EXPECT_EQ(BASS_ChannelGetPosition(readChannel, BASS_POS_BYTE), BASS_ChannelGetPosition(expectedChannel, BASS_POS_BYTE));
            }
        }
    }
}

TEST_F(AudioLoading, SpectraOfFramesInHandEqualTheChannelsSpectra)
{
    // Every column, the zero-padded last one included, bit for bit; bad arguments are refused.
    for (int channels : {1, 2, 5}) {
        // 1,636 frames make three full columns of 512 and a fourth of 100 frames padded with
        // zeros, four columns in all.
        const std::int64_t frames = 512 * 3 + 100;
        const std::vector<float> source = makeSignal(channels, 44100, frames, 1000.0, 0.9);
        const std::string path = scratch.file("spectra" + std::to_string(channels) + ".wav");
        ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100, source));
        std::vector<float> inHand(4 * 256);
        ASSERT_EQ(Sondrel3DAudio_Spectra512(source.data(), frames, channels, inHand.data()), 4u);
        const DWORD channel = Open(path);
        float magnitudes[256];
        for (int column = 0; column < 4; ++column) {
            ASSERT_NE(BASS_ChannelGetData(channel, magnitudes, BASS_DATA_FFT512), ~DWORD {0});
            for (int bin = 0; bin < 256; ++bin)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(inHand[column * 256 + bin]), std::bit_cast<std::uint32_t>(magnitudes[bin]))
                    << channels << " channels, column " << column << ", bin " << bin;
        }
    }
    float magnitudes[256];
    const float frame[2] = {0.5f, 0.5f};
    // A null frame pointer gives 0 columns and sets BASS's error code to BASS_ERROR_ILLPARAM; zero
    // channels or a null output also give 0.
    EXPECT_EQ(Sondrel3DAudio_Spectra512(nullptr, 1, 1, magnitudes), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(Sondrel3DAudio_Spectra512(frame, 1, 0, magnitudes), 0u);
    EXPECT_EQ(Sondrel3DAudio_Spectra512(frame, 1, 2, nullptr), 0u);
    EXPECT_EQ(Sondrel3DAudio_Spectra512(frame, 0, 2, magnitudes), 0u); // no frames, no columns
}

TEST_F(AudioLoading, ProgressReportsFollowTheStretchKind)
{
    const std::string path = scratch.file("progress.wav");
    // Mono float, so each 512-frame block is 2,048 bytes and the limited total is 8,192 bytes.
    WriteRampFile(path, 1, 2048); // four spectra
    const struct {
        bool limited;
        std::vector<std::int32_t> percents;
    } cases[] = {
        {false, {25, 50, 75, 100}}, // position / length after each block
        {true, {0, 25, 50, 75}},    // bytes read before each block / T
    };
    for (const auto& c : cases) {
        Display display(1, TGraphDataType::sdgdtSampleSonogram);
        std::vector<std::int32_t> reported;
        // A null gate lets every report through, as the first cases expect.
        TLoadProgress progress {nullptr, [&](std::int32_t percent) { reported.push_back(percent); }};
        ReadSonogramCells(display.component, audio, Open(path), {c.limited, 2048 * 4}, progress);
        EXPECT_EQ(reported, c.percents) << (c.limited ? "limited" : "whole");
    }
    // A gate that is never due silences the reports.
    Display display(1, TGraphDataType::sdgdtSampleSonogram);
    int reports = 0;
    ReadSonogramCells(display.component, audio, Open(path), {}, {[] { return false; }, [&](std::int32_t) { ++reports; }});
    EXPECT_EQ(reports, 0);
}

TEST_F(AudioLoading, AResizeDuringALoadBuildsTheGeometryOnlyAfterIt)
{
    // A host that pumps its window's events in the progress report: the display is resized while the
    // column workers still write the cells. No geometry may be built from them until the reading is
    // done; the load's end builds it once, by the caller's Initialize or else on the next event turn.
    const std::string path = scratch.file("resized.wav");
    // 400,000 stereo frames give enough reports for several resizes during one load.
    WriteRampFile(path, 2, 400'000);
    const struct {
        const char* name;
        bool sonogram;
        bool initializedAfter;
    } cases[] = {{"sonogram, then Initialize", true, true}, {"sonogram alone", true, false},
                 {"waveform alone", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSondrel3D component;
        component.OffscreenRendering = true;
        component.Antialiasing = 1;
        component.Animate = false;
        // The window is shown but not drawn on screen, so resizes still deliver their events.
        component.setAttribute(Qt::WA_DontShowOnScreen);
        component.resize(320, 200);
        component.show();
        QCoreApplication::processEvents();
        TSondrelItem* item = component.Items()->Add();
        TSondrelGraphItem* graph = item->GraphItems->Add();
        if (c.sonogram) {
            item->DisplayType = TSondrelType::sdtSonogramMono;
            graph->D3DVertexType = 4;
            graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
            graph->SonogramRowCount = SonogramRows;
        }
        // A display that showed something before: a resize re-creates the device and the geometry.
        ASSERT_TRUE(component.Initialize(0));
        ASSERT_NE(component.RendererObject(), nullptr);

        int builds = 0, devicesFreed = 0, reports = 0;
        component.OnNeedSamples = [&](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++builds; };
        component.OnD3DDestroy = [&](QObject*) { ++devicesFreed; };
        // On reports 1, 101, 201 and so on the width alternates between 360 and 320, so each
        // resize changes the size, and the events are processed at once so it takes effect
        // mid-load.
        TLoadProgress progress {nullptr, [&](std::int32_t) {
                                    if (++reports % 100 != 1)
                                        return;
                                    component.resize(320 + (reports / 100 % 2 == 0 ? 40 : 0), 200);
                                    QCoreApplication::processEvents();
                                }};
        const DWORD channel = Open(path);
        if (c.sonogram)
            ReadSonogramCells(component, audio, channel, {}, progress);
        else
            ReadWaveformSamples(component, audio, channel, {}, progress);
        EXPECT_GT(devicesFreed, 0) << "no resize re-created the device during the load";
        EXPECT_EQ(builds, 0) << "geometry built while the load was writing";
        // The item's length is set from the channel's byte length before the geometry is built.
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
        // Only the first case calls Initialize; the others rely on the next event turn below to
        // build the geometry.
        if (c.initializedAfter)
            component.Initialize(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(builds, 1);
        EXPECT_GT(graph->VertexCountSamples.Load(), 0u);
        // The handlers capture counters declared after the component, which are destroyed before
        // it, so they are cleared before the component's own destruction could reach them.
        component.OnNeedSamples = nullptr;
        component.OnD3DDestroy = nullptr;
    }
}

TEST_F(AudioLoading, NothingToReadLeavesTheDisplayAlone)
{
    // A channel that does not exist has no channel count; a display without item 0 has nowhere to write.
    Display display(2);
    // 12345 is not a channel any Open created, so nothing is taken and graph 0 keeps a sample
    // count of 0.
    EXPECT_EQ(ReadWaveformSamples(display.component, audio, 12345, {}, {}).Taken, 0u);
    EXPECT_EQ(display.Graph(0)->SampleCount.Load(), 0u);
    // A component without items gives the sonogram reading no item 0 to write into, so it reports
    // no columns even for a real file.
    TSondrel3D empty;
    const std::string path = scratch.file("short.wav");
    WriteRampFile(path, 1, 100);
    EXPECT_EQ(ReadSonogramCells(empty, audio, Open(path), {}, {}).Columns, 0u);
}

} // namespace
} // namespace sondrel::library
