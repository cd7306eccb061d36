// The overview strip in a real window: where it sits, what it shows, and how a
// click, a drag and the wheel over it move the view; its box follows zooms,
// scrolls, animations and playback, and it draws without asking for frames.
#include <gtest/gtest.h>

#include "component/SondrelPanel.h"
#include "overview/OverviewFixture.h"

namespace {

// Sums the absolute red, green and blue differences, ignoring alpha, and accepts the pixel when
// the total is within the tolerance; for example (100, 200, 50) against (110, 190, 50) gives 10 +
// 10 + 0 = 20, which passes the default of 30.
bool Near(QRgb pixel, QColor colour, int tolerance = 30)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
               + std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

TEST(OverviewStrip, SitsBelowOrAboveTheViewAndTakesItsRoom)
{
    OverviewFixture f;
    const QRect view(f.component->PanelSample->mapTo(f.component, QPoint(0, 0)), f.component->PanelSample->size());
    // The strip's geometry is in the component's coordinates, the same frame as the view rectangle
    // mapped above.
    const QRect strip = f.Strip()->geometry();
    EXPECT_EQ(strip.height(), 40);
    EXPECT_EQ(strip.width(), f.component->width());
    EXPECT_GT(strip.top(), view.bottom()) << "below the view";
    const int viewHeight = view.height();

    // Moving the strip above the view, and hiding it later, change the layout only after pending
    // events are processed.
    f.component->SetOverviewPosition(TOverviewPosition::Top);
    QApplication::processEvents();
    const QRect above(f.component->PanelSample->mapTo(f.component, QPoint(0, 0)), f.component->PanelSample->size());
    EXPECT_LT(f.Strip()->geometry().bottom(), above.top()) << "above the view";
    // Moving the strip must not change the view's height; only its place changes.
    EXPECT_EQ(above.height(), viewHeight);

    f.component->SetShowOverview(false);
    QApplication::processEvents();
    EXPECT_FALSE(f.Strip()->isVisible());
    // The hidden strip's 40 pixels go back to the view.
    EXPECT_EQ(f.component->PanelSample->height(), viewHeight + 40) << "the view takes the room back";
}

TEST(OverviewStrip, ClickCentresTheViewThere)
{
    // The item is 1000 long, so zoom 4 shows 250 of it; a click at 0.02 asks for a centre of 20,
    // which would start the window at -105, so the window is clamped to 0..250 and its centre is
    // 125, and 0.99 likewise gives 750..1000 and a centre of 875.
    struct { double zoom, fraction, centre; } const cases[] = {
        { 4, 0.75, 750 }, { 4, 0.5, 500 }, { 8, 0.3, 300 }, { 2, 0.6, 600 },
        { 4, 0.02, 125 }, // kept within the item: the window starts at 0
        { 4, 0.99, 875 }, // and ends at its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " at " + std::to_string(c.fraction));
        OverviewFixture f;
        f.ZoomTo(c.zoom);
        // The strip spans the whole item, so a fraction of its width stands for that fraction of
        // the 1000-long item.
        const double x = c.fraction * f.StripWidth();
        f.Press(f.Strip(), x, 20);
        f.Release(f.Strip(), x, 20);
        // The tolerance is f.Pixel(), because the click lands on a whole column.
        EXPECT_NEAR(f.Centre(), c.centre, f.Pixel());
        EXPECT_NEAR(f.component->VisibleLength(), 1000 / c.zoom, 1e-9) << "the zoom stays";
    }
}

TEST(OverviewStrip, DragMovesTheWindowByTheDraggedFraction)
{
    struct { double startFraction, dragged; } const cases[] = { { 0.25, 0.2 }, { 0.5, -0.15 }, { 0.1, 0.05 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startFraction);
        OverviewFixture f;
        // Zoom 5 gives a 200-long window; every case's start plus its drag stays inside 0..800, so
        // no case is clamped.
        f.ZoomTo(5);
        f.component->MoveVisibleWindowStart(c.startFraction * 1000);
        const double before = f.Start();
        // From the middle of the box, in steps, as a hand drags.
        (void)f.Picture();
        // The drag starts in the middle of the painted box so that the press is inside it.
        const double from = (f.Strip()->BoxLeft() + f.Strip()->BoxRight()) / 2;
        const double to = from + c.dragged * f.StripWidth();
        f.Press(f.Strip(), from, 20);
        EXPECT_NEAR(f.Start(), before, 1e-9) << "a press inside the box does not move the window";
        for (int step = 1; step <= 4; ++step)
            f.Move(f.Strip(), from + (to - from) * step / 4, 20, Qt::LeftButton);
        f.Release(f.Strip(), to, 20);
        // The expected move uses the rounded positions, because the mouse events carry whole
        // pixels; for example 100 pixels on a 500-wide strip move the window by 200.
        const double moved = (std::lround(to) - std::lround(from)) / double(f.StripWidth()) * 1000;
        EXPECT_NEAR(f.Start() - before, moved, f.Pixel());
    }
}

TEST(OverviewStrip, WheelOverItZoomsTheViewAroundItsCentre)
{
    OverviewFixture f;
    f.ZoomTo(4);
    f.component->MoveVisibleWindowStart(400);
    // At zoom 4 the window is 400..650, so its centre is 525, and the zoom must keep that centre.
    const double centre = f.Centre();
    f.Wheel(f.Strip(), 30, 120);
    // One notch up takes zoom 4 to 5, and one notch down from 5 gives 3.75.
    EXPECT_DOUBLE_EQ(f.item->Zoom, 5.0);
    EXPECT_NEAR(f.Centre(), centre, f.Pixel());
    f.Wheel(f.Strip(), 30, -120);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 3.75);
}

//! The box as painted: the columns where the strip is lighter than the picture beneath it.
std::pair<int, int> PaintedBox(OverviewFixture& f)
{
    const QImage picture = f.Picture();
    // The strip's own picture has no box, so any column whose blue rises by more than 20 over it
    // on row 1 belongs to the box; when there is no such column, both ends stay -1.
    const QImage beneath = f.Strip()->Picture();
    int left = -1, right = -1;
    for (int x = 0; x < picture.width(); ++x)
        if (qBlue(picture.pixel(x, 1)) > qBlue(beneath.pixel(x, 1)) + 20) {
            if (left < 0)
                left = x;
            right = x;
        }
    return { left, right };
}

void ExpectBoxOnTheWindow(OverviewFixture& f)
{
    // right is the last lit column, inclusive, so right + 1 is compared with the window's end; at
    // a strip width of 400 and a window of 0..250 the box should run from column 0 to column 99.
    const auto [left, right] = PaintedBox(f);
    const double width = f.StripWidth();
    // The tolerance of 1.01 allows one column of rounding at each edge.
    EXPECT_NEAR(left, f.Start() / 1000 * width, 1.01);
    EXPECT_NEAR(right + 1, f.End() / 1000 * width, 1.01);
}

TEST(OverviewStrip, BoxMatchesTheVisibleRange)
{
    OverviewFixture f;
    SCOPED_TRACE("whole");
    ExpectBoxOnTheWindow(f);
    {
        SCOPED_TRACE("zoomed");
        f.ZoomTo(4);
        ExpectBoxOnTheWindow(f);
    }
    {
        SCOPED_TRACE("scrolled");
        f.component->SetScrollBarPosition(f.component->GetScrollBarMax() / 2);
        ExpectBoxOnTheWindow(f);
    }
    {
        SCOPED_TRACE("wheel over the view");
        // The pointer is moved over the view first, so that the wheel event that follows has a
        // position there.
        f.Move(f.component->PanelSample, 100, 50);
        f.Wheel(f.component->PanelSample, 100, 120);
        ExpectBoxOnTheWindow(f);
    }
    {
        SCOPED_TRACE("after an animated zoom to the selection");
        f.component->Animate = true;
        f.item->SelectionStart = 610;
        f.item->SelectionEnd = 690;
        f.component->Zoom();
        // The fixture's pauses record a wait, so a non-empty list shows that the zoom ran as an
        // animation rather than in one step.
        EXPECT_FALSE(f.pauses.empty()) << "the zoom was animated";
        EXPECT_NEAR(f.Start(), 610, 1);
        ExpectBoxOnTheWindow(f);
    }
}

TEST(OverviewStrip, ShowsTheWaveformOfTheWholeRecording)
{
    OverviewFixture f;
    f.ZoomTo(10); // the box covers the first tenth only
    const QImage picture = f.Picture();
    const QColor wave = ToQColor(OverviewFixture::waveColour);
    const QColor back = ToQColor(OverviewFixture::background);
    const int w = picture.width(), h = picture.height();
    int silentColumns = 0, loudColumns = 0;
    // Starting at w/10 + 2 skips the box and its edge, so only the bare waveform picture is
    // tested.
    for (int x = w / 10 + 2; x < w; ++x) {
        int waveRows = 0, backRows = 0;
        for (int y = 0; y < h; ++y) {
            waveRows += Near(picture.pixel(x, y), wave) ? 1 : 0;
            backRows += Near(picture.pixel(x, y), back) ? 1 : 0;
        }
        EXPECT_EQ(waveRows + backRows, h) << "column " << x << ": the waveform's colour on the background only";
        // The three columns around w/2, where the signal changes from silence to loud, are left
        // out of both counts.
        if (x < w / 2 - 1) {
            // A silent column is one row of the waveform colour, at mid-height.
            silentColumns += waveRows == 1 && Near(picture.pixel(x, h / 2), wave, 60) ? 1 : 0;
        } else if (x > w / 2 + 1) {
            // ±0.8 of an amplitude of 0.8: the whole height.
            loudColumns += waveRows >= h - 1 ? 1 : 0;
        }
    }
    // Every silent-half column from w/10 + 2 to w/2 - 2 must pass, and every loud-half column from
    // w/2 + 2 to w - 1.
    EXPECT_EQ(silentColumns, w / 2 - 1 - (w / 10 + 2));
    EXPECT_EQ(loudColumns, w - (w / 2 + 2));
}

TEST(OverviewStrip, ShowsTheSonogramOfASonogramItem)
{
    OverviewFixture f;
    // 100 columns of 256 rows: row 64 red in the first half, row 192 blue in the second.
    f.item->DisplayType = TSondrelType::sdtSonogramMono;
    f.graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    // The cells are read as 32-bit colours, one per row, in columns of 256.
    f.graph->D3DVertexType = 4;
    f.graph->SonogramRowCount = 256;
    f.graph->SetSamplesLength(100);
    auto* cells = static_cast<std::uint32_t*>(f.graph->Samples);
    for (int c = 0; c < 100; ++c)
        for (int r = 0; r < 256; ++r)
            cells[c * 256 + r] = r == 64 && c < 50 ? 0xFF0000u : r == 192 && c >= 50 ? 0x0000FFu : 0x000000u;
    f.ZoomTo(1);
    // A strip 256 high gives one pixel row per sonogram row, so row r is drawn at y = 255 - r,
    // with row 0 at the bottom.
    f.component->SetOverviewHeight(256);
    QApplication::processEvents();
    const QImage picture = f.Strip()->Picture(); // without the box
    ASSERT_EQ(picture.height(), 256);
    const int w = picture.width();
    // The sampled columns stay 3 pixels away from the middle, where the two halves meet.
    for (int x : { 3, w / 4, w / 2 - 3 }) {
        EXPECT_EQ(picture.pixel(x, 255 - 64), qRgb(255, 0, 0)) << x;
        EXPECT_EQ(picture.pixel(x, 255 - 192), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(picture.pixel(x, 20), qRgb(0, 0, 0)) << x;
    }
    for (int x : { w / 2 + 3, 3 * w / 4, w - 2 }) {
        EXPECT_EQ(picture.pixel(x, 255 - 192), qRgb(0, 0, 255)) << x;
        EXPECT_EQ(picture.pixel(x, 255 - 64), qRgb(0, 0, 0)) << x;
    }
}

TEST(OverviewStrip, FollowsPlaybackWithTheCursor)
{
    OverviewFixture f;
    f.ZoomTo(4);
    double position = 700;
    f.component->ShowCursor = true;
    f.component->SampleScroll = true;
    f.component->CursorColor = 0xFFFF0000; // red: the box is found by its blue
    f.component->OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return TSondrelPlayStatus::sdpsPlaying; };
    f.component->OnNeedPlaybackPosition = [&](QObject*, TSondrelItem*) { return position; };
    QApplication::processEvents();
    std::uint64_t paints = f.Strip()->Paints();
    // The frame reports Moving because the view scrolls to follow the playback position.
    EXPECT_EQ(f.component->Render(), TFrameOutcome::Moving);
    // The frame's news: the bar follows, the strip repaints.
    for (int turn = 0; turn < 20 && f.Strip()->Paints() == paints; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(f.Strip()->Paints(), paints) << "the strip repaints by itself when the frame follows playback";
    EXPECT_LE(f.Start(), 700);
    EXPECT_GE(f.End(), 700);
    EXPECT_GT(f.Start(), 0) << "the view followed the playback";
    ExpectBoxOnTheWindow(f);
    // Looks along the second row from the bottom for the red cursor and returns the first column
    // that matches, or -1.
    const auto cursorColumn = [&] {
        const QImage picture = f.Picture();
        for (int x = 0; x < picture.width(); ++x)
            if (Near(picture.pixel(x, picture.height() - 2), QColor(255, 0, 0), 60))
                return x;
        return -1;
    };
    // The cursor stands at 700 of 1000, which is 0.7 of the strip's width.
    EXPECT_NEAR(cursorColumn(), 0.7 * f.StripWidth(), 1.01);
    position = 900;
    paints = f.Strip()->Paints();
    (void)f.component->Render();
    for (int turn = 0; turn < 20 && f.Strip()->Paints() == paints; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(f.Strip()->Paints(), paints) << "the strip repaints by itself when the cursor moves";
    EXPECT_NEAR(cursorColumn(), 0.9 * f.StripWidth(), 1.01);
    ExpectBoxOnTheWindow(f);
}

TEST(OverviewStrip, PaintsWithoutAskingForFramesAndKeepsItsPicture)
{
    OverviewFixture f;
    f.ZoomTo(4);
    (void)f.Picture();
    // Taking the picture first means that the counts below start from a picture that is already
    // built.
    const std::uint64_t built = f.Strip()->PicturesBuilt();
    const std::uint64_t generation = f.component->FrameGeneration();
    for (int i = 0; i < 5; ++i)
        f.Strip()->repaint();
    EXPECT_EQ(f.component->FrameGeneration(), generation) << "painting the strip draws no frame";
    f.component->SetScrollBarPosition(10000);
    (void)f.Picture();
    // A scroll changes only where the box is drawn; the waveform picture beneath it is reused.
    EXPECT_EQ(f.Strip()->PicturesBuilt(), built) << "a moved window keeps the strip's picture";
    f.graph->Color = 0x0000FF;
    (void)f.Picture();
    // A new graph colour rebuilds the picture exactly once.
    EXPECT_EQ(f.Strip()->PicturesBuilt(), built + 1) << "a new colour makes a new picture";
}

TEST(OverviewStrip, ShowsInTheComponentsCopy)
{
    OverviewFixture f;
    QImage copy(f.component->size(), QImage::Format_RGB32);
    // Renders the component into an image, the strip included.
    f.component->render(&copy);
    const QRect strip = f.Strip()->geometry();
    int wave = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left() + strip.width() / 2 + 2; x < strip.right(); ++x)
            wave += qGreen(copy.pixel(x, y)) > 200 && qRed(copy.pixel(x, y)) < 120 ? 1 : 0;
    // The threshold is half the area of that right half, less 4 rows.
    EXPECT_GT(wave, strip.width() / 2 * (strip.height() - 4) / 2);
}

} // namespace
