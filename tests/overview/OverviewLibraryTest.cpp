// The overview and the readout through the C functions, on a display drawn by its host:
// a 1 kHz tone's sonogram read under the pointer, the strip in the host's copy, and
// the functions' refusals.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "AudioTestFiles.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/OverviewStrip.h"
#include "component/PanelSample.h"
#include "component/PointerReadout.h"
#include "component/Sondrel3D.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
// Pixel size of every offscreen display here, and of the image that Read fills.
constexpr int displayWidth = 800, displayHeight = 500;

TSondrel3DCreateParameters Parameters()
{
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 500000;
    p.SampleColor = 0x00FF00;
    p.BackgroundColor = 0x000000;
    p.Animate = 0;
    p.AllowWheelZoom = -1;
    p.ScrollBarHeight = 16;
    p.AxisXVisible = 1;
    p.AxisYVisible = 1;
    p.CursorColor = 0xFFFFFF;
    p.Scale = 96;
    return p;
}

// Pumps the Qt event loop for up to 400 turns of at most 10 ms each, returning as soon as done()
// holds. It checks once more after the last turn.
bool PumpUntil(const std::function<bool()>& done)
{
    for (int turn = 0; turn < 400; ++turn) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
    }
    return done();
}

class OverviewLibrary : public testing::Test {
protected:
    // Frees the display only if Open got as far as creating one.
    void TearDown() override
    {
        if (handle)
            Sondrel3D_Free(handle);
    }
    //! A mono 44.1 kHz file of Seconds of a sine at Hertz and Amplitude, opened as a sonogram or waveform.
    void Open(bool sonogram, double hertz, double amplitude, double seconds = 2)
    {
        // The sample count is rate × seconds, so the default 2 s gives 88200 samples. These are
        // written as a float WAV file in the scratch directory.
        const int rate = 44100;
        std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * double(i) / rate));
        const std::string path = scratch.file("tone.wav");
        ASSERT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, samples));
        const std::u16string name(path.begin(), path.end());
        TSondrel3DCreateParameters p = Parameters();
        handle = Sondrel3D_CreateOffscreen(&p, displayWidth, displayHeight, 1.0);
        ASSERT_NE(handle, nullptr);
        const auto* text = reinterpret_cast<const TSondrel3DChar*>(name.c_str());
        // Loading must return 0. The events that follow let the display finish its layout before
        // the tests measure it.
        ASSERT_EQ(sonogram ? Sondrel3D_LoadAudioFileSonogram(handle, text) : Sondrel3D_LoadAudioFileWaveform(handle, text), 0);
        QApplication::processEvents();
    }
    TSondrel3D& Display() const { return *handle->FSondrel3D; }
    // The view panel's rectangle in display coordinates, found by mapping the panel's origin to
    // the display.
    QRect View() const
    {
        return QRect(Display().PanelSample->mapTo(&Display(), QPoint(0, 0)), Display().PanelSample->size());
    }
    // Moves the pointer to the point, then reads the readout and, if asked, its text through a
    // buffer of 200 UTF-16 units.
    TSondrel3DReadout ReadoutAt(QPoint at, QString* text = nullptr)
    {
        EXPECT_EQ(Sondrel3D_PointerEvent(handle, SONDREL3D_POINTER_MOVE, at.x(), at.y(), 0, 0), 0);
        TSondrel3DReadout readout {};
        std::u16string buffer(200, u'\0');
        EXPECT_EQ(Sondrel3D_GetReadout(handle, &readout, reinterpret_cast<TSondrel3DChar*>(buffer.data()), 200), 0);
        if (text)
            *text = QString::fromUtf16(buffer.c_str());
        return readout;
    }
    QImage Read()
    {
        QImage image(displayWidth, displayHeight, QImage::Format_ARGB32_Premultiplied);
        // The image's own bytesPerLine is passed as the row stride, so padded rows are filled
        // correctly.
        EXPECT_EQ(Sondrel3D_ReadFrame(handle, image.bits(), displayWidth, displayHeight,
                                      static_cast<int32_t>(image.bytesPerLine()), SONDREL3D_FRAME_BGRA_PREMULTIPLIED),
                  0);
        return image;
    }

    ScratchDirectory scratch;
    TSondrel3DHandle handle = nullptr;
};

TEST_F(OverviewLibrary, ToneReadsItsFrequencyNoteAndLevel)
{
    // Amplitude 0.5 is 20·log10(0.5) = -6.02 dB full scale. The loop scans every row of the view's
    // middle column and keeps the loudest readout.
    Open(true, 1000, 0.5); // -6.02 dBFS
    ASSERT_EQ(Sondrel3D_SetReadout(handle, 1), 0);
    const QRect view = View();
    // Down the middle column: the loudest row is the tone's.
    TSondrel3DReadout loudest {};
    loudest.Level = -1000;
    QString loudestText;
    for (int y = view.top(); y <= view.bottom(); ++y) {
        QString text;
        const TSondrel3DReadout readout = ReadoutAt(QPoint(view.center().x(), y), &text);
        ASSERT_TRUE(readout.Valid && readout.Sonogram && readout.HasLevel) << y;
        if (readout.Level > loudest.Level) {
            loudest = readout;
            loudestText = text;
        }
    }
    // 44100 / 512 ≈ 86.1 Hz, the spacing allowed for the coarse check.
    const double bin = 44100.0 / 512;
    EXPECT_NEAR(loudest.Frequency, 1000, bin);
    // The tone's peak between two bins, not a bin's centre: its note is 1000 Hz's.
    EXPECT_NEAR(loudest.Frequency, 1000, 5) << loudestText.toStdString();
    EXPECT_TRUE(NoteText(loudest.Frequency).startsWith(QStringLiteral("B5 +"))) << loudestText.toStdString();
    // A Hann window loses at most 1.42 dB between two bins.
    EXPECT_LE(loudest.Level, -6.02 + 0.1);
    EXPECT_GE(loudest.Level, -6.02 - 1.43);
    const QStringList lines = loudestText.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << loudestText.toStdString();
    EXPECT_EQ(lines[1].toStdString(), FrequencyReadoutText(loudest.Frequency).toStdString());
    EXPECT_TRUE(lines[1].startsWith(QString::number(std::lround(loudest.Frequency)) + QStringLiteral(" Hz  ")));
    EXPECT_TRUE(lines[1].endsWith(NoteText(loudest.Frequency)));
    EXPECT_EQ(lines[2].toStdString(), QString::number(loudest.Level, 'f', 1).toStdString() + " dB");
    // Far from the tone, far below it.
    const TSondrel3DReadout top = ReadoutAt(QPoint(view.center().x(), view.top() + 2));
    // Two rows below the top, the frequency is above 20 kHz and the level is at least 40 dB under
    // the tone.
    EXPECT_GT(top.Frequency, 20000);
    EXPECT_LT(top.Level, loudest.Level - 40);
    // Leaving the display ends the readout.
    EXPECT_EQ(Sondrel3D_PointerEvent(handle, SONDREL3D_POINTER_LEAVE, 0, 0, 0, 0), 0);
    TSondrel3DReadout left {};
    // A null text buffer with length 0 is accepted when only the readout structure is wanted.
    EXPECT_EQ(Sondrel3D_GetReadout(handle, &left, nullptr, 0), 0);
    EXPECT_EQ(left.Valid, 0);
}

TEST_F(OverviewLibrary, WaveformReadoutThroughTheFunctions)
{
    Open(false, 50, 0.8);
    ASSERT_EQ(Sondrel3D_SetReadout(handle, 1), 0);
    QString text;
    // In waveform mode the value cannot exceed the 0.8 amplitude, and the text must equal the
    // component's own readout text.
    const TSondrel3DReadout readout = ReadoutAt(View().center() + QPoint(37, 0), &text);
    ASSERT_TRUE(readout.Valid);
    EXPECT_EQ(readout.Sonogram, 0);
    EXPECT_LE(std::abs(readout.Value), 0.8 + 1e-6);
    EXPECT_EQ(text, Display().Readout().Text);
    // A text buffer too short gets the start, closed by a 0.
    TSondrel3DChar shortText[4] = { 1, 1, 1, 1 };
    TSondrel3DReadout again {};
    EXPECT_EQ(Sondrel3D_GetReadout(handle, &again, shortText, 4), 0);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(shortText)), text.left(3));
}

TEST_F(OverviewLibrary, StripInTheHostsCopy)
{
    Open(false, 500, 0.8); // over a period a column: the strip fills
    const QImage before = Read();
    // Shows the strip at the top, 50 pixels high. It must then lie above the view.
    ASSERT_EQ(Sondrel3D_SetOverview(handle, 1, SONDREL3D_OVERVIEW_TOP, 50), 0);
    TSondrel3DBool shown = 0;
    int32_t position = -1, height = 0;
    ASSERT_EQ(Sondrel3D_GetOverview(handle, &shown, &position, &height), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(position, SONDREL3D_OVERVIEW_TOP);
    EXPECT_EQ(height, 50);
    ASSERT_NE(Display().OverviewStrip(), nullptr);
    const QRect strip = Display().OverviewStrip()->geometry();
    EXPECT_EQ(strip.height(), 50);
    EXPECT_LT(strip.bottom(), View().top());
    QImage copy;
    // The waveform's green fills most of the strip (the tone is loud throughout).
    ASSERT_TRUE(PumpUntil([&] {
        copy = Read();
        int green = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                green += qGreen(copy.pixel(x, y)) > 200 && qRed(copy.pixel(x, y)) < 100 ? 1 : 0;
        return green > strip.width() * strip.height() / 2;
    })) << (copy.save(QStringLiteral("/tmp/nav-strip.png")), "copy in /tmp/nav-strip.png");
    // A click at three quarters of the strip, after a zoom, centres the view there.
    TSondrelItem* item = Display().Items()->Find(Display().ActiveIndex());
    ASSERT_NE(item, nullptr);
    // Six wheel notches with a delta of -1 at the view's centre must zoom in beyond 3.
    for (int notch = 0; notch < 6; ++notch)
        ASSERT_EQ(Sondrel3D_WheelEvent(handle, View().center().x(), View().center().y(), 0, -1, 0), 0);
    ASSERT_GT(double(item->Zoom), 3.0); // the window is narrow enough to centre at 3/4
    const double x = strip.left() + 0.75 * strip.width();
    ASSERT_EQ(Sondrel3D_PointerEvent(handle, SONDREL3D_POINTER_PRESS, x, strip.center().y(), 1, 0), 0);
    ASSERT_EQ(Sondrel3D_PointerEvent(handle, SONDREL3D_POINTER_RELEASE, x, strip.center().y(), 1, 0), 0);
    const double centre = item->FPosition + Display().VisibleLength() / 2;
    // The centre of the visible window must sit at 0.75 of the length, within one strip pixel plus
    // one view pixel.
    EXPECT_NEAR(centre / item->Length(), 0.75, 1.0 / strip.width() + 1.0 / View().width());

    // Hiding the strip must leave the frame size unchanged.
    ASSERT_EQ(Sondrel3D_SetOverview(handle, 0, SONDREL3D_OVERVIEW_BOTTOM, 50), 0);
    EXPECT_FALSE(Display().OverviewStrip()->isVisible());
    EXPECT_EQ(before.size(), Read().size());
}

// A null handle and an unknown place value of 7 are refused. GetOverview accepts null outputs, but
// GetReadout needs a readout structure and at least one unit of text room when a buffer is given.
TEST_F(OverviewLibrary, Refusals)
{
    Open(false, 50, 0.8);
    EXPECT_EQ(Sondrel3D_SetOverview(nullptr, 1, SONDREL3D_OVERVIEW_TOP, 40), -1);
    EXPECT_EQ(Sondrel3D_SetOverview(handle, 1, 7, 40), -1) << "no such place";
    EXPECT_EQ(Sondrel3D_GetOverview(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Sondrel3D_GetOverview(handle, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Sondrel3D_SetReadout(nullptr, 1), -1);
    TSondrel3DReadout readout {};
    EXPECT_EQ(Sondrel3D_GetReadout(handle, nullptr, nullptr, 0), -1);
    TSondrel3DChar text[2];
    EXPECT_EQ(Sondrel3D_GetReadout(handle, &readout, text, 0), -1) << "no room for the closing 0";
    EXPECT_EQ(Sondrel3D_GetReadout(nullptr, &readout, nullptr, 0), -1);
    // Heights are held within 8 .. 1000.
    int32_t height = 0;
    // Heights are clamped: 100000 is stored as 1000 and -5 as 8.
    EXPECT_EQ(Sondrel3D_SetOverview(handle, 1, SONDREL3D_OVERVIEW_BOTTOM, 100000), 0);
    EXPECT_EQ(Sondrel3D_GetOverview(handle, nullptr, nullptr, &height), 0);
    EXPECT_EQ(height, 1000);
    EXPECT_EQ(Sondrel3D_SetOverview(handle, 1, SONDREL3D_OVERVIEW_BOTTOM, -5), 0);
    EXPECT_EQ(Sondrel3D_GetOverview(handle, nullptr, nullptr, &height), 0);
    EXPECT_EQ(height, 8);
}

} // namespace
