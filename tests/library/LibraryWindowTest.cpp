// The window object seen from inside: how the host's record reaches the component and display item 0,
// the items a load builds, which channels CloseFile releases, and how events become callbacks.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "AudioTestFiles.h"
#include "Sondrel3DAudio.h"
#include "Sondrel3DClass.h"
#include "SonogramColourMaps.h"
#include "component/SampleFlatScrollBar.h"
#include "component/Sondrel3DPanelControls.h"
#include "component/Sondrel3D.h"

namespace {

using sondrel::audio::test::ScratchDirectory;
using sondrel::library::ViridisTable;

// Builds the baseline record every test starts from, with -1 as true and 0 as false: the component
// test below expects AllowSelect on from AllowSelection -1 and AllowQuickPlay off from 0. The
// three axis and grid fields get the distinct values 1, 2 and 3.
TSondrel3DCreateParameters Parameters()
{
    // Value-initialised first, so every field not set below (CustomControls, the flat scroll bar
    // colours, Handle) starts at zero.
    TSondrel3DCreateParameters p {};
    p.MaximumVertexCount = 500000;
    p.SampleColor = 0x123456;
    p.BackgroundColor = 0x202020;
    p.AllowSelection = -1;
    p.AllowQuickPlay = 0;
    p.AllowWheelZoom = -1;
    p.Animate = 0;
    p.ScrollBarHeight = 20;
    p.SampleScroll = -1;
    p.ShowSelection = 0;
    p.AnimationDuration = 250;
    p.AxisXVisible = 1;
    p.AxisYVisible = 2;
    p.GridVisible = 3;
    p.CursorColor = 0xFFFFFF;
    p.GridColor = 0x404040;
    p.ShowControls = 0;
    p.ControlsColor = 0x00FF00;
    p.ControlsHotColor = 0x00FFFF;
    p.ControlsFontSize = 10;
    p.FlatScrollBar = 0;
    // 96 leaves sizes unscaled: the scale test expects font 10 and spacing 16 at this value.
    p.Scale = 96;
    return p;
}

//! A host window of our own and a window object inside it.
class LibraryWindow : public testing::Test {
protected:
    // Order matters: the host must be shown and have a window id before FParentWindow is set, and
    // the parameters must be copied before IntegrateWindow builds the component inside it. A
    // failed integration ends the setup, so the tests' Component() is never reached without a
    // component.
    void SetUp() override
    {
        // Asks for a native window of its own, whose id becomes the parent of the window object.
        host.setAttribute(Qt::WA_NativeWindow);
        host.resize(640, 400);
        host.show();
        // Lets the show take effect before the host's id is handed over.
        QApplication::processEvents();
        window.FParentWindow = host.winId();
        window.CopyParameters(Parameters(), QString());
        ASSERT_EQ(window.IntegrateWindow(), 0);
    }
    // Dereferences the component IntegrateWindow created; valid only after SetUp succeeded.
    TSondrel3D& Component() { return *window.FSondrel3D; }
    // Display item 0, the one a load builds; Apply's item settings land here, so the tests that
    // read it load a file first.
    TSondrelItem* Item() { return Component().Items()->Find(0); }
    // Writes a float WAV at 44100 Hz into the scratch directory, so each frame takes channels × 4
    // bytes, which the item lengths below are built from. Tests that load several files in one
    // window pass distinct names so each file stays apart.
    std::string WriteWave(int channels, std::int64_t frames, const std::string& name = "wave.wav")
    {
        const std::string path = scratch.file(name);
        EXPECT_TRUE(sondrel::audio::test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, 44100,
                                                         sondrel::audio::test::makeSignal(channels, 44100, frames, 220, 0.5)));
        return path;
    }
    // Copies the record, pushes it to the component, then to display item 0, in that order.
    // Leaving the custom string empty clears any earlier custom controls, as the end of the
    // component test shows.
    void Apply(const TSondrel3DCreateParameters& p, const QString& customControls = QString())
    {
        window.CopyParameters(p, customControls);
        window.SetParameters();
        window.SetParametersForItem();
    }

    // Members are destroyed in reverse order: the window object goes first while its host still
    // exists, and the scratch files are removed last.
    ScratchDirectory scratch;
    QWidget host;
    TSondrel3DWindow window;
};

// Pins the byte layout of the records that cross the C boundary. The first 20 parameter fields are
// 4 bytes apart, CustomControls takes 8 bytes from 80 to 88, and the gap after Scale (104 to 108)
// puts Handle at 112 for a total of 120. The nine callbacks are 8 bytes apart, 72 in all.
TEST(LibraryRecords, FieldsAtTheirOffsets)
{
    const struct {
        const char* field;
        std::size_t offset, expected;
    } fields[] = {
        {"MaximumVertexCount", offsetof(TSondrel3DCreateParameters, MaximumVertexCount), 0},
        {"SampleColor", offsetof(TSondrel3DCreateParameters, SampleColor), 4},
        {"BackgroundColor", offsetof(TSondrel3DCreateParameters, BackgroundColor), 8},
        {"AllowSelection", offsetof(TSondrel3DCreateParameters, AllowSelection), 12},
        {"AllowQuickPlay", offsetof(TSondrel3DCreateParameters, AllowQuickPlay), 16},
        {"AllowWheelZoom", offsetof(TSondrel3DCreateParameters, AllowWheelZoom), 20},
        {"Animate", offsetof(TSondrel3DCreateParameters, Animate), 24},
        {"ScrollBarHeight", offsetof(TSondrel3DCreateParameters, ScrollBarHeight), 28},
        {"SampleScroll", offsetof(TSondrel3DCreateParameters, SampleScroll), 32},
        {"ShowSelection", offsetof(TSondrel3DCreateParameters, ShowSelection), 36},
        {"AnimationDuration", offsetof(TSondrel3DCreateParameters, AnimationDuration), 40},
        {"AxisXVisible", offsetof(TSondrel3DCreateParameters, AxisXVisible), 44},
        {"AxisYVisible", offsetof(TSondrel3DCreateParameters, AxisYVisible), 48},
        {"GridVisible", offsetof(TSondrel3DCreateParameters, GridVisible), 52},
        {"CursorColor", offsetof(TSondrel3DCreateParameters, CursorColor), 56},
        {"GridColor", offsetof(TSondrel3DCreateParameters, GridColor), 60},
        {"ShowControls", offsetof(TSondrel3DCreateParameters, ShowControls), 64},
        {"ControlsColor", offsetof(TSondrel3DCreateParameters, ControlsColor), 68},
        {"ControlsHotColor", offsetof(TSondrel3DCreateParameters, ControlsHotColor), 72},
        {"ControlsFontSize", offsetof(TSondrel3DCreateParameters, ControlsFontSize), 76},
        {"CustomControls", offsetof(TSondrel3DCreateParameters, CustomControls), 80},
        {"FlatScrollBar", offsetof(TSondrel3DCreateParameters, FlatScrollBar), 88},
        {"FlatScrollBarColor", offsetof(TSondrel3DCreateParameters, FlatScrollBarColor), 92},
        {"FlatScrollBarColorBackground", offsetof(TSondrel3DCreateParameters, FlatScrollBarColorBackground), 96},
        {"FlatScrollBarColorHot", offsetof(TSondrel3DCreateParameters, FlatScrollBarColorHot), 100},
        {"Scale", offsetof(TSondrel3DCreateParameters, Scale), 104},
        {"Handle", offsetof(TSondrel3DCreateParameters, Handle), 112},
        {"parameters size", sizeof(TSondrel3DCreateParameters), 120},
        {"Marker.Index", offsetof(TSondrel3DMarker, Index), 0},
        {"Marker.Name", offsetof(TSondrel3DMarker, Name), 8},
        {"Marker.Position", offsetof(TSondrel3DMarker, Position), 16},
        {"Marker.User", offsetof(TSondrel3DMarker, User), 24},
        {"marker size", sizeof(TSondrel3DMarker), 32},
        {"ProgressCallback", offsetof(TSondrel3DCallbacks, ProgressCallback), 0},
        {"SelectionCallback", offsetof(TSondrel3DCallbacks, SelectionCallback), 8},
        {"NeedPlaybackPositionCallback", offsetof(TSondrel3DCallbacks, NeedPlaybackPositionCallback), 16},
        {"PlayCallback", offsetof(TSondrel3DCallbacks, PlayCallback), 24},
        {"PauseCallback", offsetof(TSondrel3DCallbacks, PauseCallback), 32},
        {"NeedPlayStatusCallback", offsetof(TSondrel3DCallbacks, NeedPlayStatusCallback), 40},
        {"MarkerChangeCallback", offsetof(TSondrel3DCallbacks, MarkerChangeCallback), 48},
        {"MouseMoveCallback", offsetof(TSondrel3DCallbacks, MouseMoveCallback), 56},
        {"CustomControlClickCallback", offsetof(TSondrel3DCallbacks, CustomControlClickCallback), 64},
        {"callbacks size", sizeof(TSondrel3DCallbacks), 72},
        {"SonogramView.Level", offsetof(TSondrel3DSonogramView, Level), 8},
        {"SonogramView.MinimumHz", offsetof(TSondrel3DSonogramView, MinimumHz), 16},
        {"SonogramView.GainDb", offsetof(TSondrel3DSonogramView, GainDb), 40},
        {"sonogram view size", sizeof(TSondrel3DSonogramView), 48},
    };
    // EXPECT rather than ASSERT, so one run reports every field that moved, each by its name.
    for (const auto& f : fields)
        EXPECT_EQ(f.offset, f.expected) << f.field;
}

// Font size and control spacing are multiplied by Scale / 96 with halves rounded up: 120 gives 10
// × 1.25 = 12.5, shown as 13, and 16 × 1.25 = 20. A scale of 0 or below keeps the 96 values.
TEST_F(LibraryWindow, ScaleMultipliesFontAndSpacingRoundingHalvesAwayFromZero)
{
    const struct {
        std::int32_t scale, fontSize, scaledFont, spacing;
    } cases[] = {
        {96, 10, 10, 16}, {144, 10, 15, 24}, {120, 10, 13, 20}, // 12.5 rounds up
        {72, 10, 8, 12},                                        // 7.5 rounds up
        {192, 9, 18, 32}, {0, 10, 10, 16}, {-96, 10, 10, 16},   // no scale: unscaled
    };
    // Each case applies a fresh copy of the baseline record to the same window, so no case
    // inherits a size from the one before.
    for (const auto& c : cases) {
        TSondrel3DCreateParameters p = Parameters();
        p.Scale = c.scale;
        p.ControlsFontSize = c.fontSize;
        Apply(p);
        EXPECT_EQ(Component().ControlsFont.Size, c.scaledFont) << "scale " << c.scale;
        EXPECT_EQ(Component().ControlsSpacing.Load(), c.spacing) << "scale " << c.scale;
    }
}

// A load comes first because Apply writes the axis and grid values into item 0, which only exists
// after a load.
TEST_F(LibraryWindow, AxisAndGridValuesOfItemZero)
{
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(WriteWave(1, 4410))), 0);
    using X = TSondrelItemAxisXPosition;
    using Y = TSondrelItemAxisYPosition;
    const struct {
        std::int32_t value;
        bool visible, xGrid, yGrid;
        X x;
        Y y;
    } cases[] = {
        {0, false, false, false, X::sdiapxNone, Y::sdiapyNone},
        {1, true, true, false, X::sdiapxBottom, Y::sdiapyLeft},
        {2, true, false, true, X::sdiapxTop, Y::sdiapyRight},
        {3, true, true, true, X::sdiapxBoth, Y::sdiapyBoth},
        {7, true, false, false, X::sdiapxBoth, Y::sdiapyBoth}, // out of range: held at both
    };
    // Visibility follows any nonzero value, and the positions hold at both above 3. The grid flags
    // follow only 1, 2 and 3 exactly: 7 turns both grids off.
    for (const auto& c : cases) {
        TSondrel3DCreateParameters p = Parameters();
        // All three fields share the case value. The grid and background colours change with it,
        // so a colour left over from the previous case fails: value 2 gives a grid colour of
        // 0x010203 × 3 = 0x030609 and a background of 0x0A0B0E.
        p.AxisXVisible = p.AxisYVisible = p.GridVisible = c.value;
        p.GridColor = 0x010203 * (c.value + 1);
        p.BackgroundColor = 0x0A0B0C + c.value;
        Apply(p);
        const TSondrelItemAxis& axis = *Item()->Axis;
        // Names the case value in any failure from the checks that follow.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(axis.AxisX.Visible.Load(), c.visible);
        EXPECT_EQ(axis.AxisY.Visible.Load(), c.visible);
        EXPECT_EQ(axis.AxisX.Position.Load(), c.x);
        EXPECT_EQ(axis.AxisY.Position.Load(), c.y);
        EXPECT_EQ(axis.AxisX.GridVisible.Load(), c.xGrid);
        EXPECT_EQ(axis.AxisY.GridVisible.Load(), c.yGrid);
        EXPECT_EQ(axis.AxisX.GridColor.Load(), p.GridColor);
        EXPECT_EQ(axis.AxisY.GridColor.Load(), p.GridColor);
        EXPECT_EQ(Item()->BackColor.Load(), p.BackgroundColor);
    }
}

// Sets every flat scroll bar field and a custom control string that mixes CRLF and LF line ends
// and ends with a newline. The expected list has three entries with no empty one.
TEST_F(LibraryWindow, RecordReachesTheComponent)
{
    TSondrel3DCreateParameters p = Parameters();
    p.FlatScrollBar = -1;
    p.FlatScrollBarColor = 0x0000C0;
    p.FlatScrollBarColorBackground = 0x00B000;
    p.FlatScrollBarColorHot = 0xA00000;
    Apply(p, QStringLiteral("Open\r\nSave\nQuit\n"));
    TSondrel3D& c = Component();
    // The cursor flags are expected on although the baseline record sets no field of that name.
    EXPECT_TRUE(c.ShowCursor.Load());
    EXPECT_TRUE(c.SolidCursor.Load());
    EXPECT_TRUE(c.AllowSelect.Load());
    EXPECT_FALSE(c.AllowQuickPlay.Load());
    EXPECT_TRUE(c.AllowWheelZoom.Load());
    EXPECT_FALSE(c.Animate.Load());
    EXPECT_EQ(c.ScrollBarHeight(), 20);
    EXPECT_TRUE(c.SampleScroll.Load());
    EXPECT_FALSE(c.ShowSelection.Load());
    EXPECT_EQ(c.AnimationDuration.Load(), 250);
    EXPECT_EQ(c.BackgroundColor(), 0x202020u);
    EXPECT_EQ(c.ControlsFont.Color, 0x00FF00u);
    EXPECT_EQ(c.ControlsFontHotColor.Load(), 0x00FFFFu);
    EXPECT_EQ(c.ControlsCustom, (QStringList {"Open", "Save", "Quit"}));
    EXPECT_EQ(c.ScrollBarType(), TSondrelScrollBarType::sdsbtFlat);

    // Short names for the three flat bar colours. The table below shows how each style takes them
    // for the cold, hot and down states: the arrow's border, for example, is colour, background
    // and hot, while the track is background in every state.
    const TColor C = 0x0000C0, B = 0x00B000, H = 0xA00000;
    TFatScrollBar* bar = c.FlatScrollBar();
    const struct {
        const char* style;
        TStyleProperty* property;
        TColor border[3], fill[3];
    } styles[] = {
        {"arrow", bar->StyleArrow(), {C, B, H}, {C, B, B}},
        {"arrow button", bar->StyleArrowButton(), {B, B, B}, {B, H, H}},
        {"scroller", bar->StyleScroller(), {B, B, B}, {C, H, H}},
        {"track", bar->StyleTrack(), {B, B, B}, {B, B, B}},
    };
    // Compares the three states as vectors, so a failure prints all of them together with the
    // style's name.
    for (const auto& s : styles) {
        const TStateStyleProperty& border = s.property->Border();
        const TStateStyleProperty& fill = s.property->Fill();
        EXPECT_EQ((std::vector<TColor> {border.ColorCold(), border.ColorHot(), border.ColorDown()}),
                  (std::vector<TColor>(s.border, s.border + 3))) << s.style << " border";
        EXPECT_EQ((std::vector<TColor> {fill.ColorCold(), fill.ColorHot(), fill.ColorDown()}),
                  (std::vector<TColor>(s.fill, s.fill + 3))) << s.style << " fill";
    }
    // Turning the flat bar off with an empty custom string returns to the Windows bar and clears
    // the custom list, in the same Apply.
    p.FlatScrollBar = 0;
    Apply(p);
    EXPECT_EQ(c.ScrollBarType(), TSondrelScrollBarType::sdsbtWindows);
    EXPECT_TRUE(c.ControlsCustom.isEmpty());
}

// Scale 144 gives a factor of 1.5. The record is only copied here, and the loads apply it; the
// maximum vertex count is shared out among the channels, so 1000000 becomes 500000 for 2 channels
// and 200000 for 5.
TEST_F(LibraryWindow, WaveformItemOfAFile)
{
    TSondrel3DCreateParameters p = Parameters();
    p.Scale = 144;
    p.MaximumVertexCount = 1000000;
    window.CopyParameters(p, QString());
    const struct {
        int channels;
        int yFont; //!< before scaling
    } cases[] = {{2, 8}, {5, 6}};
    // Both files load into the same window, so the second load replaces item 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string path = WriteWave(c.channels, 44100, "ch" + std::to_string(c.channels) + ".wav");
        ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
        EXPECT_EQ(Component().MaximumVertexCount.Load(), 1000000 / c.channels);
        TSondrelItem* item = Item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->DisplayType.Load(), TSondrelType::sdtMulti);
        EXPECT_EQ(item->MultiCount.Load(), c.channels);
        EXPECT_EQ(item->Axis->AxisY.RangeType.Load(), TSondrelItemAxisRangeType::sdiartCustom);
        EXPECT_EQ(item->Axis->AxisY.CustomRangeMaximum.Load(), 1.0);
        EXPECT_EQ(item->Axis->AxisY.GridCount.Load(), 4);
        // The Y font shrinks with the channel count (8 for 2, 6 for 5) and is then scaled with
        // integer arithmetic: 6 × 3 / 2 = 9.
        EXPECT_EQ(item->Axis->AxisY.Font.Size, c.yFont * 3 / 2);
        EXPECT_EQ(item->Axis->AxisX.Font.Size, 12);
        // The caption holds the file's name without its directory.
        EXPECT_EQ(item->Caption->Text, QString::fromStdString("ch" + std::to_string(c.channels) + ".wav"));
        // Length is in bytes: 44100 frames × 2 channels × 4 bytes = 352800 for the stereo file.
        EXPECT_EQ(item->Length(), 44100.0 * c.channels * 4);
        ASSERT_EQ(item->GraphItems->Count(), c.channels);
        // Each channel gets its own graph item, named from 1, coloured with SampleColor on top and
        // bottom, and put in a group equal to its index.
        for (int i = 0; i < c.channels; ++i) {
            TSondrelGraphItem* graph = item->GraphItems->Items(i);
            EXPECT_EQ(graph->Name, QStringLiteral("Channel %1").arg(i + 1));
            EXPECT_EQ(graph->Color.Load(), 0x123456u);
            EXPECT_EQ(graph->BottomColor.Load(), 0x123456u);
            EXPECT_EQ(graph->Group.Load(), i);
            EXPECT_EQ(graph->GraphDataType.Load(), TGraphDataType::sdgdtSample);
            EXPECT_EQ(graph->SampleCount.Load(), 44100u);
        }
        EXPECT_TRUE(Component().IsRendering());
        EXPECT_EQ(window.FLoadedFileName, QString::fromStdString(path));
    }
}

// A load builds decimated vertex buffers; the peaks mode swaps them for a peak summary without
// changing the vertex count the transforms read.
TEST_F(LibraryWindow, DetailModeRebuildsTheLoadedDisplay)
{
    const std::string path = WriteWave(2, 44100, "detail.wav");
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    // Taken from the decimated load and compared in every later case, whatever the mode.
    const std::uint32_t decimatedCount = Item()->GraphItems->Items(0)->VertexCountSamples;
    ASSERT_GT(decimatedCount, 0u);
    const struct {
        std::int32_t mode;
        std::int32_t result;
        bool peaks; //!< the graph items hold a peak summary, no vertex buffer
    } cases[] = {
        {SONDREL3D_DETAIL_PEAKS, SONDREL3D_OK, true},
        {7, SONDREL3D_REFUSED, true}, // unchanged
        {-1, SONDREL3D_REFUSED, true},
        {SONDREL3D_DETAIL_DECIMATED, SONDREL3D_OK, false},
    };
    // The cases run in order and build on each other: the two refused modes expect peaks because
    // the first case set them, and the last case returns to the buffers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(window.SetDetailMode(c.mode), c.result);
        EXPECT_EQ(Component().DetailMode.Load(), c.peaks ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated);
        for (int g = 0; g < 2; ++g) {
            TSondrelGraphItem* graph = Item()->GraphItems->Items(g);
            EXPECT_EQ(graph->PeakState != nullptr, c.peaks) << "graph " << g;
            EXPECT_EQ(graph->VertexBufferSamples != nullptr, !c.peaks) << "graph " << g;
            // The transforms read the same vertex count in both modes.
            EXPECT_EQ(graph->VertexCountSamples.Load(), decimatedCount) << "graph " << g;
        }
    }
    // A later load keeps the mode.
    window.SetDetailMode(SONDREL3D_DETAIL_PEAKS);
    // The reload builds its graph items in the peaks mode that is still set.
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    EXPECT_NE(Item()->GraphItems->Items(0)->PeakState, nullptr);
}

// A mono sonogram item has 256 rows on its Y axis, no caption, and a fixed graph colour that
// differs from the record's SampleColor.
TEST_F(LibraryWindow, SonogramItemAndItsTexts)
{
    const std::string path = WriteWave(1, 44100);
    ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0);
    TSondrelItem* item = Item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DisplayType.Load(), TSondrelType::sdtSonogramMono);
    EXPECT_EQ(item->Axis->AxisY.CustomRangeMaximum.Load(), 256.0);
    EXPECT_EQ(item->Axis->AxisY.MarginWidthChars.Load(), 8);
    EXPECT_TRUE(item->Caption->Text.isEmpty());
    EXPECT_FALSE(Component().CaptureMouseOnHover.Load());
    TSondrelGraphItem* graph = item->GraphItems->Items(0);
    EXPECT_EQ(graph->Name, QStringLiteral("Channel 1"));
    EXPECT_EQ(graph->Color.Load(), 0x227722u);
    EXPECT_EQ(graph->D3DVertexType.Load(), 4u);
    EXPECT_EQ(graph->GraphDataType.Load(), TGraphDataType::sdgdtSampleSonogram);
    // Traced in integer arithmetic: 176400 / 2 / 4 = 22050, / 256 = 86, + 1 = 87 columns, × 256 =
    // 22272 cells.
    EXPECT_EQ(graph->SampleCount.Load(), (44100u * 4 / 2 / 4 / 256 + 1) * 256);

    ASSERT_TRUE(Component().OnNeedAxisYText);
    const struct {
        double v;
        const char* text;
    } frequencies[] = {{64, "5513 Hz"}, {128, "11025 Hz"}, {192, "16538 Hz"}, {256, "22050 Hz"}};
    for (const auto& f : frequencies)
        EXPECT_EQ(Component().OnNeedAxisYText(&Component(), item, f.v).toStdString(), f.text);

    // Time texts: one second of mono float audio is 176400 bytes.
    ASSERT_TRUE(Component().OnNeedAxisXText);
    // Positions are given in bytes: 176400 × 1.5 is 1.5 seconds, written as hours, minutes,
    // seconds and hundredths.
    EXPECT_EQ(Component().OnNeedAxisXText(&Component(), item, 176400 * 1.5).toStdString(), "00:00:01.50");
    QString position;
    // The position text comes back through the out parameter, not a return value.
    Component().OnCursorPositionTextNeeded(&Component(), item, graph, 176400 * 61.0, position);
    EXPECT_EQ(position.toStdString(), "Position: 00:01:01.00");
    // The selection is set straight in bytes: a quarter second to two seconds, so the length text
    // is 1.75 seconds.
    item->SelectionStart = 176400 * 0.25;
    item->SelectionEnd = 176400 * 2.0;
    QString start, end, length;
    Component().OnSelectionTextNeeded(&Component(), item, graph, start, end, length);
    EXPECT_EQ(start.toStdString(), "Start: 00:00:00.25");
    EXPECT_EQ(end.toStdString(), "End: 00:00:02.00");
    EXPECT_EQ(length.toStdString(), "Selection: 00:00:01.75");
}

TEST_F(LibraryWindow, SonogramViewIsKeptAndRedrawsTheLoadedSonogram)
{
    // A logarithmic scale in decibels with the Viridis map, kept by the window before any file is
    // shown.
    TSonogramViewSettings view;
    view.Scale = TSonogramFrequencyScale::Logarithmic;
    view.ColourMap = TSonogramColourMap::Viridis;
    view.Level = TSonogramLevel::Decibels;
    // Kept before any load, and used by the next sonogram load.
    ASSERT_EQ(window.SetSonogramView(view), SONDREL3D_OK);
    const std::string path = WriteWave(1, 44100);
    ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0);
    TSondrelGraphItem* graph = Item()->GraphItems->Items(0);
    EXPECT_EQ(graph->SonogramView, view);
    // From the second bin of the 512-frame window: 44100 / 512 x 256^(1/2).
    EXPECT_EQ(Component().OnNeedAxisYText(&Component(), Item(), 128).toStdString(), "1378 Hz");
    // The cells are 32-bit colours, 256 per column, so this index is column 10's row 255.
    const auto* cells = static_cast<const std::uint32_t*>(graph->Samples);
    // A 220 Hz sweep: the top row lies far below the -80 dB floor, the map's first colour.
    EXPECT_EQ(cells[10 * 256 + 255], ViridisTable[0]);
    // A range the loaded file cannot show is refused and changes nothing.
    TSonogramViewSettings high = view;
    // 30000 Hz lies above the 22050 Hz top of a 44100 Hz file.
    high.MinimumHz = 30000;
    EXPECT_EQ(window.SetSonogramView(high), SONDREL3D_REFUSED);
    EXPECT_EQ(window.FSonogramView, view);
    EXPECT_EQ(graph->SonogramView, view);
    // Back to the classic view: the classic captions.
    ASSERT_EQ(window.SetSonogramView(TSonogramViewSettings {}), SONDREL3D_OK);
    EXPECT_EQ(Component().OnNeedAxisYText(&Component(), Item(), 128).toStdString(), "11025 Hz");
}

namespace progress {
// Each percent reported, in the order received, for the tests to compare.
std::vector<int> percents;
// Returns 1 after every report.
extern "C" int32_t OnProgress(TSondrel3DHandle, int32_t percent)
{
    percents.push_back(percent);
    return 1;
}
} // namespace progress

// Window settings are checked, kept in the window object, applied to the next sonogram load, and
// applied to a shown sonogram by reading the file again.
TEST_F(LibraryWindow, SonogramWindowIsKeptAndReadsTheShownFileAgainWithProgress)
{
    // Refused with nothing changed: sizes that are no power of two or out of range, steps out of range.
    const TSonogramWindowSettings classic;
    // 300 is no power of two, 128 and 32768 lie outside the allowed sizes, 100 is an out-of-range
    // step for 1024, and 9 names no window function. Each one must leave the stored settings at
    // their default.
    for (const TSonogramWindowSettings bad : {TSonogramWindowSettings {300}, TSonogramWindowSettings {128},
                                              TSonogramWindowSettings {32768}, TSonogramWindowSettings {1024, 100},
                                              TSonogramWindowSettings {1024, 0, TSonogramWindowFunction(9)}}) {
        EXPECT_EQ(window.SetSonogramWindow(bad), SONDREL3D_REFUSED) << bad.WindowFrames << "/" << bad.StepFrames;
        EXPECT_EQ(window.FSonogramWindow, classic);
    }
    // Kept before any load, and used by the next sonogram load.
    const TSonogramWindowSettings first {2048};
    ASSERT_EQ(window.SetSonogramWindow(first), SONDREL3D_OK);
    const std::int64_t frames = 44100 * 3;
    const std::string path = WriteWave(2, frames);
    ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0);
    auto spectra = Item()->GraphItems->Items(0)->SonogramSpectra;
    ASSERT_NE(spectra, nullptr);
    EXPECT_EQ(spectra->Bins, 1024u);
    // With no step given, columns are one window apart: 132300 / 2048 = 64, + 1 = 65. Each column
    // has half the window's frames as bins, 1024.
    EXPECT_EQ(spectra->Columns, std::uint64_t(frames / 2048 + 1));

    // A change reads the file again, reporting its progress.
    std::int64_t now = 0;
    // The clock moves 300 ms at every reading, so every check is past the interval and reports.
    window.ProgressClockMs = [&] { return now += 300; };
    window.FProgressCallback = progress::OnProgress;
    progress::percents.clear();
    // A 4096 window with a 1024 step: 2048 bins and 132300 / 1024 = 129, + 1 = 130 columns, each
    // shown in 256 rows.
    const TSonogramWindowSettings second {4096, 1024, TSonogramWindowFunction::Hamming};
    ASSERT_EQ(window.SetSonogramWindow(second), 0);
    EXPECT_GE(progress::percents.size(), 3u);
    // The percents of one read never go down.
    EXPECT_TRUE(std::is_sorted(progress::percents.begin(), progress::percents.end()));
    TSondrelGraphItem* graph = Item()->GraphItems->Items(0);
    EXPECT_EQ(graph->SonogramWindow, second);
    spectra = graph->SonogramSpectra;
    ASSERT_NE(spectra, nullptr);
    EXPECT_EQ(spectra->Bins, 2048u);
    EXPECT_EQ(spectra->WindowFrames, 4096u);
    EXPECT_EQ(spectra->Columns, std::uint64_t(frames / 1024 + 1));
    EXPECT_EQ(graph->SampleCount, spectra->Columns * 256);

    // The same settings again read nothing; back to the classic window reads the classic sonogram.
    progress::percents.clear();
    // Equal settings are recognised before any reading, so no report arrives.
    ASSERT_EQ(window.SetSonogramWindow(second), 0);
    EXPECT_TRUE(progress::percents.empty());
    // A step given as the window size is the default step: kept, nothing read.
    ASSERT_EQ(window.SetSonogramWindow({4096, 4096, TSonogramWindowFunction::Hamming}), 0);
    const std::size_t reports = progress::percents.size();
    EXPECT_GT(reports, 0u) << "the step changed from 1024: read again";
    // A zero step means the same step as 4096, so nothing is read, yet the stored settings take
    // the zero as given.
    ASSERT_EQ(window.SetSonogramWindow({4096, 0, TSonogramWindowFunction::Hamming}), 0);
    EXPECT_EQ(progress::percents.size(), reports) << "the same step: nothing read";
    EXPECT_EQ(window.FSonogramWindow.StepFrames, 0u);
    progress::percents.clear();
    // The classic window reads the file again and returns to 256 bins.
    ASSERT_EQ(window.SetSonogramWindow(classic), 0);
    EXPECT_FALSE(progress::percents.empty());
    EXPECT_EQ(Item()->GraphItems->Items(0)->SonogramSpectra->Bins, 256u);
    // Detaches the test's callback so no report reaches it from here on.
    window.FProgressCallback = nullptr;
}

// A file load opens a BASS channel that the library owns and frees; a channel handed in by the
// host is only borrowed.
TEST_F(LibraryWindow, CloseFileReleasesOnlyTheLibrarysChannel)
{
    const std::string path = WriteWave(2, 4410);
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    const std::uint32_t fileChannel = window.FLoadedChannel;
    // All bits set is what BASS_ChannelGetLength returns on error, so a different value proves the
    // channel is live.
    ASSERT_NE(BASS_ChannelGetLength(fileChannel, BASS_POS_BYTE), ~QWORD {0});
    window.CloseFile();
    EXPECT_EQ(BASS_ChannelGetLength(fileChannel, BASS_POS_BYTE), ~QWORD {0}) << "the file channel is released";
    // CloseFile frees the channel but keeps its number in FLoadedChannel.
    EXPECT_EQ(window.FLoadedChannel.load(), fileChannel) << "the last channel is remembered";
    EXPECT_TRUE(window.FLoadedFileName.isEmpty());
    EXPECT_EQ(Component().Items()->Count(), 0);
    EXPECT_FALSE(Component().IsRendering());
    EXPECT_FALSE(Component().OnSelection);

    // The host opens its own stream on the same file and hands it to the window.
    const DWORD hostChannel = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0x00220100u);
    ASSERT_NE(hostChannel, 0u);
    // 1000 is the frame count the item is built from, so its length is 1000 × 2 channels × 4 bytes
    // = 8000.
    ASSERT_EQ(window.LoadBASSChannelWaveform(hostChannel, 100, 1000), 0);
    EXPECT_TRUE(window.FDontFreeBASSChannel);
    EXPECT_EQ(Item()->GraphItems->Items(0)->SampleCount.Load(), 1000u) << "exactly Samples frames";
    EXPECT_EQ(Item()->Length(), 1000.0 * 2 * 4);
    window.CloseFile();
    // CloseFile clears the borrowed flag without freeing the host's channel, which the test frees
    // itself.
    EXPECT_FALSE(window.FDontFreeBASSChannel);
    EXPECT_NE(BASS_ChannelGetLength(hostChannel, BASS_POS_BYTE), ~QWORD {0}) << "the host's channel stays open";
    BASS_StreamFree(hostChannel);

    // A failed load leaves the display closed with no channel.
    EXPECT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path + ".none")), 2);
    EXPECT_EQ(window.FLoadedChannel.load(), 0u);
    EXPECT_EQ(window.LoadBASSChannelSonogram(0, 0, 10), 2);
}

namespace markers {
// The answer written back into the allow flag: -1 lets the change happen, 0 stops it.
TSondrel3DBool answer = -1;
std::vector<std::pair<int, TSondrel3DBool>> calls; //!< change type and the flag as received
// Records the change type and the flag as received before overwriting the flag with the answer.
extern "C" int32_t OnMarkerChange(TSondrel3DHandle, int32_t type, TSondrel3DMarker*, TSondrel3DBool* allow)
{
    calls.emplace_back(type, *allow);
    *allow = answer;
    return 0;
}
} // namespace markers

// A marker is added while the answer is -1, so the first delete has something to refuse.
TEST_F(LibraryWindow, MarkerCallbackDecidesOnDeletion)
{
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(WriteWave(1, 4410))), 0);
    window.FMarkerChangeCallback = markers::OnMarkerChange;
    TSondrelMarkers& list = *Item()->Markers;
    markers::answer = -1;
    ASSERT_NE(list.Add(), nullptr);
    const struct {
        TSondrel3DBool answer;
        bool deleted;
    } cases[] = {{0, false}, {-1, true}};
    // The refusal comes first and leaves the marker in place, so the second case deletes the same
    // marker.
    for (const auto& c : cases) {
        markers::answer = c.answer;
        markers::calls.clear();
        EXPECT_EQ(list.Delete(0), c.deleted);
        ASSERT_EQ(markers::calls.size(), 1u);
        // One call per Delete, of type 1, with the flag offered as -1 before the host answers.
        EXPECT_EQ(markers::calls[0], std::make_pair(1, -1)) << "a delete, offered as allowed";
        EXPECT_EQ(list.Count(), c.deleted ? 0 : 1);
    }
}

namespace moves {
int count = 0;
// Counts each forwarded mouse move.
extern "C" void OnMouseMove(TSondrel3DHandle, int32_t, int32_t, double, int32_t) { ++count; }
} // namespace moves

// The mouse move handler is attached while a file loads, so a callback set afterwards waits for
// the next load.
TEST_F(LibraryWindow, MouseMovesAreForwardedOnlyWhenSetAtTheLoad)
{
    const std::string path = WriteWave(1, 4410);
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    window.FMouseMoveCallback = moves::OnMouseMove;
    EXPECT_FALSE(Component().OnMouseMove) << "set after the load: not attached";
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(path)), 0);
    ASSERT_TRUE(Component().OnMouseMove);
    moves::count = 0;
    // A direct call to the component's handler reaches the host's callback exactly once.
    Component().OnMouseMove(&Component(), 10, 10);
    EXPECT_EQ(moves::count, 1);
}

// 4096 mono frames are read in 8 blocks; percents are 100 × block / 8 truncated, so 12.5 is
// reported as 12. A report is due only once the clock has moved at least 250 ms since the last
// one.
TEST_F(LibraryWindow, ProgressFollowsTheClockOfTheInterval)
{
    const std::string path = WriteWave(1, 512 * 8);
    window.FProgressCallback = progress::OnProgress;
    const struct {
        std::int64_t step; //!< milliseconds the clock moves per reading
        std::vector<int> percents;
    } cases[] = {
        {0, {}},                                      // never more than 250 ms: no report
        {300, {12, 25, 37, 50, 62, 75, 87, 100}},     // every block
        {130, {25, 50, 75, 100}},                     // every second block (260 ms)
    };
    // Each case reloads the file with a clock that starts again at 0, and the 0 step never reaches
    // the interval, so not even 100 is reported.
    for (const auto& c : cases) {
        std::int64_t now = 0;
        window.ProgressClockMs = [&] { return now += c.step; };
        progress::percents.clear();
        ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0);
        EXPECT_EQ(progress::percents, c.percents) << "step " << c.step;
    }
}

namespace resizing {
// State shared between the test and the resizing progress callback.
QWidget* host = nullptr;
TSondrel3D* display = nullptr;
int reports = 0, resizesSeen = 0, buildsDuringTheLoad = 0, builds = 0;
//! The host resizes its window in the progress report and lets the events in, as a GUI host does.
extern "C" int32_t OnProgressResizing(TSondrel3DHandle, int32_t)
{
    // Keeps the number of builds at each report, so a build made while the columns are still read
    // shows up.
    buildsDuringTheLoad = builds;
    // Only every 50th report resizes: the first call, the 51st, the 101st and so on.
    if (reports++ % 50 != 0)
        return 1;
    // The width alternates: reports / 50 is 0 after the first call, giving 640, then 1 giving 600,
    // then 2 giving 640.
    const int width = reports / 50 % 2 == 0 ? 640 : 600;
    host->resize(width, 400);
    // The host window's ConfigureNotify reaches the display through the event loop.
    for (int round = 0; round < 400 && display->width() != width; ++round) {
        QApplication::processEvents();
        if (display->width() != width)
            QTest::qWait(5);
    }
    resizesSeen += display->width() == width;
    // Read again after the events ran, since a resize handled above could have started a build.
    buildsDuringTheLoad = builds;
    return 1;
}
} // namespace resizing

// The first load gives the display a device; the second load is the one resized while it reads.
TEST_F(LibraryWindow, AHostResizingInTheProgressReportGetsTheSonogramBuiltAfterTheReading)
{
    // The geometry of the cells must not be built while the column workers write them: a resize
    // that arrives during the reading re-creates the device, and the load's end builds the geometry.
    const std::string path = WriteWave(1, 400'000);
    ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0); // the display had a device before
    resizing::host = &host;
    resizing::display = &Component();
    resizing::reports = resizing::resizesSeen = resizing::builds = resizing::buildsDuringTheLoad = 0;
    // Counts each time the component asks for the sonogram's geometry.
    Component().OnNeedSamples = [](QObject*, TSondrelItem*, TSondrelGraphItem*) { ++resizing::builds; };
    std::int64_t now = 0;
    // Every column's report is due, so the callback runs once per column.
    window.ProgressClockMs = [&] { return now += 300; }; // every column's report is due
    window.FProgressCallback = resizing::OnProgressResizing;
    ASSERT_EQ(window.LoadAudioFileSonogram(QString::fromStdString(path)), 0);
    window.FProgressCallback = nullptr;
    EXPECT_GT(resizing::resizesSeen, 1) << "no resize reached the display during the reading";
    EXPECT_EQ(resizing::buildsDuringTheLoad, 0) << "geometry built from cells being written";
    // Lets the load's deferred build run before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(resizing::builds, 1) << "built once, at the end of the load";
    EXPECT_GT(Item()->GraphItems->Items(0)->VertexCountSamples.Load(), 0u);
    // Detaches the counter from the component.
    Component().OnNeedSamples = nullptr;
}

} // namespace

namespace freeing {
// State shared between the freeing test and its two callbacks.
TSondrel3DHandle display = nullptr;
int progressCalls = 0, callsAfterFree = 0;
bool freed = false;
std::vector<std::pair<const char*, std::int32_t>> insideResults;
// On the first report, tries each call that would replace the display, each expected to give -1,
// then frees the display. Any call after the free is counted instead of acted on.
extern "C" int32_t FreeingProgress(TSondrel3DHandle h, int32_t)
{
    if (freed) {
        ++callsAfterFree;
        return 0;
    }
    ++progressCalls;
    if (progressCalls == 1) {
        // Calls that would replace the display first: all refused; then the free, which is accepted.
        insideResults = {
            {"close", Sondrel3D_CloseFile(h)},
            {"re-initialisation", Sondrel3D_ReInitialize(h)},
            {"re-alignment", Sondrel3D_ReAlignIntegratedWindow(h)},
            {"detail mode", Sondrel3D_SetDetailMode(h, SONDREL3D_DETAIL_PEAKS)},
        };
        freed = Sondrel3D_Free(h) == SONDREL3D_OK;
    }
    return 0;
}
// Counts play-status requests that arrive after the free.
extern "C" int32_t FreeingPlayStatus(TSondrel3DHandle)
{
    if (freed)
        ++callsAfterFree;
    return SONDREL3D_STOPPED;
}
} // namespace freeing

// Goes through the exported C functions: Create writes the id of its view widget into the record's
// Handle, and that widget must outlive the load that was freed under it.
TEST_F(LibraryWindow, AFreeFromTheProgressCallbackEndsTheLoadAndReleasesTheDisplayAfterIt)
{
    const std::string path = WriteWave(2, 512 * 600); // several blocks: several progress reports
    TSondrel3DCreateParameters p = Parameters();
    TSondrel3DHandle display = Sondrel3D_Create(host.winId(), &p);
    ASSERT_NE(display, nullptr);
    const WId view = static_cast<WId>(p.Handle);
    ASSERT_NE(QWidget::find(view), nullptr);
    // The clock owns its counter through an init-capture, so nothing in this test's frame is
    // referenced.
    reinterpret_cast<TSondrel3DWindow*>(display)->ProgressClockMs = [now = std::int64_t {0}]() mutable { return now += 300; };
    TSondrel3DCallbacks callbacks {};
    callbacks.ProgressCallback = freeing::FreeingProgress;
    callbacks.NeedPlayStatusCallback = freeing::FreeingPlayStatus;
    ASSERT_EQ(Sondrel3D_SetCallbacks(display, &callbacks), 0);
    freeing::freed = false;
    freeing::progressCalls = freeing::callsAfterFree = 0;
    // The name is handed over as UTF-16 code units ending in a zero.
    const std::u16string name = QString::fromStdString(path).toStdU16String();
    EXPECT_EQ(Sondrel3D_LoadAudioFileSonogram(display, reinterpret_cast<const TSondrel3DChar*>(name.c_str())), 2)
        << "a load whose display went shows nothing";
    EXPECT_TRUE(freeing::freed);
    for (const auto& [what, result] : freeing::insideResults)
        EXPECT_EQ(result, -1) << what << " accepted inside the progress callback";
    EXPECT_EQ(freeing::callsAfterFree, 0) << "callbacks after the free";
    // Right after the load returns the view still exists; the release waits for the event
    // processing below.
    EXPECT_NE(QWidget::find(view), nullptr) << "released while the load still ran";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Sondrel3D_ProcessEvents(), 0);
    EXPECT_EQ(QWidget::find(view), nullptr) << "not released once the load returned";
    EXPECT_EQ(freeing::callsAfterFree, 0);
}

// Needs an address space too small to hold a second copy of the name, so the loads run in a forked
// child whose exit code reports the outcome.
TEST(LibraryExports, ANameTooLongToCopyRefusesTheLoadInsteadOfThrowing)
{
    // The name is copied before the handle is looked at; a child process with a small address space
    // cannot hold the copy.
    const std::size_t units = std::size_t {48} << 20;
    // 48 Mi units plus a closing zero, allocated before the fork, so they count in the child's
    // VmSize.
    std::vector<TSondrel3DChar> name(units + 1, 'a');
    name[units] = 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t used = 0;
        // VmSize in /proc/self/status is given in kB.
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmSize: %zu kB", &used) == 1)
                    break;
            std::fclose(status);
        }
        // kB are turned into bytes and 16 MiB are added, less than one more copy of the name; soft
        // and hard limits are equal.
        const rlimit limit {(used << 10) + (std::size_t {16} << 20), (used << 10) + (std::size_t {16} << 20)};
        if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(5);
        int code = 0;
        try {
            // A null handle: the refusal must come from the copy of the name.
            const std::int32_t waveform = Sondrel3D_LoadAudioFileWaveform(nullptr, name.data());
            const std::int32_t sonogram = Sondrel3D_LoadAudioFileSonogram(nullptr, name.data());
            code = waveform == SONDREL3D_REFUSED && sonogram == SONDREL3D_REFUSED ? 0 : 4;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    // The parent waits for the child and checks that it exited rather than died by a signal.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 5) << "the address space could not be limited";
    EXPECT_NE(WEXITSTATUS(status), 3) << "an exception crossed the C boundary";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace frames {
// Atomic, so the callbacks' increments and the test's reads do not race whatever thread calls
// them.
std::atomic<int> asked {0};
extern "C" int32_t FramePlayStatus(TSondrel3DHandle)
{
    ++asked;
    return SONDREL3D_PLAYING;
}
extern "C" double FramePlaybackPosition(TSondrel3DHandle)
{
    ++asked;
    return 0.0;
}
} // namespace frames

TEST_F(LibraryWindow, ReInitializationsWhileFramesAreDrawn)
{
    // The frames call the play-status, playback-position and selection-text handlers that every
    // re-initialisation replaces (the race ThreadSanitizer watches for), and keep drawing afterwards.
    TSondrel3DCreateParameters p = Parameters();
    p.SampleScroll = -1;
    p.ShowControls = -1;
    p.ShowSelection = -1;
    TSondrel3DHandle display = Sondrel3D_Create(host.winId(), &p);
    ASSERT_NE(display, nullptr);
    TSondrel3DCallbacks callbacks {};
    callbacks.NeedPlayStatusCallback = frames::FramePlayStatus;
    callbacks.NeedPlaybackPositionCallback = frames::FramePlaybackPosition;
    ASSERT_EQ(Sondrel3D_SetCallbacks(display, &callbacks), 0);
    const std::u16string name = QString::fromStdString(WriteWave(2, 44100)).toStdU16String();
    ASSERT_EQ(Sondrel3D_LoadAudioFileWaveform(display, reinterpret_cast<const TSondrel3DChar*>(name.c_str())), 0);
    // Pumps events in 5 ms waits, up to 500 rounds, until five more handler calls have arrived,
    // and reports whether they did.
    const auto waitForFrames = [] {
        const int before = frames::asked;
        for (int i = 0; i < 500 && frames::asked < before + 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
        return frames::asked >= before + 5;
    };
    ASSERT_TRUE(waitForFrames()) << "no frame asked the host";
    // Twenty re-initialisations, each after new parameters with GridVisible cycling through 0 to
    // 3, with events pumped between them so frames keep drawing.
    for (int i = 0; i < 20; ++i) {
        p.GridVisible = i % 4;
        ASSERT_EQ(Sondrel3D_SetParameters(display, &p), 0);
        ASSERT_EQ(Sondrel3D_ReInitialize(display), 0);
        QApplication::processEvents();
    }
    EXPECT_TRUE(waitForFrames()) << "no frame after the re-initialisations";
    // Frees the display created here, which the fixture does not own.
    EXPECT_EQ(Sondrel3D_Free(display), 0);
}

namespace custom {
std::vector<int> clicked;
// Keeps each clicked control's index in click order.
extern "C" void OnCustomControlClick(TSondrel3DHandle, int32_t index) { clicked.push_back(index); }
} // namespace custom

TEST_F(LibraryWindow, ClicksOnTheHostsOwnControlsReachItsCallback)
{
    TSondrel3DCreateParameters p = Parameters();
    p.ShowControls = -1;
    // Two custom controls and the click callback are given before the load, which builds the panel
    // with them.
    window.CopyParameters(p, QStringLiteral("Export\nPrint"));
    window.CustomControlClickCallback = custom::OnCustomControlClick;
    ASSERT_EQ(window.LoadAudioFileWaveform(QString::fromStdString(WriteWave(1, 4410))), 0);
    // Lets the panel and its labels be built and laid out.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    ASSERT_NE(Component().PanelControls, nullptr);
    const auto labels = Component().PanelControls->LabelsCustom;
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Export"));
    custom::clicked.clear();
    // The labels are clicked in reverse order, 2 pixels inside each; the callback receives each
    // label's position in the list, so the expected order is 1 then 0.
    QTest::mouseClick(labels[1], Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(labels[0], Qt::LeftButton, {}, QPoint(2, 2));
    QApplication::processEvents();
    EXPECT_EQ(custom::clicked, (std::vector<int> {1, 0}));
}
