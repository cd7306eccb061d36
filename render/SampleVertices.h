// Vertex generation from samples, apart from any device: a builder's samples
// and settings in, the vertex array and the amplitude statistics out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/SondrelGraphItems.h"
#include "component/SondrelTypes.h"
#include "render/SD3DTypes.h"

//! Which geometry to build.
enum class TSampleGeometryKind : std::uint8_t { Lines, Bars, Sonogram };

//! Everything a builder reads from the component, the item and the graph item.
struct TSampleGeometryInput {
    const void* Samples { nullptr }; //!< SampleCount elements of GraphDataType
    std::uint32_t SampleCount { 0 };
    std::uint32_t SonogramRowCount { 0 };
    TGraphDataType GraphDataType { TGraphDataType::sdgdtSample };
    TColor Color { 0x00BB00 };
    TColor BottomColor { 0 };
    TSondrelGraphItemColorFrom ColorFrom { TSondrelGraphItemColorFrom::sdgicfGlobal };
    std::int64_t MaximumVertexCount { 500000 };
    TSondrelItemAxisRangeType RangeType { TSondrelItemAxisRangeType::sdiartAutomaticMaximum };
    double CustomRangeMaximum { 1.0 };
    double CustomRangeMinimum { 0.0 };
};

//! The decimation a builder plans before generating.
struct TSamplePlan {
    double Step { 1.0 }; //!< samples (columns for sonograms) per step
    std::uint64_t PlannedSteps { 0 }; //!< N = Round(S / step), or Round(C / step)
    std::uint64_t AllocatedVertices { 0 }; //!< room for N + 1 steps
    std::int64_t AllocatedBytes { 0 }; //!< that room at 28 bytes per vertex
};

//! The result of a builder before upload.
struct TSampleGeometry {
    std::vector<TDXVertex> Vertices; //!< allocated once; size() is the vertex count
    float SampleAmplitude { 0 }; //!< height of the amplitude range
    double MinimumAmplitudeValue { 0 }; //!< lower end of the amplitude range
};

//! Largest vertex array a builder accepts: a buffer of 2 GiB or more cannot be
//! created, so a larger request is refused as if memory had run out.
inline constexpr std::int64_t MaximumVertexArrayBytes = 0x7FFFFFFF;

//! Plans the step and the array. Raises ESondrelArithmeticError when
//! MaximumVertexCount is 0 (the step would divide by zero).
TSamplePlan PlanSampleGeometry(TSampleGeometryKind kind, const TSampleGeometryInput& input);

//! The last column index the sonogram builder's step loop may reach (at least 0).
double SonogramLastColumn(const TSampleGeometryInput& input);

//! The column the sonogram builder draws as step (of the plan's step).
std::uint64_t SonogramStepColumn(const TSamplePlan& plan, std::uint64_t step);

//! The six vertices (two triangles) of each of the first rows cells of a column, drawn as step:
//! 6 x rows vertices into vertices.
void SonogramColumnVertices(const std::uint32_t* cells, std::uint64_t rows, std::uint64_t step, TDXVertex* vertices);

//! Builds the vertices and the amplitude statistics. Raises std::bad_alloc when
//! the planned array cannot be allocated (or exceeds MaximumVertexArrayBytes),
//! ESondrelArithmeticError as PlanSampleGeometry. Data of another layout than the
//! builder draws yields no vertices.
TSampleGeometry BuildSampleGeometry(TSampleGeometryKind kind, const TSampleGeometryInput& input);

//! The amplitude statistics of BuildSampleGeometry alone (no vertices).
TSampleGeometry SampleGeometryStatistics(TSampleGeometryKind kind, const TSampleGeometryInput& input);

//! The number of vertices BuildSampleGeometry would generate, counted without
//! generating them. Raises ESondrelArithmeticError as PlanSampleGeometry.
std::uint64_t CountSampleGeometryVertices(TSampleGeometryKind kind, const TSampleGeometryInput& input);
