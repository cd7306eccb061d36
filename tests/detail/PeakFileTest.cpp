// A file loaded through the library's waveform loader in the peaks mode: the
// display holds one frame in fifty and a summary of all of them, yet zoomed in
// it shows the file's own frames, re-read from the open channel. Real files,
// real decoding, real frames read back headless.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "WaveformWindowReader.h"
#include "component/Sondrel3D.h"
#include "analysis/PeakSource.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

using namespace sondrel::library;
using sondrel::audio::test::ScratchDirectory;
using sondrel::audio::test::writeSoundFile;

constexpr DWORD kDecodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names
constexpr std::int64_t kFrames = 1'000'000;
constexpr std::int64_t kBudget = 20'000; // one frame in fifty is kept

bool IsGraphColour(QRgb p) { return qGreen(p) > 100 && qRed(p) < 60 && qBlue(p) < 60; }

//! Noise with a loud single-frame spike every 997 frames.
std::vector<float> Noise()
{
    std::vector<float> values(kFrames);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.35f, 0.35f);
    for (std::int64_t f = 0; f < kFrames; ++f)
        values[f] = f % 997 == 500 ? (f % 2 ? 0.9f : -0.9f) : value(random);
    return values;
}

//! Every frame of a file as the back end decodes it from the start.
std::vector<float> DecodeAll(const std::string& path)
{
    const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodingStream);
    EXPECT_NE(channel, 0u);
    std::vector<float> values;
    std::vector<float> block(1 << 16);
    for (;;) {
        const DWORD got = BASS_ChannelGetData(channel, block.data(), static_cast<DWORD>(block.size() * 4) | BASS_DATA_FLOAT);
        if (got == ~DWORD {0} || got == 0)
            break;
        values.insert(values.end(), block.begin(), block.begin() + got / 4);
    }
    BASS_StreamFree(channel);
    return values;
}

struct FileCase {
    const char* name;
    int format;
    bool exactValues; //!< the decoded frames are the written ones
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

class PeakFile : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        component = std::make_unique<TSondrel3D>();
        component->OffscreenRendering = true;
        component->Animate = false;
        component->Antialiasing = 1;
        component->ShowSelection = false;
        component->ShowMarkers = false;
        component->DetailMode = TSondrelDetailMode::sddmPeaks;
        component->MaximumVertexCount = kBudget;
        component->resize(700, 460);
        component->show();
        QCoreApplication::processEvents();
        item = component->Items()->Add();
        item->DisplayType = TSondrelType::sdtMono;
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        item->Axis->AxisY.CustomRangeMaximum = 1.0;
        item->Axis->AxisY.CustomRangeMinimum = 0.0;
        item->Axis->AxisY.GridVisible = false;
        item->Axis->AxisX.GridVisible = false;
        item->Axis->CenterLine = false;
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = 0x00FF00;
    }
    void TearDown() override
    {
        reader.reset(); // before its channel goes
        if (channel != 0)
            BASS_StreamFree(channel);
        component->D3DFree(true);
        component.reset();
    }

    // Pixel x of frame F and pixel row of value V, from the samples transform
    // and the camera, in double precision (the view's frames are a thousandth
    // of the file).
    double PixelOfFrame(double f) const
    {
        const double width = component->RendererObject()->Width();
        const TBandTransformTerms terms = BandTransformTerms(Input(), TBandTransformKind::Samples);
        // The transform's x scale and shift in double, the rest (the band's
        // own offsets and the camera) measured near 0.
        TBandTransformTerms rest = terms;
        rest.ScaleX = 1;
        rest.ShiftX = 0;
        const TMatrix4x4 all = MatrixMultiply(BandWorldMatrix(rest), MatrixMultiply(CameraView(width, 0), CameraProjection()));
        auto pixel = [&](float u) {
            const auto clip = TransformPoint(all, u, 0, 0);
            return (double(clip[0]) / clip[3] + 1) / 2 * width;
        };
        const double u = terms.ScaleX * f * modelPerFrame + terms.ShiftX;
        return pixel(0) + (pixel(100) - pixel(0)) / 100 * u;
    }
    double RowOf(double v) const
    {
        const double width = component->RendererObject()->Width();
        const double height = component->RendererObject()->Height();
        const TMatrix4x4 all = MatrixMultiply(BandWorldMatrix(BandTransformTerms(Input(), TBandTransformKind::Samples)),
                                              MatrixMultiply(CameraView(width, 0), CameraProjection()));
        const auto clip = TransformPoint(all, 0, static_cast<float>(v), 0);
        return (1 - clip[1] / clip[3]) / 2 * height;
    }
    TBandTransformInput Input() const
    {
        const TSondrelGraphItem* g = item->GraphItems->Items(0);
        TBandTransformInput in;
        in.ViewWidth = component->RendererObject()->Width();
        in.Zoom = item->Zoom;
        in.MaximumVertexCount = item->MaximumVertexCount();
        in.GraphAmplitude = g->SampleAmplitude;
        in.ItemAmplitude = item->SampleAmplitude;
        in.DisplayType = TSondrelType::sdtMono;
        // As the frame shifts the band: the window start at the left edge.
        in.ItemPosition = WindowStartItemPosition(item->FPosition / item->Length(), in.Zoom, in.ViewWidth);
        return in;
    }
    //! Scrolls so that frame F sits at the view's centre (pixels are affine in the position).
    void Centre(double f)
    {
        const double width = component->RendererObject()->Width();
        item->FPosition = 0;
        const double at0 = PixelOfFrame(f);
        item->FPosition = 1000;
        const double at1 = PixelOfFrame(f);
        item->FPosition = 1000 * (width / 2 - at0) / (at1 - at0);
    }

    std::unique_ptr<TSondrel3D> component;
    TSondrelItem* item = nullptr;
    DWORD channel = 0;
    std::unique_ptr<TWaveformWindowReader> reader;
    double modelPerFrame = 0;
};

TEST_P(PeakFile, ZoomedInPastTheSummaryTheViewShowsTheFilesExactFrames)
{
    const FileCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string path = scratch.file(std::string("noise.") + c.name);
    const std::vector<float> written = Noise();
    ASSERT_TRUE(writeSoundFile(path, c.format, 1, 44100, written));
    // The frames the file holds: the written ones, or what the codec made of them.
    const std::vector<float> frames = c.exactValues ? written : DecodeAll(path);
    ASSERT_GE(frames.size(), std::size_t(kFrames));

    channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodingStream);
    ASSERT_NE(channel, 0u);
    const AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    const TWaveformReading reading = ReadWaveformSamples(*component, audio, channel, {}, {});
    ASSERT_EQ(reading.Sources.size(), 1u);
    ASSERT_EQ(reading.Step, 50u);
    EXPECT_EQ(item->GraphItems->Items(0)->SampleCount, reading.Taken);
    const TPeakSource& source = *reading.Sources[0];
    ASSERT_EQ(source.Summary().SampleCount(), frames.size());
    item->SetLength(static_cast<double>(audio.BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
    reader = std::make_unique<TWaveformWindowReader>(audio, channel, 0, reading);
    ASSERT_TRUE(reader->Running());

    ASSERT_TRUE(component->InitD3D(0));
    component->CreateVertexesFromSamples(0, 0);
    const int width = component->RendererObject()->Width();
    const int height = component->RendererObject()->Height();
    const double geometryStep = std::max(1.0f, static_cast<float>(double(reading.Taken) / kBudget));
    modelPerFrame = 0.5 / geometryStep / double(reading.Step);

    struct View {
        double zoom; //!< the item's (1: the whole file)
        double centre; //!< fraction of the file at the view's centre
    };
    // About one frame per two columns (the frames as a line) and seven per
    // column (the envelope, finer than the summary's 32-frame blocks), at the
    // start, inside and near the end of the file.
    for (const View view : { View { 3571, 0.0003 }, View { 3571, 0.5 }, View { 3571, 0.9981 }, View { 238, 0.371 } }) {
        SCOPED_TRACE(testing::Message() << "zoom " << view.zoom << ", centre " << view.centre);
        item->Zoom = view.zoom;
        Centre(view.centre * double(frames.size()));
        auto frameAt = [&](double pixel) {
            const double p0 = PixelOfFrame(0), p1 = PixelOfFrame(1);
            return (pixel - p0) / (p1 - p0);
        };
        const auto firstVisible = static_cast<std::uint64_t>(std::max(0.0, std::ceil(frameAt(0))));
        const auto lastVisible = std::min<std::uint64_t>(frames.size(), static_cast<std::uint64_t>(std::ceil(frameAt(width))));
        ASSERT_LT(firstVisible, lastVisible);
        // The frame asks, the reader reads, a later frame draws them.
        bool held = false;
        for (int attempt = 0; attempt < 1000 && !held; ++attempt) {
            component->Render();
            const auto window = source.Window();
            held = window && window->First <= firstVisible && lastVisible <= window->First + window->Values.size();
            if (!held)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(held) << "frames " << firstVisible << " to " << lastVisible << " never handed over";
        // What was handed over is the file's frames.
        const auto window = source.Window();
        for (std::uint64_t f = firstVisible; f < lastVisible; ++f)
            ASSERT_EQ(window->Values[f - window->First], frames[f]) << "frame " << f;
        component->Render();
        const QImage image = component->LastFrame();
        ASSERT_EQ(image.width(), width);
        // Rows each column should show: the line through the frames over the
        // column (fewer frames than columns) or the extremes of its frames.
        const bool line = frameAt(1) - frameAt(0) < 1;
        auto expected = [&](int x, double& top, double& bottom) {
            double low = 1e9, high = -1e9;
            auto take = [&](double v) { low = std::min(low, v); high = std::max(high, v); };
            if (line) {
                auto valueAt = [&](double f) {
                    const auto l = static_cast<std::int64_t>(std::floor(f));
                    return frames[l] + (frames[l + 1] - frames[l]) * (f - double(l));
                };
                const double from = frameAt(x), to = frameAt(x + 1);
                if (from < 0 || to + 1 >= double(frames.size()))
                    return false;
                take(valueAt(from));
                take(valueAt(to));
                for (auto f = static_cast<std::int64_t>(std::ceil(from)); double(f) < to; ++f)
                    take(frames[f]);
            } else {
                const auto from = static_cast<std::int64_t>(std::ceil(frameAt(x)));
                const auto to = static_cast<std::int64_t>(std::ceil(frameAt(x + 1)));
                for (std::int64_t f = std::max<std::int64_t>(0, from); f < std::min<std::int64_t>(to, frames.size()); ++f)
                    take(frames[f]);
                if (low > high)
                    return false;
            }
            top = RowOf(high);
            bottom = RowOf(low);
            return true;
        };
        auto drawn = [&](int x, int& top, int& bottom) {
            top = height;
            bottom = -1;
            for (int y = 0; y < height; ++y)
                if (IsGraphColour(image.pixel(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            return bottom >= 0;
        };
        // Within a column either way (rasterisation): what a column draws lies
        // within what it and its neighbours should show, and what it should
        // show is drawn by it or its neighbours; 1.5 rows for the pixel grid.
        // The summary alone (blocks of 32 frames), the kept frames alone (one
        // in fifty) or frames from elsewhere in the file fail both.
        int checked = 0;
        for (int x = 3; x < width - 3; ++x) {
            double top[3], bottom[3];
            int drawnTop[3], drawnBottom[3];
            bool complete = true;
            for (int i = 0; i < 3; ++i)
                complete = expected(x - 1 + i, top[i], bottom[i]) && drawn(x - 1 + i, drawnTop[i], drawnBottom[i]) && complete;
            if (!complete)
                continue;
            EXPECT_GE(drawnTop[1], std::min({ top[0], top[1], top[2] }) - 1.5) << "column " << x;
            EXPECT_LE(drawnBottom[1], std::max({ bottom[0], bottom[1], bottom[2] }) + 1.5) << "column " << x;
            EXPECT_LE(std::min({ drawnTop[0], drawnTop[1], drawnTop[2] }), top[1] + 1.5) << "column " << x;
            EXPECT_GE(std::max({ drawnBottom[0], drawnBottom[1], drawnBottom[2] }), bottom[1] - 1.5) << "column " << x;
            ++checked;
        }
        EXPECT_GT(checked, width * 3 / 4);
    }
}

// Readings that fail the way a channel can: the seek refused, the data ending early. Set before a
// reader starts; the counters are read by the test thread.
std::atomic<int> seeksToFail { 0 };
std::atomic<int> seeksMade { 0 };
std::atomic<int> shortReadsToMake { 0 };

BOOL SeekFailingSometimes(DWORD handle, QWORD position, DWORD mode)
{
    ++seeksMade;
    if (seeksToFail > 0) {
        --seeksToFail;
        return FALSE;
    }
    return BASS_ChannelSetPosition(handle, position, mode);
}

//! A short reading: a thousand frames, then an error, as a channel that fails half-way.
DWORD ReadEndingEarlySometimes(DWORD handle, void* buffer, DWORD length)
{
    static std::atomic<bool> failNext { false };
    if (failNext.exchange(false))
        return ~DWORD { 0 };
    if (shortReadsToMake > 0) {
        --shortReadsToMake;
        failNext = true;
        return BASS_ChannelGetData(handle, buffer, std::min<DWORD>(length & 0x0FFFFFFFu, 1000 * 4) | (length & BASS_DATA_FLOAT));
    }
    return BASS_ChannelGetData(handle, buffer, length);
}

class PeakFileReadings : public PeakFile {
protected:
    //! Loads noise in the peaks mode and starts a reader through Audio; the view zoomed in.
    const TPeakSource& Load(const AudioLibraryFunctions& audio)
    {
        const std::string path = scratch.file("noise.wav");
        EXPECT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, Noise()));
        channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodingStream);
        EXPECT_NE(channel, 0u);
        reading = ReadWaveformSamples(*component, LinkedAudioLibraryFunctions(), channel, {}, {});
        EXPECT_EQ(reading.Sources.size(), 1u);
        item->SetLength(static_cast<double>(BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
        EXPECT_TRUE(component->InitD3D(0));
        component->CreateVertexesFromSamples(0, 0);
        const double geometryStep = std::max(1.0f, static_cast<float>(double(reading.Taken) / kBudget));
        modelPerFrame = 0.5 / geometryStep / double(reading.Step);
        item->Zoom = 3571;
        Centre(kFrames / 2);
        reader = std::make_unique<TWaveformWindowReader>(audio, channel, 0, reading);
        EXPECT_TRUE(reader->Running());
        return *reading.Sources[0];
    }
    //! Draws frames until the source holds the frame at the view's centre; false if it never does.
    bool DrawUntilHeld(const TPeakSource& source, int frames = 1000)
    {
        constexpr std::uint64_t centre = kFrames / 2;
        for (int attempt = 0; attempt < frames; ++attempt) {
            component->Render();
            const auto window = source.Window();
            if (window && window->First < centre && centre < window->First + window->Values.size())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ScratchDirectory scratch;
    TWaveformReading reading;
};

TEST_F(PeakFileReadings, AStretchThatCouldNotBeReadIsAskedForAgain)
{
    const struct {
        const char* name;
        int failingSeeks;
        int shortReads;
    } cases[] = { { "the seek refused twice", 2, 0 }, { "the data ending early", 0, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        seeksToFail = c.failingSeeks;
        shortReadsToMake = c.shortReads;
        AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
        audio.BASS_ChannelSetPosition = &SeekFailingSometimes;
        audio.BASS_ChannelGetData = &ReadEndingEarlySometimes;
        const TPeakSource& source = Load(audio);
        EXPECT_TRUE(DrawUntilHeld(source)) << "the view's frames were never handed over";
        EXPECT_EQ(seeksToFail, 0);
        EXPECT_EQ(shortReadsToMake, 0);
    }
}

TEST_F(PeakFileReadings, AStretchThatNeverReadsIsLeftAloneAfterAFewTries)
{
    seeksToFail = 1'000'000;
    seeksMade = 0;
    AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    audio.BASS_ChannelSetPosition = &SeekFailingSometimes;
    const TPeakSource& source = Load(audio);
    // The first asking and its retries; then frames go on without asking while the view stays.
    const int tries = 1 + TPeakRequests::RetryLimit;
    for (int attempt = 0; attempt < 1000 && seeksMade < tries; ++attempt) {
        component->Render();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seeksMade, tries);
    EXPECT_FALSE(DrawUntilHeld(source, 100));
    EXPECT_EQ(seeksMade, tries);
    // Another part of the file is another stretch: asked for, and read once the channel seeks again.
    seeksToFail = 0;
    Centre(kFrames / 8);
    bool held = false;
    for (int attempt = 0; attempt < 1000 && !held; ++attempt) {
        component->Render();
        const auto window = source.Window();
        held = window != nullptr;
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(seeksMade, tries + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, PeakFile,
                         ::testing::Values(FileCase { "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true },
                                           FileCase { "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false }));

} // namespace
