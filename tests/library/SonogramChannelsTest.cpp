// A sonogram per channel and the colour scale beside a sonogram, on files the tests write, read through
// the real back end and drawn by the real renderer (Mesa, offscreen).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include "component/AudioLoading.h"
#include "AudioTestFiles.h"
#include "LinkedAudioLibrary.h"
#include "LoadingArithmetic.h"
#include "SonogramColourMaps.h"
#include "SonogramView.h"
#include "component/SonogramViewApply.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/SonogramColourScale.h"

namespace sondrel::library {
namespace {

using audio::test::ScratchDirectory;
using audio::test::writeSoundFile;

constexpr DWORD decodingStream = 0x80220100u & ~BASS_UNICODE; // the tests pass UTF-8 names
constexpr int rate = 44100;
// The tone's rows lie in the middle of a lane: 5 kHz is bin 58 of 256 (5000 x 512 / 44100 = 58.05).
constexpr double toneHz = 5000;
constexpr std::uint32_t toneBin = 58;
constexpr std::uint32_t highBin = 150; // 12.9 kHz, far from the tone

using TSignal = std::function<double(std::size_t frame)>;

double Tone(std::size_t n)
{
    return 0.5 * std::sin(2 * std::numbers::pi * toneHz * static_cast<double>(n) / rate);
}

//! White noise of a fixed seed, 0.9 at most (about -28 dB a bin).
TSignal Noise()
{
    auto values = std::make_shared<std::vector<double>>(rate * 2);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> distribution(-0.9, 0.9);
    for (double& v : *values)
        v = distribution(generator);
    return [values](std::size_t n) { return (*values)[n % values->size()]; };
}

//! A two-second stereo float WAV.
void WriteStereo(const std::string& path, const TSignal& left, const TSignal& right)
{
    std::vector<float> samples(2 * rate * 2);
    for (std::size_t n = 0; n < samples.size() / 2; ++n) {
        samples[2 * n] = static_cast<float>(left(n));
        samples[2 * n + 1] = static_cast<float>(right(n));
    }
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, samples));
}

class SonogramChannels : public testing::Test {
protected:
    SonogramChannels()
    {
        component.OffscreenRendering = true;
        component.Animate = false;
        component.resize(700, 460);
        component.show();
        QCoreApplication::processEvents();
        component.PerformanceClockMs = [] { return 1000.0; };
        TSondrelItem* item = component.Items()->Add();
        item->DisplayType = TSondrelType::sdtSonogramMono;
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        item->Axis->AxisY.CustomRangeMaximum = 256;
        // Nothing but the cells in the frame.
        item->Axis->AxisY.GridVisible = false;
        item->Axis->AxisX.GridVisible = false;
        item->Axis->CenterLine = false;
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->D3DVertexType = 4;
        graph->SonogramRowCount = SonogramRows;
    }
    ~SonogramChannels() override
    {
        component.D3DFree(true);
        for (DWORD channel : opened)
            BASS_StreamFree(channel);
    }
    TSondrelItem* Item() const { return component.Items()->Items(0); }
    //! Reads path's sonogram with the channel choice (grey, floor -60 dB) and draws it.
    void Load(const std::string& path, TSonogramChannels channels)
    {
        const DWORD channel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, decodingStream);
        ASSERT_NE(channel, 0u) << path;
        opened.push_back(channel);
        TSondrelGraphItem* graph = Item()->GraphItems->Items(0);
        graph->SonogramWindow.Channels = channels;
        graph->SonogramView.ColourMap = TSonogramColourMap::Grey;
        graph->SonogramView.Level = TSonogramLevel::Decibels;
        graph->SonogramView.FloorDb = -60;
        ASSERT_TRUE(ReadSonogramCells(component, audio, channel, {}, {}).Problem.empty());
        Item()->SetLength(static_cast<double>(BASS_ChannelGetLength(channel, BASS_POS_BYTE)));
        component.Initialize(0);
    }
    //! The settled frame of the view.
    QImage Frame()
    {
        Item()->StartupAnimStartTime = 1000.0 - component.AnimationDuration - 1.0;
        component.Render();
        return component.LastFrame().convertToFormat(QImage::Format_RGB32);
    }
    //! Level in dB of a bin of a lane, the loudest over the middle columns.
    double Level(std::int32_t lane, std::uint32_t bin) const
    {
        const auto& spectra = *Item()->GraphItems->Items(lane)->SonogramSpectra;
        std::uint16_t loudest = 0;
        for (std::uint64_t column = 10; column + 10 < spectra.Columns; ++column)
            loudest = std::max(loudest, spectra.Codes[column * spectra.Bins + bin]);
        return loudest == 0 ? -std::numeric_limits<double>::infinity()
                            : TSonogramSpectra::MinimumCodeDb + loudest / TSonogramSpectra::CodesPerDb;
    }

    AudioLibraryFunctions audio = LinkedAudioLibraryFunctions();
    TSondrel3D component;
    ScratchDirectory scratch;
    std::vector<DWORD> opened;
};

//! Share of the rows from top to bottom (fractions of the frame's height) whose middle pixel is lit
//! (grey above 60 of 255), and the brightest of them.
struct TLit {
    double Share { 0 };
    int Brightest { 0 };
};
TLit Lit(const QImage& frame, double top, double bottom)
{
    TLit lit;
    int rows = 0, shining = 0;
    const int x = frame.width() / 2;
    for (int y = static_cast<int>(top * frame.height()); y < static_cast<int>(bottom * frame.height()); ++y, ++rows) {
        const int grey = qRed(frame.pixel(x, y));
        shining += grey > 60;
        lit.Brightest = std::max(lit.Brightest, grey);
    }
    lit.Share = rows == 0 ? 0 : static_cast<double>(shining) / rows;
    return lit;
}

TEST_F(SonogramChannels, ToneLeftAndNoiseRightShowInTheirOwnLanes)
{
    const std::string path = scratch.file("tone-noise.wav");
    WriteStereo(path, Tone, Noise());
    Load(path, TSonogramChannels::Each);
    ASSERT_EQ(Item()->GraphItems->Count(), 2);
    EXPECT_EQ(Item()->MultiCount, 2);
    // Lane 0 reads the left channel alone: the tone and nothing far from it.
    EXPECT_GT(Level(0, toneBin), -10.0);
    EXPECT_LT(Level(0, highBin), Level(0, toneBin) - 60);
    // Lane 1 the right alone: noise, as loud near the tone as far from it, and far louder than lane 0 there.
    EXPECT_NEAR(Level(1, toneBin), Level(1, highBin), 12.0);
    EXPECT_GT(Level(1, highBin), Level(0, highBin) + 40);

    // Drawn: the top lane is dark but for the tone's rows, the bottom one lit almost throughout.
    const QImage frame = Frame();
    ASSERT_FALSE(frame.isNull());
    const TLit top = Lit(frame, 0.06, 0.44), bottom = Lit(frame, 0.56, 0.92);
    EXPECT_LT(top.Share, 0.1) << top.Share;
    EXPECT_GT(top.Brightest, 200); // the tone at -6 dB: t = 0.9
    EXPECT_GT(bottom.Share, 0.8) << bottom.Share;
}

TEST_F(SonogramChannels, AntiPhaseShowsInBothLanesAndVanishesInTheMix)
{
    const std::string path = scratch.file("anti-phase.wav");
    WriteStereo(path, Tone, [](std::size_t n) { return -Tone(n); });
    const struct {
        TSonogramChannels Channels;
        int Lanes;
    } cases[] = { { TSonogramChannels::Each, 2 }, { TSonogramChannels::Mix, 1 }, { TSonogramChannels::Each, 2 } };
    // One component, so that the mix after each channel also shows the lanes going.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lanes);
        Load(path, c.Channels);
        ASSERT_EQ(Item()->GraphItems->Count(), c.Lanes);
        const QImage frame = Frame();
        ASSERT_FALSE(frame.isNull());
        if (c.Lanes == 2) {
            for (std::int32_t lane = 0; lane < 2; ++lane)
                EXPECT_GT(Level(lane, toneBin), -10.0) << lane;
            EXPECT_GT(Lit(frame, 0.06, 0.44).Brightest, 200);
            EXPECT_GT(Lit(frame, 0.56, 0.92).Brightest, 200);
        } else {
            // (L + R) / 2 is silence: why the lanes exist.
            EXPECT_LT(Level(0, toneBin), -100.0);
            EXPECT_EQ(Lit(frame, 0.03, 0.97).Brightest, 0);
        }
    }
}

//! Counts the paint events of the widgets it filters.
class TPaintCounter : public QObject {
public:
    int Count { 0 };

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Count += event->type() == QEvent::Paint;
        return false;
    }
};

//! The colour the sonogram's geometry shows for a level in dB under a view, from the maps themselves.
//! The root formula takes the magnitude a spectrum of that level keeps (the middle of its level code's
//! step), as the cells of such a spectrum do.
QColor MapColourAt(const TSonogramViewSettings& view, double decibels)
{
    const auto code = static_cast<std::uint16_t>(std::lround((decibels - TSonogramSpectra::MinimumCodeDb) * TSonogramSpectra::CodesPerDb));
    const double magnitude = SonogramCodeMagnitude(code);
    std::uint32_t cell = 0;
    if (view == TSonogramViewSettings {})
        cell = SonogramCellColor(static_cast<float>(magnitude));
    else if (view.Level == TSonogramLevel::Decibels)
        cell = ColourMapCell(view.ColourMap, (decibels + view.GainDb - view.FloorDb) / -view.FloorDb);
    else
        cell = ColourMapCell(view.ColourMap, std::sqrt(std::sqrt(magnitude)));
    return QColor(static_cast<int>((cell >> 16) & 0xFF), static_cast<int>((cell >> 8) & 0xFF), static_cast<int>(cell & 0xFF));
}

TEST_F(SonogramChannels, ColourScaleShowsTheMapsColourAtEveryLabelledLevel)
{
    const std::string path = scratch.file("tone.wav");
    WriteStereo(path, Tone, Tone);
    // Asked for before anything is shown, as the picture tool does.
    component.SetSonogramColourScale(true);
    Load(path, TSonogramChannels::Mix);
    const TSonogramColourScale* bar = component.SonogramColourScaleBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const int narrowed = component.PanelSample->width();
    component.SetSonogramColourScale(false);
    EXPECT_FALSE(bar->isVisible());
    const int fullWidth = component.PanelSample->width();
    component.SetSonogramColourScale(true);
    ASSERT_TRUE(bar->isVisible());
    // The view gives the bar its room, and the bar stands right of it.
    EXPECT_EQ(component.PanelSample->width(), narrowed);
    EXPECT_EQ(component.PanelSample->width(), fullWidth - bar->width());
    EXPECT_GE(bar->x(), component.PanelSample->geometry().right());

    auto view = [](TSonogramColourMap map, TSonogramLevel level, double floor, double gain) {
        TSonogramViewSettings v;
        v.ColourMap = map;
        v.Level = level;
        v.FloorDb = floor;
        v.GainDb = gain;
        return v;
    };
    const TSonogramViewSettings views[] = {
        view(TSonogramColourMap::Viridis, TSonogramLevel::Decibels, -80, 0),
        view(TSonogramColourMap::Magma, TSonogramLevel::Decibels, -120, 10),
        view(TSonogramColourMap::Inferno, TSonogramLevel::Decibels, -60, -5),
        view(TSonogramColourMap::Grey, TSonogramLevel::Formula, -80, 0),
        TSonogramViewSettings {}, // the classic colours of the root formula
    };
    for (const TSonogramViewSettings& v : views) {
        SCOPED_TRACE(static_cast<int>(v.ColourMap));
        ASSERT_EQ(ApplySonogramView(component, 0, 0, v), QString());
        // What the host copies of a display drawn by the host: the whole widget tree.
        const QImage picture = component.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<TColourScaleLabel> labels = bar->Labels();
        ASSERT_GE(labels.size(), 3u);
        if (v.Level == TSonogramLevel::Decibels) {
            // The labels span the view's levels: from -gain at the top down to floor - gain.
            EXPECT_LE(labels.front().Decibels, -v.GainDb);
            EXPECT_GE(labels.back().Decibels, v.FloorDb - v.GainDb - 1e-9);
            EXPECT_GT(labels.front().Decibels - labels.back().Decibels, -v.FloorDb / 2);
        }
        for (const TColourScaleLabel& label : labels) {
            const QPoint at = bar->mapTo(&component, QPoint(bar->BarRect().center().x(), bar->LabelRow(label)));
            EXPECT_EQ(picture.pixelColor(at), MapColourAt(v, label.Decibels)) << label.Decibels << " dB";
        }
    }

    // Drawn on change only: the same view again repaints nothing and asks for no frame of the view.
    TPaintCounter paints;
    const_cast<TSonogramColourScale*>(bar)->installEventFilter(&paints);
    QCoreApplication::processEvents();
    paints.Count = 0;
    const std::uint64_t generation = component.FrameGeneration();
    for (int i = 0; i < 3; ++i) {
        component.UpdateSonogramColourScale();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.Count, 0);
    EXPECT_EQ(component.FrameGeneration(), generation);
    TSonogramViewSettings other = views[0];
    other.FloorDb = -70;
    ASSERT_EQ(ApplySonogramView(component, 0, 0, other), QString());
    QCoreApplication::processEvents();
    EXPECT_GE(paints.Count, 1);

    component.SetSonogramColourScale(false);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(component.PanelSample->width(), fullWidth);
}

TEST(SonogramColourScaleArithmetic, LabelsSitWhereTheLevelPutsThemAndKeepApart)
{
    TSonogramViewSettings decibels;
    decibels.Level = TSonogramLevel::Decibels;
    decibels.FloorDb = -90;
    decibels.GainDb = 0;
    const struct {
        TSonogramViewSettings View;
        double Decibels;
        double Position;
    } cases[] = {
        { decibels, 0, 1.0 },
        { decibels, -90, 0.0 },
        { decibels, -45, 0.5 },
        { TSonogramViewSettings {}, 0, 1.0 },
        { TSonogramViewSettings {}, -80, 0.1 }, // the fourth root of 10^-4
        { TSonogramViewSettings {}, -40, std::sqrt(0.1) },
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ColourScalePosition(c.View, c.Decibels), c.Position, 1e-12) << c.Decibels;
        EXPECT_NEAR(ColourScaleDecibels(c.View, c.Position), c.Decibels, 1e-9) << c.Decibels;
    }
    for (const int height : { 60, 200, 800 }) {
        for (const TSonogramViewSettings& v : { decibels, TSonogramViewSettings {} }) {
            const auto labels = ColourScaleLabels(v, height, 14);
            ASSERT_FALSE(labels.empty()) << height;
            for (std::size_t i = 1; i < labels.size(); ++i) {
                EXPECT_GE((labels[i - 1].Position - labels[i].Position) * height, 14.0) << height;
                EXPECT_LT(labels[i].Decibels, labels[i - 1].Decibels);
                EXPECT_EQ(std::fmod(labels[i].Decibels, 10.0), 0.0);
            }
        }
    }
}

} // namespace
} // namespace sondrel::library
