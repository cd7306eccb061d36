/*
 * Computes the scene's matrices as plain arithmetic: a left-handed look-at camera placed from the
 * view width, a fixed perspective projection, and world matrices for each band. BandTransformTerms
 * picks a vertical scale and offset for each display type, and a horizontal scale and shift from
 * zoom, vertex budget and positions. BandWorldMatrix turns those terms into a matrix, optionally
 * with the start-up rotation. SonogramLaneBand is shared by the samples and overlay transforms so
 * their lanes line up. The frame-rate and follow-playback helpers keep no state of their own;
 * callers hold the tick, the frame count and the positions.
 */
#include "render/SceneTransforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Vertical field of view pi/4: cot(pi/8).
constexpr double kHalfFieldOfView = 0.39269909262657166;
constexpr double kDepthScale = 1.0000200271606445;
// Rows of the view at zoom 1 are 600 units wide; 16.67 position units per row unit.
constexpr double kPositionPerUnit = 16.6666666666;

using TVector3 = std::array<double, 3>;

TVector3 Cross(const TVector3& a, const TVector3& b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}

double Dot(const TVector3& a, const TVector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero-length vector yields fallback instead of a division by zero, so callers always get a
// usable axis even for a degenerate direction.
TVector3 Normalize(const TVector3& v, const TVector3& fallback)
{
    const double length = std::sqrt(Dot(v, v));
    if (length == 0.0)
        return fallback;
    return { v[0] / length, v[1] / length, v[2] / length };
}

// Lane counts below 1 become 1, so the divisions by lanes in MultiOffset, in the multi scale and
// in SonogramLaneBand never divide by zero or flip sign.
std::int32_t LaneCount(std::int32_t multiCount)
{
    return multiCount < 1 ? 1 : multiCount;
}

// The right channel sits lower (-434.25) than the left (-144.75); any id other than right counts
// as left.
double StereoOffset(TSondrelGraphItemStereoID id)
{
    return id == TSondrelGraphItemStereoID::sdgisidRight ? -434.25 : -144.75;
}

// Offset of lane lane, counted from 1, within 580 units shared by lanes slots and moving downward.
// For example, with 2 lanes, lane 1 gives -290 + 145 = -145 and lane 2 gives -580 + 145 = -435.
double MultiOffset(std::int32_t lanes, double lane)
{
    return (-580.0 / lanes) * lane + 580.0 / (2.0 * lanes);
}

} // namespace

// Multiplies the row vector (x, y, z, 1) by m, so row 3 of m carries the translation; no
// perspective divide is done, and r[3] is left holding w.
std::array<float, 4> TransformPoint(const TMatrix4x4& m, float x, float y, float z)
{
    const float p[4] { x, y, z, 1 };
    std::array<float, 4> r {};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            r[j] += p[k] * m.m[k][j];
    return r;
}

std::array<float, 3> CameraEye(double viewWidth, float cameraDistanceOffset)
{
    // At a width of 820 px, x is 0.18 + 299.5 = 299.68; z is offset - 723, so an offset of 0 puts
    // the eye 723 units in front of z = 0.
    return { static_cast<float>(viewWidth / 820 * 0.18 + 299.5), -290.0f, static_cast<float>(cameraDistanceOffset - 723.0) };
}

// Each row i holds the i-th component of the x, y and z axes, and the last row moves the eye to
// the origin, in the row-vector convention of TransformPoint. Because the target shares the eye's
// x and y, an offset below 723 gives zAxis (0,0,1), xAxis (1,0,0) and yAxis (0,1,0), and the
// matrix reduces to a translation by -eye.
TMatrix4x4 CameraView(double viewWidth, float cameraDistanceOffset)
{
    const std::array<float, 3> e = CameraEye(viewWidth, cameraDistanceOffset);
    const TVector3 eye { e[0], e[1], e[2] };
    const TVector3 at { e[0], e[1], 0.0 };
    const TVector3 up { 0, 1, 0 };
    // A camera standing at z = 0 has no direction; it keeps looking along +z.
    const TVector3 zAxis = Normalize({ at[0] - eye[0], at[1] - eye[1], at[2] - eye[2] }, { 0, 0, 1 });
    const TVector3 xAxis = Normalize(Cross(up, zAxis), { 1, 0, 0 });
    const TVector3 yAxis = Cross(zAxis, xAxis);
    TMatrix4x4 r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = static_cast<float>(xAxis[i]);
        r.m[i][1] = static_cast<float>(yAxis[i]);
        r.m[i][2] = static_cast<float>(zAxis[i]);
    }
    r.m[3][0] = static_cast<float>(-Dot(xAxis, eye));
    r.m[3][1] = static_cast<float>(-Dot(yAxis, eye));
    r.m[3][2] = static_cast<float>(-Dot(zAxis, eye));
    r.m[3][3] = 1;
    return r;
}

// Aspect 1: x and y are scaled alike by 1/tan(kHalfFieldOfView). m[2][3] = 1 copies view z into w
// for the divide, and m[3][2] = -kDepthScale makes depth kDepthScale x (z - 1), which is 0 at view
// z = 1.
TMatrix4x4 CameraProjection()
{
    TMatrix4x4 r;
    const float scale = static_cast<float>(1.0 / std::tan(kHalfFieldOfView));
    r.m[0][0] = scale;
    r.m[1][1] = scale;
    r.m[2][2] = static_cast<float>(kDepthScale);
    r.m[2][3] = 1.0f;
    r.m[3][2] = static_cast<float>(-kDepthScale);
    return r;
}

TSondrelType ResolveDisplayType(TSondrelType graphDisplayType, TSondrelType itemDisplayType)
{
    return graphDisplayType == TSondrelType::sdtAsParent ? itemDisplayType : graphDisplayType;
}

TBandTransformTerms BandTransformTerms(const TBandTransformInput& in, TBandTransformKind kind)
{
    const bool samples = kind == TBandTransformKind::Samples;
    const double z = in.Zoom == 0.0 ? 1.0 : in.Zoom;
    const double m = in.MaximumVertexCount;
    const float fx = static_cast<float>(1 + (in.ViewWidth / 820 * 0.0003) / z);
    double sx = (1 / m) * z * (1198.2 - 1 / z);
    // A graph of all-zero samples has amplitude 0: it is drawn at amplitude 1.
    const double graphAmplitude = in.GraphAmplitude == 0.0f ? 1.0 : in.GraphAmplitude;
    // Samples scale by ItemAmplitude / graph amplitude x 210000, narrowed to float, so item 0.5
    // over graph 1 gives 105000; selections use a fixed 205000.
    const double sy = samples ? static_cast<float>((1 / graphAmplitude) * 210000.0 * in.ItemAmplitude) : 205000.0;
    const std::int32_t lanes = LaneCount(in.MultiCount);

    TBandTransformTerms t;
    double scaleY = sy;
    double yo = 0;
    switch (in.DisplayType) {
    case TSondrelType::sdtPositive:
        scaleY = sy * 0.0027;
        yo = -572.5;
        break;
    case TSondrelType::sdtMono:
        scaleY = sy * 0.00135;
        yo = -289.5;
        break;
    case TSondrelType::sdtStereo:
        scaleY = sy * 0.0006615;
        yo = StereoOffset(in.StereoID);
        break;
    case TSondrelType::sdtMulti:
        // Multi lanes divide the mono scale by the lane count and keep a margin (0.95 for samples,
        // 0.98 for selections); Group counts from 0, so it is raised by 1 for MultiOffset.
        scaleY = sy * 0.00135 / lanes * (samples ? 0.95 : 0.98);
        yo = MultiOffset(lanes, in.Group + 1.0);
        break;
    // Only samples get sonogram sizing; a sonogram selection keeps sy 205000 and offset 0 from the
    // defaults above.
    case TSondrelType::sdtSonogramMono:
        if (samples) {
            scaleY = sy * 0.0027;
            yo = -572.5;
            // One lane per graph item, unless SpanLanes keeps the whole item's 566-unit band for
            // elements that cross every lane.
            if (lanes > 1 && !in.SpanLanes) {
                const TSonogramLaneBand band = SonogramLaneBand(lanes, in.Group);
                scaleY *= band.Share;
                yo = band.Bottom;
            }
            const std::uint32_t rows = in.SonogramRowCount;
            // Divides by M / rows instead of M, so M 6000 with 6 rows gives (1/1000) x z x (1198.2
            // - 1/z); rows 0 falls back to a scale of 1 and avoids a division by zero.
            sx = rows == 0 ? 1.0 : (1 / (m / rows)) * z * (1198.2 - 1 / z);
        }
        break;
    default:
        break;
    }
    t.ScaleX = sx * fx * 1.0015;
    t.ScaleY = static_cast<float>(scaleY);
    t.OffsetY = yo - 1.2;
    // Scroll-bar units become world units through kPositionPerUnit; GraphPosition counts once
    // unscaled and once scaled by zoom. For example, P 1000 with Gp 0 gives -60 - 0.8 = -60.8.
    t.ShiftX = (-(in.ItemPosition + in.GraphPosition) - in.GraphPosition * z) / kPositionPerUnit - 0.8;
    return t;
}

// Inverts the band's x scale: the world width of the whole length at this zoom, times
// kPositionPerUnit, scaled by fraction. Fraction 0 gives 0, and zoom 0 is treated as 1, as in
// BandTransformTerms.
double WindowStartItemPosition(double fraction, double zoom, double viewWidth)
{
    const double z = zoom == 0.0 ? 1.0 : zoom;
    const float fx = static_cast<float>(1 + (viewWidth / 820 * 0.0003) / z);
    // The whole length in world units: M vertices half a unit apart at ScaleX.
    const double width = z * (1198.2 - 1 / z) * fx * 1.0015 / 2;
    return fraction * width * kPositionPerUnit;
}

// An offset of exactly -289.5 gives pi/2, and so does 0. For offsets above -289.5, tan(offsetY /
// 723) is added to pi/2; at or below it, tan of the distance from -289.5 over 723 is subtracted.
double StartupRotationFullAngle(double offsetY)
{
    constexpr double halfPi = std::numbers::pi / 2;
    if (offsetY > -289.5)
        return std::tan(offsetY / 723) + halfPi;
    return halfPi - std::tan((offsetY + 289.5) / 723);
}

// The two rotations about x add up to a x (1 - progress): the full start-up angle at progress 0
// and none at 1. They are multiplied in after the scale and x shift but before the y offset.
TMatrix4x4 BandWorldMatrix(const TBandTransformTerms& terms, bool rotate, double progress)
{
    TMatrix4x4 world = MatrixMultiply(MatrixScaling(static_cast<float>(terms.ScaleX), terms.ScaleY, 1),
                                      MatrixTranslation(static_cast<float>(terms.ShiftX), 1, 1));
    if (rotate) {
        const double a = StartupRotationFullAngle(terms.OffsetY);
        world = MatrixMultiply(world, MatrixMultiply(MatrixRotationX(static_cast<float>(a)),
                                                     MatrixRotationX(static_cast<float>(-progress * a))));
    }
    return MatrixMultiply(world, MatrixTranslation(1, static_cast<float>(terms.OffsetY), 1));
}

// A start time of 0 means not yet started, so the first call adopts now and returns progress 0;
// the caller must store StartTime back. For example, start 1000, now 1250 and duration 500 give
// 0.5; a duration of 0 finishes on the first step.
TStartupRotationStep StepStartupRotation(double now, double startTime, double duration)
{
    TStartupRotationStep step;
    step.StartTime = startTime == 0.0 ? now : startTime;
    const double elapsed = now - step.StartTime;
    if (elapsed >= duration) {
        step.Finished = true;
        step.Progress = 1;
        return step;
    }
    step.Progress = elapsed / duration;
    return step;
}

TSonogramLaneBand SonogramLaneBand(std::int32_t lanes, std::int32_t lane)
{
    // The whole item spans 566 units up from -572.5; each lane keeps 2 % of its slot free above and
    // below, so that neighbouring lanes stay apart.
    const std::int32_t count = LaneCount(lanes);
    const double slot = 566.0 / count;
    const std::int32_t fromBottom = count - 1 - std::clamp(lane, 0, count - 1);
    // Lane 0 sits at the top because fromBottom counts back from count - 1, and out-of-range lanes
    // clamp to the nearest lane. For example, with 2 lanes, lane 0 gets slot 283, bottom -572.5 +
    // 283 + 5.66 = -283.84, and share 0.48.
    return { -572.5 + fromBottom * slot + 0.02 * slot, 0.96 / count };
}

// Uses the same band offsets as BandTransformTerms but without its -1.2, and with overlay heights
// of 566, 283, 139 or 269 / lanes. Row already counts from 1, so sonogram lanes pass row - 1 to
// SonogramLaneBand, which counts from 0.
TMatrix4x4 OverlayWorldMatrix(double viewWidth, TSondrelType itemDisplayType, TSondrelGraphItemStereoID stereoID,
                              std::int32_t row, std::int32_t multiCount)
{
    const float sx = static_cast<float>(static_cast<float>(1 + viewWidth / 820 * 0.0003) * 0.9995);
    double sy = 283;
    double yo = 0;
    switch (itemDisplayType) {
    case TSondrelType::sdtPositive:
    case TSondrelType::sdtSonogramMono:
        sy = 566;
        yo = -572.5;
        if (itemDisplayType == TSondrelType::sdtSonogramMono && multiCount > 1) {
            const TSonogramLaneBand band = SonogramLaneBand(multiCount, row - 1);
            sy *= band.Share;
            yo = band.Bottom;
        }
        break;
    case TSondrelType::sdtMono:
        sy = 283;
        yo = -289.5;
        break;
    case TSondrelType::sdtStereo:
        sy = 139;
        yo = StereoOffset(stereoID);
        break;
    case TSondrelType::sdtMulti: {
        const std::int32_t lanes = LaneCount(multiCount);
        sy = 269.0 / lanes;
        yo = MultiOffset(lanes, row);
        break;
    }
    default:
        break;
    }
    return MatrixMultiply(MatrixScaling(sx, static_cast<float>(sy), 1), MatrixTranslation(0, static_cast<float>(yo), 1));
}

bool UpdateFrameRate(std::uint32_t now, std::uint32_t& lastTick, std::uint32_t& frames, std::uint32_t& fps)
{
    // The unsigned subtraction keeps elapsed correct across a wrap of the millisecond counter. For
    // example, 90 frames over 1500 ms give trunc(60) = 60 fps.
    const std::uint32_t elapsed = now - lastTick;
    if (elapsed <= 1000)
        return false;
    fps = static_cast<std::uint32_t>(std::trunc(static_cast<double>(frames) * 1000.0 / elapsed));
    lastTick = now;
    frames = 0;
    return true;
}

// Follows only while more than half the visible length remains after the position, and then
// centres the window on it, never starting before 0. For example, length 1000, visible 200 and
// position 300 leave 700 > 100, so the new start is 200; at position 950 only 50 remain and
// following stops. Length 0 returns before the division.
TFollowPlayback FollowPlayback(double playbackPosition, double length, double visibleLength)
{
    TFollowPlayback follow;
    if (length == 0.0)
        return follow;
    const double f = playbackPosition / length;
    if (length - length * f > visibleLength / 2) {
        follow.Follow = true;
        follow.Fraction = f;
        follow.NewPosition = std::max(0.0, length * f - visibleLength / 2);
    }
    return follow;
}
