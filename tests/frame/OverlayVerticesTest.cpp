// Overlay vertices and the colour conversion, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "render/HSLUtils.h"
#include "render/OverlayVertices.h"

namespace {

void ExpectColor(const TFourSingleArray& actual, const TFourSingleArray& expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "channel " << i;
}

// Each case pairs a grid count with the vertex count the frame must have. The positive cases fit 4
// + 4·n: 10 gives 44 and 1 gives 8. A count of 0 or below falls back to 4 vertices, the two lines
// that do not depend on the count.
TEST(CoordinateFrame, VertexCountFollowsTheGridCount)
{
    struct Case {
        std::int32_t gridCount;
        std::size_t vertices;
    };
    // The last argument, the centre-line position, is 0 because only the size of the result is
    // checked here.
    for (const Case& c : { Case { 10, 44 }, Case { 1, 8 }, Case { 0, 4 }, Case { -3, 4 } })
        EXPECT_EQ(CoordinateFrameVertices(c.gridCount, 0x303030, 0).size(), c.vertices) << "GridCount " << c.gridCount;
}

TEST(CoordinateFrame, LinesAtTenthsAroundTheCentreLine)
{
    // A grid count of 10 gives the centre line plus 2·10 + 1 grid lines: 22 lines, so 44 vertices.
    // The loop below reads indices 2 to 43. The colour 0x0000FF converts to red 1, green 0, blue
    // 0.
    const auto v = CoordinateFrameVertices(10, 0x0000FF, 0.25);
    // The centre line: white at alpha 136/255, at the centre-line position.
    EXPECT_FLOAT_EQ(v[0].y, 0.25f);
    EXPECT_FLOAT_EQ(v[1].y, 0.25f);
    ExpectColor(v[0].color, { 1, 1, 1, 136 / 255.0f });
    // Then y = 0, +0.1 .. +1.0, -0.1 .. -1.0, each from x = 0 to 50,000,000 at z = 1.
    const float expectedY[] = { 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                -0.1f, -0.2f, -0.3f, -0.4f, -0.5f, -0.6f, -0.7f, -0.8f, -0.9f, -1.0f };
    // Line k takes indices 2 + 2k and 3 + 2k, because the centre line takes indices 0 and 1.
    for (std::size_t line = 0; line < std::size(expectedY); ++line) {
        const TDXVertex& a = v[2 + 2 * line];
        const TDXVertex& b = v[3 + 2 * line];
        EXPECT_FLOAT_EQ(a.y, expectedY[line]) << "line " << line;
        EXPECT_FLOAT_EQ(b.y, expectedY[line]) << "line " << line;
        EXPECT_EQ(a.x, 0.0f);
        EXPECT_EQ(b.x, 50000000.0f);
        EXPECT_EQ(a.z, 1.0f);
        // Only the first vertex of each pair has its colour checked. Grid lines come out opaque
        // (alpha 1), unlike the translucent centre line.
        ExpectColor(a.color, { 1, 0, 0, 1 });
    }
}

TEST(GridVertical, LinesAcrossTheBand)
{
    struct Case {
        std::int32_t gridCount;
        std::vector<float> xs;
    };
    // The 600-unit band is split into gridCount intervals: 10 gives steps of 60 and 3 gives steps
    // of 200. Counts of 0 or below are drawn as the single interval 0 to 600. So each case has
    // max(count, 1) + 1 lines, two vertices each.
    const Case cases[] = {
        { 10, { 0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600 } },
        { 3, { 0, 200, 400, 600 } },
        { 1, { 0, 600 } },
        { 0, { 0, 600 } }, // no division by zero: drawn as one interval
        { -5, { 0, 600 } },
    };
    for (const Case& c : cases) {
        const auto v = GridVerticalVertices(c.gridCount, 0x303030);
        // ASSERT ends the whole test on a size mismatch, before the indexed reads below could run
        // past the vector's end.
        ASSERT_EQ(v.size(), 2 * c.xs.size()) << "GridCount " << c.gridCount;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_FLOAT_EQ(v[2 * i].x, c.xs[i]);
            EXPECT_FLOAT_EQ(v[2 * i + 1].x, c.xs[i]);
            // Every vertical line runs from y = 1 down to y = -1 at depth 1, whatever the grid
            // count.
            EXPECT_EQ(v[2 * i].y, 1.0f);
            EXPECT_EQ(v[2 * i + 1].y, -1.0f);
            EXPECT_EQ(v[2 * i].z, 1.0f);
        }
    }
}

TEST(PositionMapping, DataUnitsToSampleX)
{
    struct Case {
        double position, length;
        std::uint32_t maximumVertexCount;
        bool sonogram;
        std::uint32_t rows;
        double x;
    };
    // X is position / length · (maximumVertexCount / 2), and for a sonogram it is further divided
    // by the rows. For example, 250 / 1000 · 250000 = 62500, and with 4 sonogram rows 62500 / 4 =
    // 15625. A zero length, or a sonogram with zero rows, yields 0.
    const Case cases[] = {
        { 250, 1000, 500000, false, 0, 62500 },
        { 500, 1000, 500000, false, 0, 125000 },
        { 1000, 1000, 500000, false, 7, 250000 }, // rows only matter for sonograms
        { 250, 0, 500000, false, 0, 0 }, // zero length: no division
        { 250, 1000, 500000, true, 4, 15625 },
        { 250, 1000, 500000, true, 0, 0 }, // sonogram without rows
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PositionToSampleX(c.position, c.length, c.maximumVertexCount, c.sonogram, c.rows), c.x)
            << c.position << " of " << c.length;
}

TEST(Selection, RectangleAndEdgeLines)
{
    // The selection spans x 62500 to 125000 with half height 2. The first six vertices are two
    // triangles filling the rectangle in the first colour. The last four are the two vertical edge
    // lines at each end, in the second colour, all at depth 0.
    const auto v = SelectionVertices(62500, 125000, 2.0f, 0x0000FF, 0x00FF00);
    ASSERT_EQ(v.size(), 10u);
    const float expected[10][2] = { { 62500, 2 }, { 62500, -2 }, { 125000, -2 }, { 125000, -2 }, { 125000, 2 },
                                    { 62500, 2 }, { 62500, 2 }, { 62500, -2 }, { 125000, 2 }, { 125000, -2 } };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        ExpectColor(v[i].color, i < 6 ? TFourSingleArray { 1, 0, 0, 1 } : TFourSingleArray { 0, 1, 0, 1 });
    }
    // The half height here is 840,000,000 times the amplitude passed: 1.0 gives 840e6 and 0.5
    // gives 420e6.
    EXPECT_EQ(ItemSelectionHalfHeight(1.0), 840000000.0f);
    EXPECT_EQ(ItemSelectionHalfHeight(0.5), 420000000.0f);
    // All graphs at amplitude 0 would collapse the rectangle; they count as 1.
    EXPECT_EQ(ItemSelectionHalfHeight(0.0), 840000000.0f);
}

TEST(Selection, HalfHeightStaysWithinWhatTheRasterizerClips)
{
    struct Case {
        float halfHeight;
        double worldScaleY;
        float expected;
    };
    // The half height is kept unless halfHeight·|worldScaleY| exceeds 1e6; above that it becomes
    // 1e6 / |worldScaleY|. For example, 4000 · 283.5 = 1.134e6 becomes about 3527, while 4000 ·
    // 100 = 4e5 stays. A scale of 0 leaves the value as built, and a negative scale is taken by
    // its magnitude.
    const Case cases[] = {
        { 4000, 283.5, static_cast<float>(1e6 / 283.5) }, // 1.13e6 world units: limited
        { 4000, 100, 4000 },
        { 4000, 283500, static_cast<float>(1e6 / 283500) }, // a quiet graph (amplitude 0.001)
        { 840000000, 283.5, static_cast<float>(1e6 / 283.5) },
        { 840000000, 0, 840000000 }, // no transform known: as built
        { 4000, -283500, static_cast<float>(1e6 / 283500) },
    };
    for (const Case& c : cases) {
        const float h = CoveringHalfHeight(c.halfHeight, c.worldScaleY);
        // The test chooses its check from the same product. A limited result is compared with
        // float tolerance and must still reach nearly 1e6 world units, while an unchanged one must
        // match exactly.
        if (c.halfHeight * std::fabs(c.worldScaleY) > 1e6) {
            EXPECT_FLOAT_EQ(h, c.expected) << c.halfHeight << " at " << c.worldScaleY;
            EXPECT_GE(h * std::fabs(c.worldScaleY), 1e6 * 0.999); // still far beyond the view
        } else {
            EXPECT_EQ(h, c.expected) << c.halfHeight << " at " << c.worldScaleY;
        }
    }
}

TEST(Markers, TheActiveMarkerIsWhite)
{
    const std::vector<TMarkerPlacement> markers { { 250, 0x0000FF }, { 500, 0x00FF00 }, { 750, 0x123456 } };
    // MarkerFactor(500000, false, 0) is 250000, so each marker's x is position / 1000 · 250000:
    // 250 becomes 62500, 500 becomes 125000 and 750 becomes 187500. The last argument, 1, marks
    // the marker at index 1 as active: it is drawn white instead of its own colour. Each marker is
    // a vertical line from 4000 to -4000 at depth -1.
    const auto v = MarkerVertices(markers, MarkerFactor(500000, false, 0), 1000, 1);
    ASSERT_EQ(v.size(), 6u);
    const float xs[] = { 62500, 125000, 187500 };
    const TFourSingleArray colors[] = { { 1, 0, 0, 1 }, { 1, 1, 1, 1 }, ColorToVertexColor(0x123456) };
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].x, xs[i]);
        EXPECT_EQ(v[2 * i].y, 4000.0f);
        EXPECT_EQ(v[2 * i + 1].y, -4000.0f);
        EXPECT_EQ(v[2 * i].z, -1.0f);
        ExpectColor(v[2 * i].color, colors[i]);
        ExpectColor(v[2 * i + 1].color, colors[i]);
    }
}

TEST(Markers, ZeroLengthAndNoActiveMarker)
{
    // A length of 0 puts the marker at x = -1 instead of dividing. An active index of -1 matches
    // no marker, so the marker keeps its own colour. An empty marker list yields no vertices at
    // all.
    const auto v = MarkerVertices({ { 250, 0x0000FF } }, 250000, 0, -1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].x, -1.0f);
    ExpectColor(v[0].color, { 1, 0, 0, 1 });
    EXPECT_TRUE(MarkerVertices({}, 250000, 1000, 0).empty());
}

TEST(Markers, FactorUsesIntegerDivision)
{
    struct Case {
        std::uint32_t maximumVertexCount;
        bool sonogram;
        std::uint32_t rows;
        std::int64_t factor;
    };
    // The factor is the count divided by 2 in integer arithmetic, and for a sonogram also by the
    // rows. For example, 500001 with 3 sonogram rows truncates to 83333. Rows are ignored when the
    // display is not a sonogram. A sonogram with 0 rows gives 0, and a count of 1 gives 0 as well.
    for (const Case& c : { Case { 500000, false, 0, 250000 }, Case { 500001, false, 3, 250000 }, Case { 500001, true, 3, 83333 },
                           Case { 500000, true, 0, 0 }, Case { 1, false, 0, 0 } })
        EXPECT_EQ(MarkerFactor(c.maximumVertexCount, c.sonogram, c.rows), c.factor) << c.maximumVertexCount << " / " << c.rows;
}

TEST(Cursor, SolidCursorReadsItsColourAsArgb)
{
    struct Case {
        std::uint32_t argb;
        TFourSingleArray color;
    };
    // The colour is read as 0xAARRGGBB, so alpha comes from the top byte and blue from the low
    // byte. For example, 0x80008000 yields green and alpha of 128/255 each.
    const Case cases[] = {
        { 0xFFFF0000, { 1, 0, 0, 1 } }, // red
        { 0x000000FF, { 0, 0, 1, 0 } }, // the TColor value of red reads as blue
        { 0xFFFFFFFF, { 1, 1, 1, 1 } },
        { 0x80008000, { 0, 128 / 255.0f, 0, 128 / 255.0f } },
    };
    for (const Case& c : cases) {
        // A solid cursor is one vertical line at the given x, from y 4000 to -4000 at depth -0.2.
        const auto v = CursorVertices(true, 1000, c.argb);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].x, 1000.0f);
        EXPECT_EQ(v[1].x, 1000.0f);
        EXPECT_EQ(v[0].y, 4000.0f);
        EXPECT_EQ(v[1].y, -4000.0f);
        EXPECT_FLOAT_EQ(v[0].z, -0.2f);
        ExpectColor(v[0].color, c.color);
    }
}

TEST(Cursor, ShadedCursorIsABandFromBlackToWhite)
{
    // A shaded cursor is two triangles covering x 500 to 1000. Vertices at the cursor's x are
    // white and those at 500 are black, so the band fades in toward the cursor. The ARGB colour
    // passed has no effect on the expected colours.
    const auto v = CursorVertices(false, 1000, 0xFFFF0000);
    ASSERT_EQ(v.size(), 6u);
    const float xs[] = { 500, 500, 1000, 1000, 1000, 500 };
    const float ys[] = { 4000, -4000, -4000, -4000, 4000, 4000 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
        const float shade = xs[i] == 1000 ? 1.0f : 0.0f;
        ExpectColor(v[i].color, { shade, shade, shade, 1 });
    }
    // Vertices 3 and 4 are the cursor line at X.
    EXPECT_EQ(v[3].x, v[4].x);
    EXPECT_NE(v[3].y, v[4].y);
}

TEST(HSL, StandardConversion)
{
    struct Case {
        TColor color;
        double hue, saturation, lightness;
    };
    // TColor keeps red in the low byte, so 0xFF0000 is blue at hue 240. Maroon 0x000080 has
    // lightness (max + min) / 2 = 128/510 and full saturation. Greys, black and white have
    // saturation 0 and hue 0.
    const Case cases[] = {
        { 0x0000FF, 0, 1, 0.5 }, // red
        { 0x00FF00, 120, 1, 0.5 }, // lime
        { 0xFF0000, 240, 1, 0.5 }, // blue
        { 0x00FFFF, 60, 1, 0.5 }, // yellow
        { 0x000080, 0, 1, 128 / 510.0 }, // maroon
        { 0xC0C0C0, 0, 0, 192 / 255.0 },
        { 0x000000, 0, 0, 0 },
        { 0xFFFFFF, 0, 0, 1 },
        { 0xFF00FF, 300, 1, 0.5 }, // fuchsia
    };
    for (const Case& c : cases) {
        const THSLColor hsl = RGBToHSL(c.color);
        EXPECT_NEAR(hsl.Hue, c.hue, 1e-9) << std::hex << c.color;
        EXPECT_NEAR(hsl.Saturation, c.saturation, 1e-9) << std::hex << c.color;
        EXPECT_NEAR(hsl.Lightness, c.lightness, 1e-9) << std::hex << c.color;
        // Each case must convert back to the same colour. Raising the lightness to 1 must give
        // white whatever the hue and saturation.
        EXPECT_EQ(HSLToRGB(hsl), c.color) << std::hex << c.color;
        THSLColor bright = hsl;
        bright.Lightness = 1.0;
        EXPECT_EQ(HSLToRGB(bright), 0xFFFFFFu) << std::hex << c.color;
    }
    // Every byte value survives the round trip.
    for (TColor c = 0; c < 0x1000000; c += 0x010307)
        ASSERT_EQ(HSLToRGB(RGBToHSL(c)), c) << std::hex << c;
    // A hue of -120 wraps to 240, which is blue.
    EXPECT_EQ(HSLToRGB({ -120, 1, 0.5 }), 0xFF0000u); // hue wraps
}

} // namespace
