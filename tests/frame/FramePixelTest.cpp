// Frames drawn with real OpenGL (surfaceless EGL) through the component, read
// back and compared with where the transforms put the geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include "component/ControlLabel.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"
#include "component/Sondrel3DPanelControls.h"
#include "render/RenderThread.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

// Length of every item and graph built by AddItem and AddGraph; with it, a position p maps to
// sample-space x = p / 2 in these tests, e.g. the marker at 250 is checked at x 125 and the
// selection end 500 at x 250.
constexpr std::uint32_t kSamples = 1000;

struct Rgb {
    int r, g, b;
};

// Splits a pixel into 0..255 red, green and blue.
Rgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return { qRed(p), qGreen(p), qBlue(p) };
}

// Compares each channel separately; the default tolerance of 3 absorbs rounding from blending,
// e.g. (189, 2, 0) still matches (191, 0, 0).
bool Near(const Rgb& a, const Rgb& b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Lets gtest failure messages print a colour as (r, g, b).
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Each test gets a fresh component drawn offscreen at 700 x 460, with animation off and both time
// sources fed from the fixture's clock and tick fields.
class FramePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        component = std::make_unique<TSondrel3D>();
        component->OffscreenRendering = true;
        component->Animate = false;
        component->resize(700, 460);
        // The component is shown and events processed before any test, because the cursor asks for
        // the playback position only while the component is visible (see
        // CursorFollowsOnlyWhileTheComponentIsShown).
        component->show();
        QCoreApplication::processEvents();
        // Tests control time by assigning clock and tick; the lambdas capture this, so they are
        // only valid while the fixture lives.
        component->PerformanceClockMs = [this] { return clock; };
        component->TickCountMs = [this] { return tick; };
    }

    void TearDown() override
    {
        // The device is freed before the component is destroyed.
        component->D3DFree(true);
        component.reset();
    }

    // Item 0 of a display type with the Y range fixed to 0..1, no grids and no centre line.
    TSondrelItem* AddItem(TSondrelType type)
    {
        TSondrelItem* item = component->Items()->Add();
        item->DisplayType = type;
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        item->Axis->AxisY.CustomRangeMaximum = 1.0;
        item->Axis->AxisY.CustomRangeMinimum = 0.0;
        item->Axis->AxisY.GridVisible = false;
        item->Axis->AxisX.GridVisible = false;
        item->Axis->CenterLine = false;
        // Length is set after the axis settings; per the bars test, setting the length also
        // selects the whole length.
        item->SetLength(kSamples);
        return item;
    }

    // A graph item of constant samples.
    TSondrelGraphItem* AddGraph(TSondrelItem* item, TColor color, float value)
    {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = color;
        graph->SetSamplesLength(kSamples);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint32_t i = 0; i < kSamples; ++i)
            samples[i] = value;
        return graph;
    }

    // Creates the device for item 0 and builds every graph's line strip.
    void Initialize()
    {
        ASSERT_TRUE(component->InitD3D(0));
        ASSERT_NE(component->RendererObject(), nullptr);
        TSondrelItem* item = component->Items()->Items(0);
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
            component->InitSamplesGeometryLines(0, g);
        width = component->RendererObject()->Width();
        height = component->RendererObject()->Height();
    }

    // Renders once and returns the last frame, checking that its size matches the renderer's.
    QImage Frame()
    {
        component->Render();
        QImage image = component->LastFrame();
        EXPECT_EQ(image.width(), width);
        EXPECT_EQ(image.height(), height);
        return image;
    }

    // Pixel of a world point, as the camera sees it.
    QPoint WorldToPixel(float x, float y, float z) const
    {
        const TMatrix4x4 viewProjection = MatrixMultiply(CameraView(width, 0), CameraProjection());
        const auto clip = TransformPoint(viewProjection, x, y, z);
        const double ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3];
        return { static_cast<int>(std::floor((ndcX + 1) / 2 * width)), static_cast<int>(std::floor((1 - ndcY) / 2 * height)) };
    }

    // Pixel of a sample-space point of graph Graph, through the samples transform.
    QPoint SampleToPixel(const TSondrelItem* item, std::int32_t graph, float x, float y) const
    {
        const TSondrelGraphItem* g = item->GraphItems->Items(graph);
        TBandTransformInput in;
        in.ViewWidth = width;
        in.Zoom = item->Zoom;
        in.MaximumVertexCount = item->MaximumVertexCount();
        in.GraphAmplitude = g->SampleAmplitude;
        in.ItemAmplitude = item->SampleAmplitude;
        in.DisplayType = ResolveDisplayType(g->DisplayType, item->DisplayType);
        in.StereoID = g->StereoID;
        in.Group = g->Group;
        in.MultiCount = item->MultiCount;
        const auto world = TransformPoint(BandWorldMatrix(BandTransformTerms(in, TBandTransformKind::Samples)), x, y, 0);
        return WorldToPixel(world[0], world[1], world[2]);
    }

    // Whether a pixel of Color lies within Reach rows of (X, Y).
    static bool ColorNearRow(const QImage& image, int x, int y, const Rgb& color, int reach = 2)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            if (y + dy >= 0 && y + dy < image.height() && Near(At(image, x, y + dy), color))
                return true;
        return false;
    }
    // Same check along row y, for vertical lines such as grid columns, markers and the cursor.
    static bool ColorNearColumn(const QImage& image, int x, int y, const Rgb& color, int reach = 2)
    {
        for (int dx = -reach; dx <= reach; ++dx)
            if (x + dx >= 0 && x + dx < image.width() && Near(At(image, x + dx, y), color))
                return true;
        return false;
    }

    // clock feeds PerformanceClockMs and tick feeds TickCountMs; width and height stay 0 until
    // Initialize.
    std::unique_ptr<TSondrel3D> component;
    double clock = 1000;
    std::uint32_t tick = 5000;
    int width = 0, height = 0;
};

// Expected colours as they appear in the image; TColor values are read with red in the low byte,
// so 0x0000FF shows as kRed.
const Rgb kBlack { 0, 0, 0 };
const Rgb kRed { 255, 0, 0 };
const Rgb kLime { 0, 255, 0 };
const Rgb kWhite { 255, 255, 255 };

// The item's background is checked at two corners and the centre with a tolerance of 1.
TEST_F(FramePixels, ClearsToTheItemsBackColour)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->BackColor = 0x203040; // red 0x40, green 0x30, blue 0x20
    Initialize();
    const QImage image = Frame();
    ASSERT_FALSE(image.isNull());
    for (QPoint p : { QPoint(0, 0), QPoint(width / 2, height / 2), QPoint(width - 1, height - 1) })
        EXPECT_TRUE(Near(At(image, p.x(), p.y()), { 0x40, 0x30, 0x20 }, 1)) << At(image, p.x(), p.y());
}

// Four Y grid intervals give nine lines at overlay y -1, -0.75 ... 1; each line is checked, and so
// is the point 0.125 below it, which must be background.
TEST_F(FramePixels, HorizontalGridAndCentreLine)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->Axis->AxisY.GridVisible = true;
    item->Axis->AxisY.GridCount = 4;
    item->Axis->AxisY.GridColor = 0x00FF00;
    item->Axis->CenterLine = true;
    item->Axis->CenterLinePosition = 0.875; // between two grid lines
    // The graph exists only so that SampleToPixel has a graph 0 to transform through; being
    // hidden, nothing of it is drawn.
    AddGraph(item, 0x0000FF, 0.0f)->Visible = false;
    Initialize();
    const QImage image = Frame();
    const TMatrix4x4 overlay = OverlayWorldMatrix(width, TSondrelType::sdtMono, TSondrelGraphItemStereoID::sdgisidLeft, 0, 0);
    const float x = 300;
    for (float y : { -1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }) {
        const auto w = TransformPoint(overlay, x, y, 1);
        const QPoint p = WorldToPixel(w[0], w[1], w[2]);
        EXPECT_TRUE(ColorNearRow(image, p.x(), p.y(), kLime)) << "grid line y = " << y << " at row " << p.y();
        // Half-way to the next line is empty.
        const auto between = TransformPoint(overlay, x, y - 0.125f, 1);
        const QPoint q = WorldToPixel(between[0], between[1], between[2]);
        // Below -1 lies outside the band, and 0.125 below 1.0 is exactly 0.875, where the centre
        // line is drawn.
        if (y > -1.0f && y != 1.0f) { // below 1.0 lies the centre line
            EXPECT_TRUE(Near(At(image, q.x(), q.y()), kBlack)) << "between lines below y = " << y;
        }
    }
    // The centre line (white) in the band and again over the samples.
    const QPoint centre = SampleToPixel(item, 0, 250, 0.875f);
    EXPECT_TRUE(ColorNearRow(image, centre.x(), centre.y(), kWhite)) << "centre line row " << centre.y();
}

// With GridCount 0 the vertical grid has four vertices, the two edge lines at overlay x 0 and 600;
// 0x0000FF shows as red, and the middle at x 300 must stay black.
TEST_F(FramePixels, VerticalGridSpacing)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->Axis->AxisX.GridVisible = true;
    item->Axis->AxisX.GridCount = 0; // drawn as one interval: the two edges
    item->Axis->AxisX.GridColor = 0x0000FF;
    Initialize();
    EXPECT_EQ(item->VertexCountGridVertical, 4);
    const QImage image = Frame();
    const TMatrix4x4 overlay = OverlayWorldMatrix(width, TSondrelType::sdtMono, TSondrelGraphItemStereoID::sdgisidLeft, 0, 0);
    for (float x : { 0.0f, 600.0f }) {
        const auto w = TransformPoint(overlay, x, 0.5f, 1);
        const QPoint p = WorldToPixel(w[0], w[1], w[2]);
        EXPECT_TRUE(ColorNearColumn(image, p.x(), p.y(), kRed)) << "x = " << x << " at column " << p.x();
    }
    const auto middle = TransformPoint(overlay, 300, 0.5f, 1);
    const QPoint m = WorldToPixel(middle[0], middle[1], middle[2]);
    EXPECT_TRUE(Near(At(image, m.x(), m.y()), kBlack));
}

// One parameter set: name becomes the test-name suffix, and multiCount is stored into the item's
// MultiCount.
struct BandCase {
    const char* name;
    TSondrelType type;
    std::int32_t multiCount;
    std::vector<float> values; // one constant graph per value
};

class SampleBands : public FramePixels, public ::testing::WithParamInterface<BandCase> { };

// Graph g gets colour g and group g, and graph 1 goes to the right stereo side; each line must lie
// at its value and at no row within 1 of value + 0.3.
TEST_P(SampleBands, LinesLieWhereTheTransformPutsThem)
{
    const BandCase& c = GetParam();
    TSondrelItem* item = AddItem(c.type);
    item->MultiCount = c.multiCount;
    // Low byte red: 0x0000FF draws red, 0x00FF00 lime and 0xFF0000 blue, matching rgbs in the same
    // order.
    const TColor colors[] = { 0x0000FF, 0x00FF00, 0xFF0000 };
    const Rgb rgbs[] = { kRed, kLime, { 0, 0, 255 } };
    for (std::size_t g = 0; g < c.values.size(); ++g) {
        TSondrelGraphItem* graph = AddGraph(item, colors[g], c.values[g]);
        graph->Group = static_cast<std::int32_t>(g);
        graph->StereoID = g == 1 ? TSondrelGraphItemStereoID::sdgisidRight : TSondrelGraphItemStereoID::sdgisidLeft;
    }
    Initialize();
    const QImage image = Frame();
    for (std::size_t g = 0; g < c.values.size(); ++g) {
        const QPoint on = SampleToPixel(item, static_cast<std::int32_t>(g), 250, c.values[g]);
        EXPECT_TRUE(ColorNearRow(image, on.x(), on.y(), rgbs[g])) << c.name << " graph " << g << " row " << on.y();
        // Nothing of it half a band away.
        const QPoint off = SampleToPixel(item, static_cast<std::int32_t>(g), 250, c.values[g] + 0.3f);
        EXPECT_FALSE(ColorNearRow(image, off.x(), off.y(), rgbs[g], 1)) << c.name << " graph " << g;
    }
}

// Five layouts; "multi" spreads three graphs over three lanes, while "multiWithoutLanes" checks a
// multi item with MultiCount 0.
INSTANTIATE_TEST_SUITE_P(Layouts, SampleBands,
                         ::testing::Values(BandCase { "mono", TSondrelType::sdtMono, 0, { 0.5f } },
                                           BandCase { "positive", TSondrelType::sdtPositive, 0, { 0.25f } },
                                           BandCase { "stereo", TSondrelType::sdtStereo, 0, { 0.5f, -0.5f } },
                                           BandCase { "multi", TSondrelType::sdtMulti, 3, { 0.5f, -0.5f, 0.25f } },
                                           BandCase { "multiWithoutLanes", TSondrelType::sdtMulti, 0, { 0.5f } }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramePixels, BarsBlendFromTheTopColourToTheBottomColour)
{
    // Full-height bars, yellow on top and olive at the base, from bars many
    // pixels wide down to dozens of bars per pixel column. A new item has its
    // whole length selected, and the selection brightens what is under it
    // (source x destination + destination with the fill 0xCCCCCC): that, not
    // the bars, is what turns the upper part of such a gradient into plain top colour.
    struct Case {
        const char* name;
        std::uint32_t samples;
        std::uint32_t antialiasing;
        bool selected;
    } const cases[] = {
        { "wide bars", 10, 1, false },
        { "a bar per pixel or so", 700, 1, false },
        { "many bars per pixel", 20000, 1, false },
        { "many bars per pixel, multisampled", 20000, 4, false },
        { "under the whole-item selection", 20000, 4, true },
    };
    // Color 0x00FFFF shows as yellow (255, 255, 0) and BottomColor 0x008080 as olive (128, 128,
    // 0).
    const Rgb top { 255, 255, 0 }, bottom { 128, 128, 0 };
    // About 1.8; under the selection, at half height red is 191.5 x 1.8 = 344.7, clamped to 255,
    // hence plain top colour.
    const double brighten = 1 + 0xCC / 255.0;
    // Each case starts from a freed device and an emptied item list, so no geometry of the
    // previous case remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        component->D3DFree(true);
        component->Items()->Clear();
        component->Antialiasing = c.antialiasing;
        component->ShowSelection = c.selected;
        TSondrelItem* item = AddItem(TSondrelType::sdtPositive);
        item->SetLength(c.samples); // selects the whole length
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = 0x00FFFF;
        graph->BottomColor = 0x008080;
        graph->D3DVertexType = 4;
        graph->SetSamplesLength(c.samples);
        auto* samples = static_cast<float*>(graph->Samples);
        for (std::uint32_t i = 0; i < c.samples; ++i)
            samples[i] = 1.0f;
        ASSERT_TRUE(component->InitD3D(0));
        // Bars are built as triangles instead of line strips, and the build must report at least
        // one vertex.
        ASSERT_GT(component->InitSamplesGeometryTriangles(0, 0), 0);
        width = component->RendererObject()->Width();
        height = component->RendererObject()->Height();
        const QImage image = Frame();
        // E.g. 10 samples give x 3.5 and 20000 samples give x 6000.5.
        const float columnX = c.samples * 0.3f + 0.5f; // inside a bar, 30 % across
        const int x = SampleToPixel(item, 0, columnX, 0).x();
        const int baseY = SampleToPixel(item, 0, columnX, 0).y();
        const int topY = SampleToPixel(item, 0, columnX, 1).y();
        // The bar must be over 100 rows tall so that the five sampled heights fall on clearly
        // different rows.
        ASSERT_LT(topY + 100, baseY);
        for (const double fraction : { 0.05, 0.25, 0.5, 0.75, 0.95 }) {
            // Interpolates rows from the base up; e.g. base 400 and top 100 at fraction 0.25 give
            // row 325.
            const int y = static_cast<int>(std::lround(baseY + (topY - baseY) * fraction));
            auto channel = [&](int from, int to) {
                const double blend = from + (to - from) * fraction;
                // Linear blend from the bottom channel to the top channel, brightened when
                // selected and clamped at 255; e.g. unselected red at 0.25 is 128 + 127 x 0.25 =
                // 159.75, rounded to 160.
                return static_cast<int>(std::lround(std::min(255.0, c.selected ? blend * brighten : blend)));
            };
            const Rgb expected { channel(bottom.r, top.r), channel(bottom.g, top.g), 0 };
            EXPECT_TRUE(Near(At(image, x, y), expected, 6))
                << "at " << fraction << " of the height (row " << y << "): " << At(image, x, y) << ", expected " << expected;
        }
    }
}

// The selection covers 0..500 (x 0..250) with SelectionColor 0x808080; the markers at 250 and 400
// lie at x 125 and 200.
TEST_F(FramePixels, SelectionBrightensAndMarkersLieOnTop)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->SelectionColor = 0x808080;
    item->SelectionLineColor = 0x00FF00;
    item->SelectionStart = 0;
    item->SelectionEnd = 500;
    AddGraph(item, 0x000080, 0.5f); // half red
    for (auto [position, color] : { std::pair { 250.0, TColor(0x000080) }, std::pair { 400.0, TColor(0xFF0000) } }) {
        TSondrelMarker* marker = item->Markers->Add();
        marker->Position = position;
        marker->Color = color;
    }
    Initialize();
    // Build what Render builds, with the second marker active, and draw the frame alone.
    component->UpdateSelectionGeometry(false);
    // Marker 1 is passed as the active one; the four vertices are two per marker.
    item->VertexCountMarkers = component->InitMarkersGeometry(0, 1);
    EXPECT_EQ(item->VertexCountMarkers, 4u);
    ASSERT_TRUE(component->RenderItemFrame(0));
    const QImage image = component->LastFrame();

    // The samples lie on y 0.5, while y -0.5 holds no samples, so only overlays can colour that
    // row.
    const int lineRow = SampleToPixel(item, 0, 0, 0.5f).y();
    const int emptyRow = SampleToPixel(item, 0, 0, -0.5f).y();
    // Inside the selection: the line is brightened (0.5 x 0.5 + 0.5), black stays black.
    const QPoint inside = SampleToPixel(item, 0, 150, 0.5f);
    EXPECT_TRUE(ColorNearRow(image, inside.x(), lineRow, { 191, 0, 0 }, 2)) << At(image, inside.x(), lineRow);
    EXPECT_TRUE(Near(At(image, inside.x(), emptyRow), kBlack)) << At(image, inside.x(), emptyRow);
    // Outside it the line keeps its colour.
    const QPoint outside = SampleToPixel(item, 0, 400, 0.5f);
    EXPECT_TRUE(ColorNearRow(image, outside.x(), lineRow, { 128, 0, 0 }, 2)) << At(image, outside.x(), lineRow);
    // The edge line at the selection end, not blended.
    const QPoint edge = SampleToPixel(item, 0, 250, -0.5f);
    EXPECT_TRUE(ColorNearColumn(image, edge.x(), edge.y(), kLime)) << "edge column " << edge.x();
    // Marker 0 (x = 125, inside the selection) keeps its own colour: drawn again on top.
    const QPoint marker0 = SampleToPixel(item, 0, 125, -0.5f);
    EXPECT_TRUE(ColorNearColumn(image, marker0.x(), marker0.y(), { 128, 0, 0 })) << "marker column " << marker0.x();
    // Marker 1 is active: white whatever its colour.
    const QPoint marker1 = SampleToPixel(item, 0, 200, -0.5f);
    EXPECT_TRUE(ColorNearColumn(image, marker1.x(), marker1.y(), kWhite)) << "marker column " << marker1.x();
}

TEST_F(FramePixels, QuietGraphKeepsSelectionAndMarkersInView)
{
    // Amplitude 0.001 scales the band 1000 times: the overlays' heights in sample
    // units would reach far beyond what the rasterizer clips.
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    // The automatic maximum makes the graph's amplitude equal its peak 0.0005 (checked below), so
    // y -0.0004 stays inside the band.
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartAutomaticMaximum;
    item->SelectionColor = 0x808080;
    item->SelectionLineColor = 0x00FF00;
    item->SelectionStart = 0;
    item->SelectionEnd = 500;
    AddGraph(item, 0x000080, 0.0005f);
    TSondrelMarker* marker = item->Markers->Add();
    marker->Position = 750;
    marker->Color = 0xFF0000;
    component->ShowCursor = true;
    component->OnNeedPlaybackPosition = [](QObject*, TSondrelItem*) { return 900.0; };
    Initialize();
    EXPECT_FLOAT_EQ(item->GraphItems->Items(0)->SampleAmplitude, 0.0005f);
    const QImage image = Frame();
    const int row = SampleToPixel(item, 0, 0, -0.0004f).y();
    // Selection end 500 at x 250 in lime, the marker at 750 (0xFF0000, blue) at x 375, and the
    // cursor at 900 at x 450 in white.
    for (auto [x, color] : { std::pair { 250.0f, kLime }, std::pair { 375.0f, Rgb { 0, 0, 255 } }, std::pair { 450.0f, kWhite } }) {
        const QPoint p = SampleToPixel(item, 0, x, -0.0004f);
        EXPECT_TRUE(ColorNearColumn(image, p.x(), row, color)) << "x = " << x << " column " << p.x();
    }
    // The line lies under the selection, brightened.
    const QPoint line = SampleToPixel(item, 0, 100, 0.0005f);
    EXPECT_TRUE(ColorNearRow(image, line.x(), line.y(), { 191, 0, 0 })) << At(image, line.x(), line.y());
}

// Unlike TColor, CursorColor is read as 0xAARRGGBB, so 0xFF00FF00 is lime; the position 750 of
// 1000 lies at x 375.
TEST_F(FramePixels, SolidAndShadedCursor)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.9f);
    component->ShowCursor = true;
    component->CursorColor = 0xFF00FF00; // lime, read as 0xAARRGGBB
    component->OnNeedPlaybackPosition = [](QObject*, TSondrelItem*) { return 750.0; };
    Initialize();
    const float cursorX = 375; // 750 of 1000 in a strip of 1000 vertices
    QImage image = Frame();
    const QPoint line = SampleToPixel(item, 0, cursorX, 0);
    EXPECT_TRUE(ColorNearColumn(image, line.x(), line.y(), kLime)) << "cursor column " << line.x();
    EXPECT_TRUE(Near(At(image, SampleToPixel(item, 0, 200, 0).x(), line.y()), kBlack));

    // Shaded: 500 sample units from black up to white at the cursor line.
    item->SetLength(4 * kSamples);
    component->OnNeedPlaybackPosition = [](QObject*, TSondrelItem*) { return 3000.0; };
    component->SolidCursor = false;
    image = Frame();
    const float x = 375;
    const int row = SampleToPixel(item, 0, x, 0).y();
    const Rgb nearLine = At(image, SampleToPixel(item, 0, x - 5, 0).x(), row);
    const Rgb middle = At(image, SampleToPixel(item, 0, x - 250, 0).x(), row);
    const Rgb right = At(image, SampleToPixel(item, 0, x + 30, 0).x(), row);
    EXPECT_GT(nearLine.r, 230) << nearLine;
    EXPECT_NEAR(middle.r, 128, 10) << middle;
    EXPECT_EQ(middle.r, middle.b);
    EXPECT_TRUE(Near(right, kBlack)) << right;
}

// The rotation lasts 500 ms: the first frame at clock 1000 records its start, 1250 is half-way,
// and 1500 ends it; the marker at 500, selection end at 700 and cursor at 900 lie at x 250, 350
// and 450.
TEST_F(FramePixels, StartupRotationHidesOverlaysUntilItEnds)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    TSondrelMarker* marker = item->Markers->Add();
    marker->Position = 500;
    marker->Color = 0x00FF00;
    item->SelectionStart = 0;
    item->SelectionEnd = 700;
    item->SelectionColor = 0;
    // With red in the low byte, 0xFFFF00 gives no red and full green and blue, hence cyan; the
    // cursor's 0xFFFF00FF, read as AARRGGBB, is magenta.
    item->SelectionLineColor = 0xFFFF00; // cyan
    component->ShowCursor = true;
    component->CursorColor = 0xFFFF00FF; // magenta
    component->OnNeedPlaybackPosition = [](QObject*, TSondrelItem*) { return 900.0; };
    component->Animate = true;
    component->AnimationDuration = 500;
    Initialize();
    item->StartupAnim = true;
    item->StartupAnimStartTime = 0;

    clock = 1000;
    Frame(); // the first frame starts the rotation
    EXPECT_EQ(item->StartupAnimStartTime, 1000.0);
    clock = 1250;
    QImage image = Frame();
    EXPECT_TRUE(item->StartupAnim);

    // Half-way the row is turned by half its full angle.
    TBandTransformInput in;
    in.ViewWidth = width;
    in.MaximumVertexCount = item->MaximumVertexCount();
    const TBandTransformTerms terms = BandTransformTerms(in, TBandTransformKind::Samples);
    const auto turned = TransformPoint(BandWorldMatrix(terms, true, 0.5), 150, 0.5f, 0);
    const QPoint half = WorldToPixel(turned[0], turned[1], turned[2]);
    const QPoint flat = SampleToPixel(item, 0, 150, 0.5f);
    // Without at least 10 rows between the turned and flat positions the two checks below could
    // not tell them apart.
    ASSERT_GT(std::abs(half.y() - flat.y()), 10) << "the test needs a visible turn";
    EXPECT_TRUE(ColorNearRow(image, half.x(), half.y(), kRed)) << "turned row " << half.y();
    EXPECT_FALSE(ColorNearRow(image, flat.x(), flat.y(), kRed)) << "flat row " << flat.y();
    // No marker, selection or cursor while turning.
    const QPoint markerPoint = SampleToPixel(item, 0, 250, -0.5f);
    const QPoint selectionEdge = SampleToPixel(item, 0, 350, -0.5f);
    const QPoint cursor = SampleToPixel(item, 0, 450, -0.5f);
    const Rgb cyan { 0, 255, 255 }, magenta { 255, 0, 255 };
    EXPECT_FALSE(ColorNearColumn(image, markerPoint.x(), markerPoint.y(), kLime));
    EXPECT_FALSE(ColorNearColumn(image, selectionEdge.x(), selectionEdge.y(), cyan));
    EXPECT_FALSE(ColorNearColumn(image, cursor.x(), cursor.y(), magenta));

    // 500 ms have passed, the full AnimationDuration, so this frame ends the rotation; the
    // overlays are checked on the frame after it.
    clock = 1500;
    image = Frame();
    EXPECT_FALSE(item->StartupAnim);
    image = Frame();
    EXPECT_TRUE(ColorNearRow(image, flat.x(), flat.y(), kRed)) << "flat row " << flat.y();
    EXPECT_TRUE(ColorNearColumn(image, markerPoint.x(), markerPoint.y(), kLime));
    EXPECT_TRUE(ColorNearColumn(image, selectionEdge.x(), selectionEdge.y(), cyan));
    EXPECT_TRUE(ColorNearColumn(image, cursor.x(), cursor.y(), magenta));
}

// In single mode each graph carries its own selection: the left line is brightened to 191, while
// the right graph disallows selection and keeps 128.
TEST_F(FramePixels, SingleSelectionBrightensOnlyTheGraphsThatAllowIt)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtStereo);
    item->SelectionMode = TSondrelItemSelectionMode::sdismSingle;
    item->SelectionColor = 0x808080;
    item->SelectionLineColor = 0x00FF00;
    TSondrelGraphItem* left = AddGraph(item, 0x000080, 0.5f);
    TSondrelGraphItem* right = AddGraph(item, 0x000080, 0.5f);
    right->StereoID = TSondrelGraphItemStereoID::sdgisidRight;
    right->AllowSelection = false;
    left->SelectionStart = 0;
    left->SelectionEnd = 500;
    right->SelectionStart = 0;
    right->SelectionEnd = 500;
    Initialize();
    const QImage image = Frame();
    const QPoint leftLine = SampleToPixel(item, 0, 100, 0.5f);
    const QPoint rightLine = SampleToPixel(item, 1, 100, 0.5f);
    EXPECT_TRUE(ColorNearRow(image, leftLine.x(), leftLine.y(), { 191, 0, 0 })) << At(image, leftLine.x(), leftLine.y());
    EXPECT_TRUE(ColorNearRow(image, rightLine.x(), rightLine.y(), { 128, 0, 0 })) << At(image, rightLine.x(), rightLine.y());
    // The edge line spans the left band only.
    const QPoint leftEdge = SampleToPixel(item, 0, 250, 0);
    const QPoint rightEdge = SampleToPixel(item, 1, 250, 0);
    EXPECT_TRUE(ColorNearColumn(image, leftEdge.x(), leftEdge.y(), kLime));
    EXPECT_FALSE(ColorNearColumn(image, rightEdge.x(), rightEdge.y(), kLime));
}

// The tick stays at 5000 through 51 renders, so FPS stays 0; the render at 6020 counts 51 frames
// in 1020 ms, 51 x 1000 / 1020 = 50.
TEST_F(FramePixels, FrameRateFromTheTickCount)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    Initialize();
    tick = 5000;
    component->Render(); // first computation: no frames counted yet
    EXPECT_EQ(component->FPS(), 0u);
    for (int i = 0; i < 50; ++i)
        component->Render();
    EXPECT_EQ(component->FPS(), 0u);
    tick = 6020; // 51 frames in 1020 ms
    component->Render();
    EXPECT_EQ(component->FPS(), 50u);
}

TEST_F(FramePixels, FaultyDataDoesNotStopTheFrames)
{
    // Graph 0 of all-zero samples under an automatic range has amplitude 0; the
    // item's Length is 0 while the cursor asks for a position. Frames go on.
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartAutomaticMaximum;
    AddGraph(item, 0x0000FF, 0.0f);
    TSondrelMarker* marker = item->Markers->Add();
    marker->Position = 0;
    marker->Color = 0x00FF00;
    component->ShowCursor = true;
    component->OnNeedPlaybackPosition = [](QObject*, TSondrelItem*) { return 10.0; };
    std::int32_t frames = 0;
    component->AfterD3DRender = [&](QObject*, TSondrelItem*) { ++frames; };
    Initialize();
    EXPECT_EQ(item->GraphItems->Items(0)->SampleAmplitude, 0.0f);
    item->SetLength(0);
    tick = 5000;
    component->Render();
    tick = 6500;
    component->Render();
    EXPECT_EQ(frames, 2);
    // The line of zeros is drawn at amplitude 1, on the band's zero line.
    const QImage image = component->LastFrame();
    const QPoint zero = SampleToPixel(item, 0, 100, 0);
    EXPECT_TRUE(ColorNearRow(image, zero.x(), zero.y(), kRed));
    // The cursor of a zero-length item stands at x = 0 (the marker at x = -1, off the view).
    const QPoint cursor = SampleToPixel(item, 0, 0, 0.5f);
    EXPECT_TRUE(ColorNearColumn(image, cursor.x(), cursor.y(), kWhite, 2)) << "cursor column " << cursor.x();
}

// Y grid lines in 0xFF0000 show as blue; the red samples line at 0.55 lies just off the grid line
// at 0.5, so the two can be told apart.
TEST_F(FramePixels, EventsAndGuardedGroups)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->Axis->AxisY.GridVisible = true;
    item->Axis->AxisY.GridColor = 0xFF0000;
    AddGraph(item, 0x0000FF, 0.55f);
    std::vector<std::string> order;
    component->BeforeD3DRender = [&](QObject*, TSondrelItem*) { order.push_back("BeforeD3DRender"); };
    component->BeforeD3DSamplesRender = [&](QObject*, TSondrelItem*) {
        order.push_back("BeforeD3DSamplesRender");
        throw ESondrelError("samples handler failed");
    };
    component->AfterD3DSamplesRender = [&](QObject*, TSondrelItem*) { order.push_back("AfterD3DSamplesRender"); };
    component->AfterD3DRender = [&](QObject*, TSondrelItem*) { order.push_back("AfterD3DRender"); };
    Initialize();
    // A failing samples handler ends only the samples group.
    ASSERT_TRUE(component->RenderItemFrame(0));
    // AfterD3DSamplesRender is skipped by the throw, but AfterD3DRender still runs.
    EXPECT_EQ(order, (std::vector<std::string> { "BeforeD3DRender", "BeforeD3DSamplesRender", "AfterD3DRender" }));
    QImage image = component->LastFrame();
    const QPoint line = SampleToPixel(item, 0, 250, 0.55f);
    EXPECT_FALSE(ColorNearRow(image, line.x(), line.y(), kRed, 1));
    const QPoint grid = SampleToPixel(item, 0, 250, 0.5f);
    EXPECT_TRUE(ColorNearRow(image, grid.x(), grid.y(), { 0, 0, 255 }));

    // A failing frame handler ends the frame unpresented; Render swallows it.
    component->BeforeD3DSamplesRender = nullptr;
    // Render must not propagate the throw, the item's Rendering flag must be cleared, and
    // LastFrame stays the earlier image without the line.
    component->BeforeD3DRender = [&](QObject*, TSondrelItem*) { throw ESondrelError("frame handler failed"); };
    EXPECT_NO_THROW(component->Render());
    EXPECT_FALSE(item->Rendering);
    image = component->LastFrame();
    EXPECT_FALSE(ColorNearRow(image, line.x(), line.y(), kRed, 1)) << "not presented";
    component->BeforeD3DRender = nullptr;
    image = Frame();
    EXPECT_TRUE(ColorNearRow(image, line.x(), line.y(), kRed)) << "the next frame draws again";
}

// Zoom 4 shows 250 of 1000 samples; while playing at 500 the view starts at 500 - 125 = 375, half
// the visible length before the position.
TEST_F(FramePixels, FollowsPlaybackUntilNearTheEnd)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    item->Zoom = 4; // a quarter of the length is visible
    double position = 500;
    component->SampleScroll = true;
    component->OnNeedPlayStatus = [](QObject*, TSondrelItem*) { return TSondrelPlayStatus::sdpsPlaying; };
    component->OnNeedPlaybackPosition = [&](QObject*, TSondrelItem*) { return position; };
    Initialize();
    // Swallows every component message event and records the position of each scroll-bar message;
    // other events pass on.
    struct Catcher : QObject {
        std::vector<double> fractions;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == TSondrelMessageEvent::EventType()) {
                auto* m = static_cast<TSondrelMessageEvent*>(e);
                if (m->Number == SM_SCROLLBARPOSITION)
                    fractions.push_back(static_cast<TScrollBarPositionPacket*>(m->Packet.get())->Position);
                return true;
            }
            return false;
        }
    } catcher;
    component->installEventFilter(&catcher);
    component->Render();
    EXPECT_DOUBLE_EQ(item->FPosition, 375.0);
    // Only 100 samples remain after 900, fewer than 125, so the view start stays at 375.
    position = 900; // 100 left < 125, half the visible length
    component->Render();
    EXPECT_DOUBLE_EQ(item->FPosition, 375.0);
    // The scroll-bar message is posted, so it reaches the filter only when posted events are
    // delivered here.
    QCoreApplication::sendPostedEvents(component.get());
    EXPECT_EQ(catcher.fractions, std::vector<double> { 0.5 });
    component->removeEventFilter(&catcher);
}

// The play-status handler switches the active index to 1 during the first frame; the frame still
// asks only the first item's position and scrolls only it to 500 - 125 = 375.
TEST_F(FramePixels, FrameKeepsToTheItemItStartedWith)
{
    // ActiveIndex changes while a frame runs (here from a render event; from the
    // main thread in a program): the frame follows playback in its own item.
    TSondrelItem* first = AddItem(TSondrelType::sdtMono);
    AddGraph(first, 0x0000FF, 0.5f);
    first->Zoom = 4; // 250 of 1000 visible
    TSondrelItem* second = AddItem(TSondrelType::sdtMono);
    AddGraph(second, 0x00FF00, 0.5f); // Zoom 1: all 1000 visible
    component->SampleScroll = true;
    component->OnNeedPlayStatus = [&](QObject*, TSondrelItem*) {
        if (component->ActiveIndex() == 0)
            component->SetActiveIndex(1);
        return TSondrelPlayStatus::sdpsPlaying;
    };
    std::vector<TSondrelItem*> asked;
    component->OnNeedPlaybackPosition = [&](QObject*, TSondrelItem* item) {
        asked.push_back(item);
        return 500.0;
    };
    Initialize();
    component->Render();
    EXPECT_EQ(asked, std::vector<TSondrelItem*> { first });
    EXPECT_DOUBLE_EQ(first->FPosition, 375.0) << "half of the first item's visible 250 before the playback position";
    EXPECT_DOUBLE_EQ(second->FPosition, 0.0);
    // Discards messages the frame posted, so none reaches the component later in the test or
    // during teardown.
    QCoreApplication::removePostedEvents(component.get());
}

// The host starts hidden, so the component shown in SetUp is not visible; in each step
// UpdateCursorGeometry must ask for the playback position exactly when isVisible is true.
TEST_F(FramePixels, CursorFollowsOnlyWhileTheComponentIsShown)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    int asked = 0;
    component->OnNeedPlaybackPosition = [&](QObject*, TSondrelItem*) {
        ++asked;
        return 10.0;
    };
    QWidget host;
    component->setParent(&host);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool asks;
    } const steps[] = {
        { "host not shown", [] {}, false },
        { "host shown", [&] { host.show(); }, true },
        { "component hidden", [&] { component->hide(); }, false },
        { "component shown", [&] { component->show(); }, true },
        { "host hidden", [&] { host.hide(); }, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(component->isVisible(), step.asks);
        asked = 0;
        component->UpdateCursorGeometry(0);
        EXPECT_EQ(asked, step.asks ? 1 : 0);
    }
    // Detached before the host goes out of scope, because a Qt parent deletes its children and the
    // component is owned by the unique_ptr.
    component->setParent(nullptr);
}

// UpdateSelectionGeometry run on another thread must not touch the labels; the texts arrive
// through posted events and apply only when those are delivered on this thread.
TEST_F(FramePixels, SelectionTextsReachTheLabelsOnTheMainThread)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    component->ShowControls = true;
    component->OnSelectionTextNeeded = [](QObject*, TSondrelItem*, TSondrelGraphItem*, QString& start, QString& end,
                                          QString& length) {
        start = QStringLiteral("s");
        end = QStringLiteral("e");
        length = QStringLiteral("l");
    };
    Initialize();
    // The initialisation has built the bar with its position labels.
    TSondrel3DPanelControls* bar = component->PanelControls;
    for (QLabel* label : { bar->LabelStart, bar->LabelEnd, bar->LabelSelection })
        ASSERT_NE(label, nullptr);
    component->PanelControls->LabelStart->setText(QStringLiteral("before"));
    std::thread renderThread([&] { component->UpdateSelectionGeometry(false); });
    renderThread.join();
    EXPECT_EQ(component->PanelControls->LabelStart->text(), QStringLiteral("before")) << "not set from the other thread";
    QCoreApplication::sendPostedEvents(component.get());
    EXPECT_EQ(component->PanelControls->LabelStart->text(), QStringLiteral("s"));
    EXPECT_EQ(component->PanelControls->LabelEnd->text(), QStringLiteral("e"));
    EXPECT_EQ(component->PanelControls->LabelSelection->text(), QStringLiteral("l"));
}

// D3DFree(false) destroys the renderer, calls OnD3DDestroy once and clears LastFrame; afterwards
// Render does nothing, RenderItemFrame fails, a second free calls nothing, and InitD3D(-1) fails.
TEST_F(FramePixels, FreeingTheDeviceShowsTheLogo)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    int destroyed = 0;
    component->OnD3DDestroy = [&](QObject*) { ++destroyed; };
    Initialize();
    EXPECT_GT(item->VertexCountCoords, 0u);
    component->D3DFree(false);
    EXPECT_EQ(component->RendererObject(), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(component->LastFrame().isNull());
    EXPECT_NO_THROW(component->Render()); // no device: nothing happens
    EXPECT_FALSE(component->RenderItemFrame(0));
    // A second free has no renderer to destroy.
    component->D3DFree(false);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(component->InitD3D(-1));
}

TEST_F(FramePixels, RenderThreadDrawsUntilTerminated)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    AddGraph(item, 0x0000FF, 0.5f);
    Initialize();
    // frames and drawer are written on the render thread and read here, so both are guarded by the
    // mutex, and the condition variable wakes the wait.
    std::mutex mutex;
    std::condition_variable drawn;
    int frames = 0;
    std::thread::id drawer;
    component->AfterD3DRender = [&](QObject*, TSondrelItem*) {
        std::lock_guard lock(mutex);
        ++frames;
        // Recorded to check afterwards that frames were drawn off the test thread.
        drawer = std::this_thread::get_id();
        // The loop draws on change: each frame asks for the next, up to the third.
        if (frames < 3)
            component->DataChanged();
        drawn.notify_all();
    };
    {
        // The thread starts drawing on construction and is terminated and joined at the end of
        // this scope.
        TSondrel3DRenderThread thread(component.get());
        std::unique_lock lock(mutex);
        // A deadline only against a hang; the wait ends on the third frame.
        ASSERT_TRUE(drawn.wait_for(lock, std::chrono::seconds(60), [&] { return frames >= 3; }));
        lock.unlock();
        thread.Terminate();
        thread.WaitFor();
        EXPECT_TRUE(thread.Terminated());
    }
    EXPECT_NE(drawer, std::this_thread::get_id());
    const int afterStop = frames;
    // The context comes back to this thread: the frame is readable and drawable here.
    QImage image = component->LastFrame();
    const QPoint line = SampleToPixel(item, 0, 250, 0.5f);
    EXPECT_TRUE(ColorNearRow(image, line.x(), line.y(), kRed));
    image = Frame();
    EXPECT_TRUE(ColorNearRow(image, line.x(), line.y(), kRed));
    // Exactly one more frame, the one Frame drew, shows the thread drew nothing after it was
    // joined.
    EXPECT_EQ(frames, afterStop + 1);

    // Destroyed without being told: it terminates and joins by itself.
    auto thread = std::make_unique<TSondrel3DRenderThread>(component.get());
    // Destroying the thread object without Terminate must still stop it and leave the item not
    // rendering.
    thread.reset();
    EXPECT_FALSE(item->Rendering);
}

} // namespace
