// Camera, band transforms, start-up rotation and frame arithmetic, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "render/SceneTransforms.h"

namespace {

using T = TSondrelType;
using S = TSondrelGraphItemStereoID;

// World-space y of model y for a band transform without rotation.
float WorldY(const TBandTransformTerms& terms, float y)
{
    // The band matrix is built without the rotation arguments, and only the world y (index 1) is
    // returned.
    return TransformPoint(BandWorldMatrix(terms), 0, y, 0)[1];
}

TEST(Camera, EyeAndViewForAView820Wide)
{
    // A view 820 wide with offset 0 puts the eye at (299.68, -290, -723). A wider view moves x
    // slightly (1640 wide gives 299.86), and an offset of 100 moves z from -723 to -623.
    const auto eye = CameraEye(820, 0);
    EXPECT_FLOAT_EQ(eye[0], 299.68f);
    EXPECT_FLOAT_EQ(eye[1], -290.0f);
    EXPECT_FLOAT_EQ(eye[2], -723.0f);
    // The view is the translation by minus the eye.
    const TMatrix4x4 view = CameraView(820, 0);
    const auto p = TransformPoint(view, 299.68f, -290.0f, -723.0f);
    EXPECT_NEAR(p[0], 0, 1e-4);
    EXPECT_NEAR(p[1], 0, 1e-4);
    EXPECT_NEAR(p[2], 0, 1e-4);
    const auto q = TransformPoint(view, 300.68f, -289.0f, 0);
    EXPECT_NEAR(q[0], 1, 1e-4);
    EXPECT_NEAR(q[1], 1, 1e-4);
    EXPECT_NEAR(q[2], 723, 1e-3);
    // The offset moves the camera closer; a camera at z = 0 keeps looking along +z.
    EXPECT_FLOAT_EQ(CameraEye(1640, 100)[0], 299.86f);
    EXPECT_FLOAT_EQ(CameraEye(820, 100)[2], -623.0f);
    // An offset of 723 places the eye at z = 0, so z passes through unchanged: 10 stays 10.
    const auto r = TransformPoint(CameraView(820, 723), 299.68f, -290.0f, 10);
    EXPECT_NEAR(r[2], 10, 1e-4);
}

TEST(Camera, Projection)
{
    // The diagonal 2.4142134 equals cot(22.5°), a 45-degree field of view. m[2][3] = 1 with
    // m[3][3] = 0 makes w take the view-space z, as in a row-vector perspective matrix. m[3][2] is
    // exactly minus m[2][2].
    const TMatrix4x4 p = CameraProjection();
    EXPECT_FLOAT_EQ(p.m[0][0], 2.4142134f);
    EXPECT_FLOAT_EQ(p.m[1][1], 2.4142134f);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.0000200271606445f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.0000200271606445f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);
}

struct BandCase {
    const char* name;
    TBandTransformInput input;
    TBandTransformKind kind;
    float scaleY;
    double offsetY; // yo after the -1.2
};

TEST(BandTransforms, ScaleAndOffsetByDisplayType)
{
    // Builds an input from a display type, a stereo side, a lane index (Group, from 0) and a lane
    // count (MultiCount). Every other field keeps its TBandTransformInput default.
    auto in = [](T type, S stereo = S::sdgisidLeft, std::int32_t group = 0, std::int32_t multi = 1) {
        TBandTransformInput i;
        i.DisplayType = type;
        i.StereoID = stereo;
        i.Group = group;
        i.MultiCount = multi;
        return i;
    };
    const auto samples = TBandTransformKind::Samples;
    const auto selection = TBandTransformKind::Selection;
    // Relative to mono's 283.5: positive and sonogram double it to 567, stereo takes 0.49 of it
    // (138.915), and multi takes 0.95 of it (269.325), divided by the lane count (67.33125 for 4).
    // Lane offsets fall by 145 per lane. As-parent keeps only the -1.2, and the selection kind
    // uses its own scales.
    const BandCase cases[] = {
        { "mono", in(T::sdtMono), samples, 283.5f, -290.7 },
        { "positive", in(T::sdtPositive), samples, 567.0f, -573.7 },
        { "stereo left", in(T::sdtStereo), samples, 138.915f, -145.95 },
        { "stereo right", in(T::sdtStereo, S::sdgisidRight), samples, 138.915f, -435.45 },
        { "multi lane 1", in(T::sdtMulti, S::sdgisidLeft, 0, 4), samples, 67.33125f, -73.7 },
        { "multi lane 2", in(T::sdtMulti, S::sdgisidLeft, 1, 4), samples, 67.33125f, -218.7 },
        { "multi lane 3", in(T::sdtMulti, S::sdgisidLeft, 2, 4), samples, 67.33125f, -363.7 },
        { "multi lane 4", in(T::sdtMulti, S::sdgisidLeft, 3, 4), samples, 67.33125f, -508.7 },
        { "multi without lanes", in(T::sdtMulti, S::sdgisidLeft, 0, 0), samples, 269.325f, -291.2 },
        { "sonogram", in(T::sdtSonogramMono), samples, 567.0f, -573.7 },
        { "as parent", in(T::sdtAsParent), samples, 210000.0f, -1.2 },
        { "selection mono", in(T::sdtMono), selection, 276.75f, -290.7 },
        { "selection multi", in(T::sdtMulti, S::sdgisidLeft, 1, 4), selection, 67.80375f, -218.7 },
        { "selection sonogram", in(T::sdtSonogramMono), selection, 205000.0f, -1.2 },
    };
    for (const BandCase& c : cases) {
        const TBandTransformTerms t = BandTransformTerms(c.input, c.kind);
        // ScaleY is compared as float, but OffsetY as a double within 1e-9, so a rounding
        // difference in the offset's constant terms would show.
        EXPECT_FLOAT_EQ(t.ScaleY, c.scaleY) << c.name;
        EXPECT_NEAR(t.OffsetY, c.offsetY, 1e-9) << c.name;
    }
}

TEST(BandTransforms, MonoSampleLandsOnItsBand)
{
    TBandTransformInput in;
    in.DisplayType = T::sdtMono;
    const TBandTransformTerms t = BandTransformTerms(in, TBandTransformKind::Samples);
    // Model y 0 lands 1 above the offset: -290.7 + 1 = -289.7. Each model unit of y then spans
    // ScaleY world units, and z comes out as 2.
    EXPECT_NEAR(WorldY(t, 0), -289.7f, 1e-3);
    EXPECT_NEAR(WorldY(t, 1) - WorldY(t, 0), 283.5f, 1e-3);
    EXPECT_EQ(TransformPoint(BandWorldMatrix(t), 0, 0, 0)[2], 2.0f);
    // Stereo halves.
    in.DisplayType = T::sdtStereo;
    // The stereo halves follow the same +1 rule: -145.95 + 1 for the left side and -435.45 + 1 for
    // the right.
    EXPECT_NEAR(WorldY(BandTransformTerms(in, TBandTransformKind::Samples), 0), -144.95f, 1e-3);
    in.StereoID = S::sdgisidRight;
    EXPECT_NEAR(WorldY(BandTransformTerms(in, TBandTransformKind::Samples), 0), -434.45f, 1e-3);
}

TEST(BandTransforms, AmplitudesScaleTheHeight)
{
    struct Case {
        float graphAmplitude, itemAmplitude, scaleY;
    };
    // A graph of all-zero samples (amplitude 0) is drawn as if its amplitude were 1.
    for (const Case& c : { Case { 1, 1, 283.5f }, Case { 0.5f, 1, 567.0f }, Case { 2, 1, 141.75f }, Case { 1, 2, 567.0f },
                           Case { 0, 1, 283.5f }, Case { 1, 0, 0.0f } }) {
        TBandTransformInput in;
        in.GraphAmplitude = c.graphAmplitude;
        in.ItemAmplitude = c.itemAmplitude;
        const TBandTransformTerms t = BandTransformTerms(in, TBandTransformKind::Samples);
        EXPECT_FLOAT_EQ(t.ScaleY, c.scaleY) << c.graphAmplitude << " " << c.itemAmplitude;
        // The x scale must stay finite even when an amplitude is 0.
        EXPECT_TRUE(std::isfinite(t.ScaleX));
        // The selection transform ignores amplitudes.
        EXPECT_FLOAT_EQ(BandTransformTerms(in, TBandTransformKind::Selection).ScaleY, 276.75f);
    }
}

TEST(BandTransforms, HorizontalScaleAndShift)
{
    TBandTransformInput in;
    in.MaximumVertexCount = 500000;
    in.ViewWidth = 820;
    TBandTransformTerms t = BandTransformTerms(in, TBandTransformKind::Samples);
    // At zoom 1 the M / 2 x units of the data span about 600 world units from x = 0.2.
    const float fx = static_cast<float>(1 + 0.0003);
    // At zoom 1 the x scale is (1 / M) · 1197.2 · (1 + 0.0003) · 1.0015, with shift -0.8. World x
    // is ScaleX·x + ShiftX + 1, so the midpoint M / 2 lands at 250000·ScaleX + 0.2.
    EXPECT_NEAR(t.ScaleX, (1.0 / 500000) * 1197.2 * fx * 1.0015, 1e-12);
    EXPECT_NEAR(t.ShiftX, -0.8, 1e-12);
    EXPECT_NEAR(TransformPoint(BandWorldMatrix(t), 250000, 0, 0)[0], 250000 * t.ScaleX + 0.2, 1e-3);
    // Zoom doubles the width; the item position shifts it.
    in.Zoom = 2;
    in.ItemPosition = 5000;
    t = BandTransformTerms(in, TBandTransformKind::Samples);
    // At zoom 2 the constants become 2 · 1197.7 and 1 + 0.00015.
    EXPECT_NEAR(t.ScaleX, (1.0 / 500000) * 2 * 1197.7 * static_cast<float>(1 + 0.00015) * 1.0015, 1e-12);
    // The shift is -(ItemPosition + (1 + Zoom)·GraphPosition) / 16.666… - 0.8. With item position
    // 5000 this gives -300 - 0.8; with graph position -900 at zoom 2, 2700 / 16.666… - 0.8.
    EXPECT_NEAR(t.ShiftX, -5000 / 16.6666666666 - 0.8, 1e-9);
    // The graph item's own position is counted (1 + Z) times.
    in.ItemPosition = 0;
    in.GraphPosition = -900;
    EXPECT_NEAR(BandTransformTerms(in, TBandTransformKind::Samples).ShiftX, 2700 / 16.6666666666 - 0.8, 1e-9);
    // A zoom of 0 would divide by zero: it counts as 1.
    in.Zoom = 0;
    in.GraphPosition = 0;
    EXPECT_NEAR(BandTransformTerms(in, TBandTransformKind::Samples).ScaleX, (1.0 / 500000) * 1197.2 * fx * 1.0015, 1e-12);
}

TEST(BandTransforms, SonogramScaleIsTheSameOwnOrInherited)
{
    TBandTransformInput own;
    own.MaximumVertexCount = 300000;
    own.SonogramRowCount = 256;
    // ResolveDisplayType keeps the item's own type unless that type is as-parent, in which case it
    // takes the parent's. Both inputs therefore resolve to a sonogram and must give the exact same
    // ScaleX.
    own.DisplayType = ResolveDisplayType(T::sdtSonogramMono, T::sdtMono);
    TBandTransformInput inherited = own;
    inherited.DisplayType = ResolveDisplayType(T::sdtAsParent, T::sdtSonogramMono);
    const auto a = BandTransformTerms(own, TBandTransformKind::Samples);
    const auto b = BandTransformTerms(inherited, TBandTransformKind::Samples);
    EXPECT_EQ(a.ScaleX, b.ScaleX);
    // For a sonogram the 1 / M factor becomes rows / M: 256 / 300000.
    EXPECT_NEAR(a.ScaleX, (256.0 / 300000) * 1197.2 * static_cast<float>(1.0003) * 1.0015, 1e-12);
    // Without rows the x scale is 1 (times the view factors).
    own.SonogramRowCount = 0;
    // With zero rows the vertex count drops out entirely, leaving only the view factors.
    EXPECT_NEAR(BandTransformTerms(own, TBandTransformKind::Samples).ScaleX, static_cast<float>(1.0003) * 1.0015, 1e-9);
    // The selection transform has no sonogram row.
    EXPECT_NEAR(BandTransformTerms(inherited, TBandTransformKind::Selection).ScaleX,
                (1.0 / 300000) * 1197.2 * static_cast<float>(1.0003) * 1.0015, 1e-12);
}

TEST(OverlayTransform, BandsOfEachLayout)
{
    struct Case {
        const char* name;
        T type;
        S stereo;
        std::int32_t row, multi;
        float centre, halfHeight;
    };
    const Case cases[] = {
        { "mono", T::sdtMono, S::sdgisidLeft, 0, 0, -289.5f, 283 },
        { "positive", T::sdtPositive, S::sdgisidLeft, 0, 0, -572.5f, 566 },
        { "sonogram", T::sdtSonogramMono, S::sdgisidLeft, 0, 0, -572.5f, 566 },
        { "stereo left", T::sdtStereo, S::sdgisidLeft, 0, 0, -144.75f, 139 },
        { "stereo right", T::sdtStereo, S::sdgisidRight, 0, 0, -434.25f, 139 },
        { "multi row 1", T::sdtMulti, S::sdgisidLeft, 1, 4, -72.5f, 67.25f },
        { "multi row 2", T::sdtMulti, S::sdgisidLeft, 2, 4, -217.5f, 67.25f },
        { "multi row 3", T::sdtMulti, S::sdgisidLeft, 3, 4, -362.5f, 67.25f },
        { "multi row 4", T::sdtMulti, S::sdgisidLeft, 4, 4, -507.5f, 67.25f },
        { "multi without lanes", T::sdtMulti, S::sdgisidLeft, 1, 0, -290.0f, 269 },
        { "other", T::sdtAsParent, S::sdgisidLeft, 0, 0, 0, 283 },
    };
    for (const Case& c : cases) {
        const TMatrix4x4 m = OverlayWorldMatrix(820, c.type, c.stereo, c.row, c.multi);
        // Overlay y 0 at z 1 marks the band centre, and y 1 marks centre plus half height. Multi
        // rows count from 1 and step down by 145, while an as-parent type centres at 0. The world
        // z comes out as 2 in every case.
        EXPECT_FLOAT_EQ(TransformPoint(m, 0, 0, 1)[1], c.centre) << c.name;
        EXPECT_FLOAT_EQ(TransformPoint(m, 0, 1, 1)[1] - c.centre, c.halfHeight) << c.name;
        EXPECT_FLOAT_EQ(TransformPoint(m, 0, 0, 1)[2], 2.0f) << c.name;
    }
    // The grid is fixed on the view: x scale from the width only.
    const float sx = static_cast<float>(static_cast<float>(1 + 0.0003) * 0.9995);
    EXPECT_FLOAT_EQ(TransformPoint(OverlayWorldMatrix(820, T::sdtMono, S::sdgisidLeft, 0, 0), 600, 0, 1)[0], 600 * sx);
}

TEST(StartupRotation, FullAnglePerRow)
{
    struct Case {
        double offsetY, angle;
    };
    // The full angle, used with sin and cos and so in radians, grows as a row's offset gets more
    // negative: -145.95 gives about 1.366, -290.7 about 1.572, and -573.7 about 1.985.
    for (const Case& c : { Case { -290.7, 1.57246 }, Case { -573.7, 1.98546 }, Case { -145.95, 1.36617 } })
        EXPECT_NEAR(StartupRotationFullAngle(c.offsetY), c.angle, 1e-4) << c.offsetY;
}

TEST(StartupRotation, SwingsFlatWithinTheDuration)
{
    // The first frame fixes the start time.
    TStartupRotationStep step = StepStartupRotation(1000, 0, 500);
    EXPECT_EQ(step.StartTime, 1000);
    EXPECT_FALSE(step.Finished);
    EXPECT_EQ(step.Progress, 0);
    struct Case {
        double now;
        bool finished;
        double progress;
    };
    // Progress is (now - start) / duration: 250 / 500 = 0.5 and 499 / 500 = 0.998. From 500 ms on,
    // the step is finished and progress stays at 1. A duration of 0 finishes at once.
    for (const Case& c : { Case { 1250, false, 0.5 }, Case { 1499, false, 0.998 }, Case { 1500, true, 1 }, Case { 9000, true, 1 } }) {
        step = StepStartupRotation(c.now, 1000, 500);
        EXPECT_EQ(step.StartTime, 1000);
        EXPECT_EQ(step.Finished, c.finished) << c.now;
        EXPECT_NEAR(step.Progress, c.progress, 1e-12) << c.now;
    }
    EXPECT_TRUE(StepStartupRotation(1000, 1000, 0).Finished);
}

TEST(StartupRotation, HalfWayTurnsTheRowByHalfItsAngle)
{
    TBandTransformInput in;
    in.DisplayType = T::sdtMono;
    const TBandTransformTerms t = BandTransformTerms(in, TBandTransformKind::Samples);
    const double a = StartupRotationFullAngle(t.OffsetY);
    const double half = a / 2;
    // Model (0, 1, 0) is (xt, sy + 1, 1) before the rotation.
    const double y = t.ScaleY + 1, z = 1;
    // Progress 0.5 turns the row by full·(1 - 0.5), half the full angle.
    const auto p = TransformPoint(BandWorldMatrix(t, true, 0.5), 0, 1, 0);
    EXPECT_NEAR(p[1], y * std::cos(half) - z * std::sin(half) + t.OffsetY, 1e-2);
    EXPECT_NEAR(p[2], y * std::sin(half) + z * std::cos(half) + 1, 1e-2);
    // At the start the row stands edge-on (turned by the full angle), at the end flat.
    const auto start = TransformPoint(BandWorldMatrix(t, true, 0), 0, 1, 0);
    EXPECT_NEAR(start[1], y * std::cos(a) - z * std::sin(a) + t.OffsetY, 1e-2);
    const auto end = TransformPoint(BandWorldMatrix(t, true, 1), 0, 1, 0);
    // At progress 1 the angle is 0, so the result must match the band matrix built without
    // rotation.
    EXPECT_NEAR(end[1], WorldY(t, 1), 1e-3);
}

TEST(FrameRate, CountsFramesPerSecond)
{
    struct Case {
        std::uint32_t lastTick, now, frames;
        bool updated;
        std::uint32_t fps;
    };
    // The rate is frames·1000 / elapsed ms and is computed only once more than 1000 ms have
    // passed. For example, 51 frames in 1020 ms give 50. Unsigned subtraction spans the tick wrap:
    // 0x400 - 0xFFFFFF00 is 1280 ms, so 128 frames give 100.
    const Case cases[] = {
        { 5000, 6020, 51, true, 50 },
        { 5000, 6000, 51, false, 7 }, // not more than a second yet
        { 5000, 7000, 100, true, 50 },
        { 0xFFFFFF00u, 0x00000400u, 128, true, 100 }, // the tick count wraps
        { 0, 5000, 0, true, 0 },
    };
    for (const Case& c : cases) {
        // The rate starts at 7 so a call that does not update can be seen to leave it alone. On an
        // update, the last tick becomes now and the frame count resets to 0.
        std::uint32_t last = c.lastTick, frames = c.frames, fps = 7;
        EXPECT_EQ(UpdateFrameRate(c.now, last, frames, fps), c.updated) << c.now;
        EXPECT_EQ(fps, c.fps) << c.now;
        EXPECT_EQ(last, c.updated ? c.now : c.lastTick);
        EXPECT_EQ(frames, c.updated ? 0u : c.frames);
    }
}

TEST(FollowPlayback, StopsNearTheEnd)
{
    struct Case {
        double position, length, visible;
        bool follow;
        double fraction, newPosition;
    };
    // Following needs at least 0.15 of the length left after the position. The fraction is
    // position / length, and the new position is position minus half the visible span, clamped at
    // 0: 500 - 150 = 350, while 100 - 150 clamps to 0.
    const Case cases[] = {
        { 900, 1000, 300, false, 0, 0 }, // 0.1 of the length left < 0.15
        { 500, 1000, 300, true, 0.5, 350 },
        { 100, 1000, 300, true, 0.1, 0 }, // not before the start
        { 500, 0, 300, false, 0, 0 }, // no length: nothing to follow
    };
    for (const Case& c : cases) {
        const TFollowPlayback f = FollowPlayback(c.position, c.length, c.visible);
        EXPECT_EQ(f.Follow, c.follow) << c.position;
        if (c.follow) {
            EXPECT_DOUBLE_EQ(f.Fraction, c.fraction);
            EXPECT_DOUBLE_EQ(f.NewPosition, c.newPosition);
        }
    }
}

TEST(BandTransforms, SonogramLanesSplitTheItemTopDownAndOverlaysSpanThem)
{
    // Lane counts of 0 or 1 leave the whole-item terms. With 2 or more lanes, each lane gets an
    // equal share of 96% of the item's height, stacked top-down without overlap. Setting SpanLanes
    // gives back the whole item's scale.
    TBandTransformInput in;
    in.MaximumVertexCount = 300000;
    in.SonogramRowCount = 256;
    in.DisplayType = T::sdtSonogramMono;
    const auto whole = BandTransformTerms(in, TBandTransformKind::Samples);
    const float bottom = WorldY(whole, 0), top = WorldY(whole, 1);
    const float itemGrid = TransformPoint(OverlayWorldMatrix(820, T::sdtSonogramMono, S::sdgisidLeft, 0, 0), 0, 0, 1)[1];
    for (const std::int32_t lanes : { 0, 1 }) {
        // Without lanes, as before: the whole item.
        in.MultiCount = lanes;
        in.Group = 0;
        const auto terms = BandTransformTerms(in, TBandTransformKind::Samples);
        EXPECT_EQ(terms.ScaleY, whole.ScaleY);
        EXPECT_EQ(terms.OffsetY, whole.OffsetY);
    }
    for (const std::int32_t lanes : { 2, 3, 8 }) {
        in.MultiCount = lanes;
        // "above" starts at the item's top and then takes each lane's bottom, so every later lane
        // must lie strictly below the one before it.
        float above = top;
        for (std::int32_t lane = 0; lane < lanes; ++lane) {
            in.Group = lane;
            in.SpanLanes = false;
            const auto terms = BandTransformTerms(in, TBandTransformKind::Samples);
            const float laneTop = WorldY(terms, 1), laneBottom = WorldY(terms, 0);
            // Each lane below the one before, apart from it, all within the item, of equal heights.
            EXPECT_LT(laneTop, above) << lanes << " lanes, lane " << lane;
            EXPECT_GT(laneBottom, bottom - 1e-3f) << lanes << " lanes, lane " << lane;
            EXPECT_NEAR(laneTop - laneBottom, (top - bottom) * 0.96 / lanes, 1e-2) << lanes;
            above = laneBottom;
            // The grid of the lane (rows from 1) stands to the lane's cells as the item's grid to its cells.
            const TMatrix4x4 grid = OverlayWorldMatrix(820, T::sdtSonogramMono, S::sdgisidLeft, lane + 1, lanes);
            EXPECT_NEAR(TransformPoint(grid, 0, 0, 1)[1] - laneBottom, itemGrid - bottom, 1e-2) << lanes;
            // What spans the lanes (markers, cursor) takes the whole item.
            in.SpanLanes = true;
            EXPECT_EQ(BandTransformTerms(in, TBandTransformKind::Samples).ScaleY, whole.ScaleY);
        }
    }
}

} // namespace
