// A ten-hour recording (44.1 kHz stereo, in bytes of 32-bit floats) zoomed from
// the whole length down to less than a sample per pixel column: at every zoom
// a click selects the value drawn under the pointer, and the scroll bar shows
// the same window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "component/SampleFlatScrollBar.h"
#include "component/SampleScrollBar.h"
#include "component/ZoomSteps.h"
#include "interaction/ViewFixture.h"
#include "render/FrameBands.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

constexpr double kFramesPerSecond = 44100;
constexpr double kBytesPerFrame = 2 * 4; // two channels of 32-bit floats
constexpr double kTenHours = 10 * 3600 * kFramesPerSecond * kBytesPerFrame;

//! Pixel column at which the frame draws the data value Value of graph item 0,
//! worked out in doubles from the frame's own transform and camera (single
//! precision cannot hold the large, nearly cancelling terms of a deep zoom).
double DrawnColumn(const ViewFixture& f, double value)
{
    const TSondrelItem& item = *f.item;
    const TSondrelGraphItem& graph = *item.GraphItems->Items(0);
    const double width = RendererViewWidth(f.component->RendererObject());
    const TBandTransformTerms terms = BandTransformTerms(BandInput(item, graph, width), TBandTransformKind::Samples);
    // Line vertices lie half a model unit apart and span the whole length.
    const double model = value / item.Length() * item.MaximumVertexCount() / 2;
    const double world = terms.ScaleX * model + terms.ShiftX;
    TBandTransformTerms placed = terms;
    placed.ScaleX = 1;
    placed.ShiftX = 0;
    const TMatrix4x4 camera = MatrixMultiply(BandWorldMatrix(placed),
                                             MatrixMultiply(CameraView(width, f.component->CameraDistanceOffset), CameraProjection()));
    const auto clip = TransformPoint(camera, static_cast<float>(world), 0, 0);
    return (clip[0] / clip[3] + 1) / 2 * width;
}

//! Zooms through the public command: a selection of Length / Zoom around Centre.
void ZoomAround(ViewFixture& f, double zoom, double centre)
{
    f.component->ShowAll();
    if (zoom <= 1)
        return;
    const double half = f.item->Length() / zoom / 2;
    f.item->SelectionStart = centre - half;
    f.item->SelectionEnd = centre + half;
    f.component->Zoom();
}

//! Window start the bar in use shows: its travel stands for the window's travel.
double BarWindowStart(const ViewFixture& f)
{
    const double travel = double(f.component->GetScrollBarMax()) - f.component->GetScrollBarPageSize();
    const double length = f.item->Length();
    return travel > 0 ? f.component->GetScrollBarPosition() / travel * (length - f.component->VisibleLength()) : 0;
}

struct ZoomCase {
    const char* name;
    double zoom;
    TSondrelScrollBarType bar;
};

TEST(LongItemZoom, ClickSelectsTheValueDrawnUnderThePointer)
{
    const ZoomCase cases[] = {
        { "whole length", 1, TSondrelScrollBarType::sdsbtWindows },
        { "zoom 1e5", 1e5, TSondrelScrollBarType::sdsbtWindows },
        { "zoom 1e6, past the bar's 32 bits", 1e6, TSondrelScrollBarType::sdsbtWindows },
        { "deepest zoom", MaximumZoom, TSondrelScrollBarType::sdsbtWindows },
        { "zoom 1e6, flat bar", 1e6, TSondrelScrollBarType::sdsbtFlat },
        { "deepest zoom, flat bar", MaximumZoom, TSondrelScrollBarType::sdsbtFlat },
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f(kTenHours);
        f.component->SetScrollBarType(c.bar);
        ASSERT_EQ(f.item->MaximumVertexCount(), 1000u) << "one line vertex per sample";
        const int columns[] = { 0, f.Width() / 3, f.Width() - 2 };
        // The camera shows the window about half a percent wider than the
        // columns the mouse spans (two pixels at the right edge): how far each
        // column's value is drawn from it at zoom 1 is what every zoom keeps.
        double wholeViewOffset[3];
        for (int i = 0; i < 3; ++i)
            wholeViewOffset[i] = DrawnColumn(f, f.component->MousePosition2XValue(columns[i])) - columns[i];
        // Towards the end of the recording, where the window start is largest.
        ZoomAround(f, c.zoom, 0.83 * kTenHours);
        // The selection's ends are whole doubles of a large length: the zoom is as near as they allow.
        ASSERT_NEAR(f.item->Zoom, c.zoom, c.zoom * 1e-6);
        const double visible = f.component->VisibleLength();
        const double column = visible / (f.Width() - 2);
        EXPECT_NEAR(f.component->GetScrollBarMax(), std::min(std::trunc(f.item->Zoom * 10000), 2147483647.0), 0.5);
        EXPECT_NEAR(BarWindowStart(f), f.item->FPosition, std::max(visible / 10000, kTenHours / 2147483647.0 * 2))
            << "the bar shows the drawn window";
        // Left presses move the start; the end is out of their way.
        f.item->SelectionEnd = kTenHours;
        for (int i = 0; i < 3; ++i) {
            const int x = columns[i];
            SCOPED_TRACE(x);
            f.Click(Qt::LeftButton, x);
            const double selected = f.item->SelectionStart;
            EXPECT_NEAR(selected, f.item->FPosition + visible * x / (f.Width() - 2), column / 100);
            EXPECT_NEAR(DrawnColumn(f, selected) - x, wholeViewOffset[i], 0.5);
            EXPECT_LT(std::abs(wholeViewOffset[i]), 3);
        }
        if (c.zoom == MaximumZoom) {
            EXPECT_LE(column, kBytesPerFrame) << "a pixel column covers at most one sample";
        }
    }
}

TEST(LongItemZoom, WheelReachesTheDeepestZoomWithTheDataUnderTheMouse)
{
    ViewFixture f(kTenHours);
    const int column = f.Width() / 4;
    f.Move(column);
    // How far from the mouse the camera draws the value under it changes with
    // the zoom's small terms up to a zoom of about 100 and stays put from there.
    double deepOffset = std::numeric_limits<double>::quiet_NaN();
    double zoom = 0;
    int notches = 0;
    while (f.item->Zoom != zoom && notches < 200) {
        zoom = f.item->Zoom;
        const double underTheMouse = f.component->MousePosition2XValue(column);
        f.Wheel(f.View(), column, 120);
        ++notches;
        SCOPED_TRACE(testing::Message() << "notch " << notches << ", zoom " << f.item->Zoom);
        // Each notch keeps the data under the mouse within a pixel of the new view.
        const double pixel = f.component->VisibleLength() / (f.Width() - 2);
        ASSERT_NEAR(f.component->MousePosition2XValue(column), underTheMouse, pixel);
        const double offset = DrawnColumn(f, f.component->MousePosition2XValue(column)) - column;
        ASSERT_LT(std::abs(offset), 3);
        if (f.item->Zoom >= 100 && std::isnan(deepOffset))
            deepOffset = offset;
        if (!std::isnan(deepOffset)) {
            ASSERT_NEAR(offset, deepOffset, 0.25);
        }
    }
    EXPECT_DOUBLE_EQ(f.item->Zoom, MaximumZoom);
    EXPECT_GT(notches, 90) << "1.25 per notch from 1 to 10^9";
    EXPECT_TRUE(f.component->ScrollBarScaled());
    EXPECT_LE(f.component->VisibleLength() / (f.Width() - 2), kBytesPerFrame);
    // And all the way back out.
    for (int notch = 0; notch < 200 && f.item->Zoom > 1; ++notch)
        f.Wheel(f.View(), column, -120);
    EXPECT_DOUBLE_EQ(f.item->Zoom, 1);
    EXPECT_FALSE(f.component->ScrollBarScaled());
    EXPECT_EQ(f.component->GetScrollBarMax(), 10000);
}

} // namespace
