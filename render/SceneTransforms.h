// The scene's matrices: the camera, the world transforms that place the
// samples, the selections and the overlays in their bands, the start-up
// rotation, and the small frame arithmetic (frame rate, following playback).
// Plain values in, plain values out: no device, no widgets.
#pragma once

#include <array>
#include <cstdint>

#include "component/SondrelTypes.h"
#include "render/SD3DMatrix.h"

//! (x, y, z, 1) x M (row vector).
std::array<float, 4> TransformPoint(const TMatrix4x4& m, float x, float y, float z);

//! Eye of the camera for a view W pixels wide; it looks along +z.
std::array<float, 3> CameraEye(double viewWidth, float cameraDistanceOffset);
//! Left-handed look-at from the eye to the point straight ahead of it at z = 0.
TMatrix4x4 CameraView(double viewWidth, float cameraDistanceOffset);
//! Left-handed perspective, field of view pi/4, aspect 1, near 1, far about 50000.
TMatrix4x4 CameraProjection();

//! Display type of a graph item: its own, or its item's for sdtAsParent.
TSondrelType ResolveDisplayType(TSondrelType graphDisplayType, TSondrelType itemDisplayType);

//! What the samples and selection transforms read.
struct TBandTransformInput {
    double ViewWidth { 820 }; //!< W, pixels
    double Zoom { 1 }; //!< the item's Zoom; 0 counts as 1
    double MaximumVertexCount { 1 }; //!< M, the item's
    float GraphAmplitude { 1 }; //!< the graph item's SampleAmplitude; 0 counts as 1
    float ItemAmplitude { 1 }; //!< the item's SampleAmplitude
    TSondrelType DisplayType { TSondrelType::sdtMono }; //!< resolved display type
    TSondrelGraphItemStereoID StereoID { TSondrelGraphItemStereoID::sdgisidLeft };
    std::int32_t Group { 0 }; //!< lane of the multi layout
    std::int32_t MultiCount { 1 }; //!< lanes of the multi layout; below 1 counts as 1
    std::uint32_t SonogramRowCount { 0 };
    //! A sonogram item with MultiCount above 1 shows one lane per graph item (Group from 0 at the top);
    //! true: the transform of the whole item instead, for what spans every lane (markers, cursor).
    bool SpanLanes { false };
    double ItemPosition { 0 }; //!< P, the item's Position in scroll-bar units
    double GraphPosition { 0 }; //!< Gp, the graph item's stored position
};

//! Which band transform: the samples or a graph item's selection.
enum class TBandTransformKind : std::uint8_t { Samples, Selection };

//! Scales, offsets and shift of a band transform before they become a matrix.
struct TBandTransformTerms {
    double ScaleX { 0 }; //!< sx x fx x 1.0015
    float ScaleY { 0 }; //!< sy
    double OffsetY { 0 }; //!< yo, including the -1.2
    double ShiftX { 0 }; //!< xt
};
TBandTransformTerms BandTransformTerms(const TBandTransformInput& in, TBandTransformKind kind);

//! ItemPosition that puts the data fraction Fraction of the length at the band's
//! left edge at Zoom: the shift that matches the band's x scale exactly, so the
//! window start stays at the edge at every zoom (Fraction x Zoom x 10000 drifts
//! from it by about 2e-6 of the whole length, a pixel by zoom 10^3).
double WindowStartItemPosition(double fraction, double zoom, double viewWidth);

//! World matrix of a band transform; with Rotate, the row is turned about x by
//! its full start-up angle x (1 - Progress).
TMatrix4x4 BandWorldMatrix(const TBandTransformTerms& terms, bool rotate = false, double progress = 1);

//! Full start-up angle of a row whose offset (after the -1.2) is OffsetY.
double StartupRotationFullAngle(double offsetY);

//! One step of the start-up rotation at time Now (ms).
struct TStartupRotationStep {
    double StartTime { 0 }; //!< the start time to keep (set on the first frame)
    bool Finished { false }; //!< the rotation is over: clear StartupAnim, draw flat
    double Progress { 1 }; //!< elapsed / duration while running
};
TStartupRotationStep StepStartupRotation(double now, double startTime, double duration);

//! Bottom (world units) and height of lane Lane (0 at the top) of a sonogram item of Lanes lanes.
struct TSonogramLaneBand {
    double Bottom { 0 };
    double Share { 1 }; //!< of the whole item's height
};
TSonogramLaneBand SonogramLaneBand(std::int32_t lanes, std::int32_t lane);

//! World matrix of the overlay grid of one band (Row counts lanes from 1; a sonogram item with more
//! than one lane counts them too).
TMatrix4x4 OverlayWorldMatrix(double viewWidth, TSondrelType itemDisplayType, TSondrelGraphItemStereoID stereoID,
                              std::int32_t row, std::int32_t multiCount);

//! Frame-rate count: when more than 1000 ms have passed since LastTick (wrapping
//! 32-bit arithmetic), Fps is set, LastTick becomes Now, Frames 0; returns true then.
bool UpdateFrameRate(std::uint32_t now, std::uint32_t& lastTick, std::uint32_t& frames, std::uint32_t& fps);

//! Whether the view follows a playback position, and where to.
struct TFollowPlayback {
    bool Follow { false };
    double Fraction { 0 }; //!< position / length, sent to the scroll bar
    double NewPosition { 0 }; //!< start of the visible window, data units
};
TFollowPlayback FollowPlayback(double playbackPosition, double length, double visibleLength);
