/*
 * Turns a graph item's samples into vertex arrays of three kinds: a line strip with one vertex per
 * chosen sample, bars with two triangles per chosen sample, and sonogram columns with two
 * triangles per cell. PlanSampleGeometry derives a Step from MaximumVertexCount and sizes the
 * array. The Append functions walk k = 0, 1, 2 and read entry trunc(k × Step), so Step 2.5 reads
 * entries 0, 2, 5 and 7. FindAmplitudeRange scans magnitudes or takes the custom or sonogram
 * range, and its minimum is subtracted from each drawn value. CountSampleGeometryVertices repeats
 * the loop conditions without building anything, and SampleGeometryStatistics yields the range
 * alone.
 */
#include "render/SampleVertices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "render/VertexColor.h"

namespace {

// The Single just below the largest one: the start of the minimum scan.
constexpr float minimumStart = std::bit_cast<float>(0x7F7FFFFDu);

// Only these three layouts carry a Value per sample; the sonogram layout holds cells and is
// handled separately.
bool IsValueData(TGraphDataType type)
{
    return type == TGraphDataType::sdgdtSample || type == TGraphDataType::sdgdtSample1Color
        || type == TGraphDataType::sdgdtSample2Colors;
}

// Reads Value from the element layout named by type; every other type is read as plain TSDGISample
// floats.
float ValueAt(const void* samples, TGraphDataType type, std::uint64_t index)
{
    switch (type) {
    case TGraphDataType::sdgdtSample1Color: return static_cast<const TSDGISample1Color*>(samples)[index].Value;
    case TGraphDataType::sdgdtSample2Colors: return static_cast<const TSDGISample2Colors*>(samples)[index].Value;
    default: return static_cast<const TSDGISample*>(samples)[index];
    }
}

struct TAmplitudeRange {
    // An empty scan leaves Maximum at 0, and the first magnitude below minimumStart replaces
    // Minimum.
    float Maximum = 0;
    float Minimum = minimumStart;
};

float ValueOf(float element) { return element; }
float ValueOf(const TSDGISample1Color& element) { return element.Value; }
float ValueOf(const TSDGISample2Colors& element) { return element.Value; }

// One loop per element layout, with four independent running ends so that the
// scan over every sample is not one long dependency chain. Maximum and minimum
// are exact, so the split does not change the result.
template <class Element>
void ScanMagnitudes(const Element* elements, std::uint64_t count, TAmplitudeRange& range)
{
    float maximum[4] = { range.Maximum, range.Maximum, range.Maximum, range.Maximum };
    float minimum[4] = { range.Minimum, range.Minimum, range.Minimum, range.Minimum };
    auto take = [&](int lane, const Element& element) {
        const float magnitude = std::fabs(ValueOf(element));
        maximum[lane] = maximum[lane] < magnitude ? magnitude : maximum[lane]; // NaN replaces neither end
        minimum[lane] = magnitude < minimum[lane] ? magnitude : minimum[lane];
    };
    std::uint64_t i = 0;
    // Groups of four feed lanes 0 to 3, and the remainder goes to lane 0. With count 10, elements
    // 0 to 7 fill two groups and elements 8 and 9 go to lane 0.
    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            take(lane, elements[i + lane]);
    for (; i < count; ++i)
        take(0, elements[i]);
    for (int lane = 0; lane < 4; ++lane) {
        range.Maximum = range.Maximum < maximum[lane] ? maximum[lane] : range.Maximum;
        range.Minimum = minimum[lane] < range.Minimum ? minimum[lane] : range.Minimum;
    }
}

TAmplitudeRange FindAmplitudeRange(TSampleGeometryKind kind, const TSampleGeometryInput& input)
{
    TAmplitudeRange range;
    const auto rangeType = input.RangeType;
    // A custom range is returned as set, without a scan, and its minimum survives because the
    // zeroing below is never reached.
    if (rangeType == TSondrelItemAxisRangeType::sdiartCustom) {
        range.Maximum = static_cast<float>(input.CustomRangeMaximum);
        range.Minimum = static_cast<float>(input.CustomRangeMinimum);
        return range;
    }
    // Sonogram builds skip the scan even for value data; unless the type is sdgdtSampleSonogram,
    // they keep the initial range up to the adjustment below.
    if (kind != TSampleGeometryKind::Sonogram && IsValueData(input.GraphDataType) && input.Samples) {
        // Magnitudes: the range describes |v|, over every sample, not only the chosen ones.
        switch (input.GraphDataType) {
        case TGraphDataType::sdgdtSample1Color:
            ScanMagnitudes(static_cast<const TSDGISample1Color*>(input.Samples), input.SampleCount, range);
            break;
        case TGraphDataType::sdgdtSample2Colors:
            ScanMagnitudes(static_cast<const TSDGISample2Colors*>(input.Samples), input.SampleCount, range);
            break;
        default: ScanMagnitudes(static_cast<const TSDGISample*>(input.Samples), input.SampleCount, range); break;
        }
    } else if (input.GraphDataType == TGraphDataType::sdgdtSampleSonogram) {
        range.Maximum = static_cast<float>(input.SonogramRowCount);
        // Rows are not scanned for a minimum: a sonogram's range is its rows,
        // 0 to SonogramRowCount, under every automatic range type.
        range.Minimum = 0;
    }
    // Only sdiartAutomaticMaximumMinimum keeps the scanned minimum; other automatic types measure
    // from 0. Magnitudes 2 to 5 thus give a minimum of 2, so every drawn value has 2 subtracted,
    // and 0 is subtracted under the other types.
    if (rangeType != TSondrelItemAxisRangeType::sdiartAutomaticMaximumMinimum)
        range.Minimum = 0;
    return range;
}

void AppendLines(const TSampleGeometryInput& input, const TSamplePlan& plan, float minimum,
                 std::vector<TDXVertex>& vertices)
{
    const TFourSingleArray globalColor = ColorToVertexColor(input.Color);
    const double last = static_cast<double>(input.SampleCount) - 1;
    // Stops after the last sample or when the reserved count is reached. SampleCount 10 with Step
    // 2.5 gives k = 0 to 3 (3 × 2.5 = 7.5 ≤ 9), which reads indices 0, 2, 5 and 7.
    for (std::uint64_t k = 0; static_cast<double>(k) * plan.Step <= last && vertices.size() < plan.AllocatedVertices; ++k) {
        const auto index = static_cast<std::uint64_t>(std::trunc(static_cast<double>(k) * plan.Step));
        TDXVertex vertex;
        // Line vertices advance half a unit in x per step, while bars take a whole unit.
        vertex.x = static_cast<float>(static_cast<double>(k) / 2.0);
        // The signed value, not the magnitude the range was found from, has the range minimum
        // subtracted.
        vertex.y = static_cast<float>(static_cast<double>(ValueAt(input.Samples, input.GraphDataType, index)) - minimum);
        switch (input.GraphDataType) {
        case TGraphDataType::sdgdtSample1Color:
            vertex.color = ColorToVertexColor(static_cast<const TSDGISample1Color*>(input.Samples)[index].Color);
            break;
        case TGraphDataType::sdgdtSample2Colors:
            vertex.color = ColorToVertexColor(static_cast<const TSDGISample2Colors*>(input.Samples)[index].Color1);
            break;
        default: vertex.color = globalColor; break;
        }
        vertices.push_back(vertex);
    }
}

void AppendBars(const TSampleGeometryInput& input, const TSamplePlan& plan, float minimum,
                std::vector<TDXVertex>& vertices)
{
    TFourSingleArray top = ColorToVertexColor(input.Color);
    TFourSingleArray bottom = ColorToVertexColor(input.BottomColor);
    // Per-sample colours apply only to the two coloured layouts: one colour replaces the base, and
    // two colours replace both base and top.
    const bool perSample = input.ColorFrom == TSondrelGraphItemColorFrom::sdgicfPerSample;
    const double last = static_cast<double>(input.SampleCount) - 1;
    // A bar is written only if all six of its vertices fit in the reservation.
    for (std::uint64_t k = 0; static_cast<double>(k) * plan.Step <= last && vertices.size() + 6 <= plan.AllocatedVertices;
         ++k) {
        const auto index = static_cast<std::uint64_t>(std::trunc(static_cast<double>(k) * plan.Step));
        const float y =
            static_cast<float>(static_cast<double>(ValueAt(input.Samples, input.GraphDataType, index)) - minimum);
        if (perSample && input.GraphDataType == TGraphDataType::sdgdtSample1Color) {
            bottom = ColorToVertexColor(static_cast<const TSDGISample1Color*>(input.Samples)[index].Color);
        } else if (perSample && input.GraphDataType == TGraphDataType::sdgdtSample2Colors) {
            const auto& element = static_cast<const TSDGISample2Colors*>(input.Samples)[index];
            bottom = ColorToVertexColor(element.Color1);
            top = ColorToVertexColor(element.Color2);
        }
        const float left = static_cast<float>(k), right = static_cast<float>(k + 1);
        // Each bar is two triangles, (left, y) (left, 0) (right, 0) and (left, y) (right, y)
        // (right, 0), with the top colour at height y and the base colour at 0.
        vertices.push_back({ left, y, 0, top });
        vertices.push_back({ left, 0, 0, bottom });
        vertices.push_back({ right, 0, 0, bottom });
        vertices.push_back({ left, y, 0, top });
        vertices.push_back({ right, y, 0, top });
        vertices.push_back({ right, 0, 0, bottom });
    }
}

void AppendSonogram(const TSampleGeometryInput& input, const TSamplePlan& plan, std::vector<TDXVertex>& vertices)
{
    const std::uint64_t rows = input.SonogramRowCount;
    const auto* cells = static_cast<const std::uint32_t*>(input.Samples);
    const std::uint64_t cellCount = input.SampleCount;
    const double lastColumn = SonogramLastColumn(input);
    // For example, 3 cells in 4 rows give lastColumn 0, so only k = 0 runs and present = min(4, 3)
    // = 3 rows get squares.
    for (std::uint64_t k = 0;
         static_cast<double>(k) * plan.Step <= lastColumn && vertices.size() + 6 * rows <= plan.AllocatedVertices; ++k) {
        const std::uint64_t column = SonogramStepColumn(plan, k);
        // Fewer cells than one column holds still make one column: the rows without
        // a cell stay empty (no triangles), so the background shows through.
        const std::uint64_t present = column * rows < cellCount ? std::min(rows, cellCount - column * rows) : 0;
        const std::size_t start = vertices.size();
        // The array grows by exactly the present cells' vertices, which SonogramColumnVertices
        // then writes in place.
        vertices.resize(start + 6 * present);
        SonogramColumnVertices(cells + column * rows, present, k, vertices.data() + start);
    }
}

} // namespace

double SonogramLastColumn(const TSampleGeometryInput& input)
{
    // The max keeps at least column 0 when there are fewer cells than rows; with 10 cells in 4
    // rows, the last column is 1.5.
    return std::max(0.0, static_cast<double>(input.SampleCount) / static_cast<double>(input.SonogramRowCount) - 1);
}

std::uint64_t SonogramStepColumn(const TSamplePlan& plan, std::uint64_t step)
{
    return static_cast<std::uint64_t>(std::trunc(static_cast<double>(step) * plan.Step));
}

// Each cell r becomes a unit square from (step, r) to (step + 1, r + 1), made of two triangles in
// the cell's colour. The caller must supply room for 6 × rows vertices.
void SonogramColumnVertices(const std::uint32_t* cells, std::uint64_t rows, std::uint64_t step, TDXVertex* vertices)
{
    const float left = static_cast<float>(step), right = static_cast<float>(step + 1);
    for (std::uint64_t r = 0; r < rows; ++r) {
        const TFourSingleArray color = CellToVertexColor(cells[r]);
        const float bottom = static_cast<float>(r), top = static_cast<float>(r + 1);
        *vertices++ = { left, bottom, 0, color };
        *vertices++ = { left, top, 0, color };
        *vertices++ = { right, bottom, 0, color };
        *vertices++ = { left, top, 0, color };
        *vertices++ = { right, top, 0, color };
        *vertices++ = { right, bottom, 0, color };
    }
}

TSamplePlan PlanSampleGeometry(TSampleGeometryKind kind, const TSampleGeometryInput& input)
{
    const std::int64_t budget = input.MaximumVertexCount;
    // A zero budget raises this error before any division takes place.
    if (budget == 0)
        throw ESondrelArithmeticError(QStringLiteral("Floating point division by zero"));
    TSamplePlan plan;
    const double sampleCount = input.SampleCount;
    std::uint64_t verticesPerStep = 1;
    if (kind == TSampleGeometryKind::Sonogram) {
        // A sonogram's step, in columns per vertex step, is twice the cell count over the budget:
        // 1000 cells with budget 500 give Step 4.
        plan.Step = (2.0 * sampleCount) / static_cast<double>(budget);
        if (plan.Step < 1.0)
            plan.Step = 1.0;
        // Without rows no columns can be planned, so the plan returns before the array is sized.
        if (input.SonogramRowCount == 0)
            return plan;
        const double columns = sampleCount / input.SonogramRowCount;
        plan.PlannedSteps = static_cast<std::uint64_t>(std::nearbyint(columns / plan.Step));
        verticesPerStep = 6ull * input.SonogramRowCount;
    } else {
        // The step is kept as a Single, as the builders store it.
        float step = static_cast<float>(sampleCount / static_cast<double>(budget));
        // Clamping at 1 means no sample is read twice when the budget exceeds the sample count.
        if (step < 1.0f)
            step = 1.0f;
        plan.Step = step;
        // For example, 10 samples with budget 4 give Step 2.5 and PlannedSteps 4, so lines reserve
        // 5 vertices and bars reserve 30.
        plan.PlannedSteps = static_cast<std::uint64_t>(std::nearbyint(sampleCount / plan.Step));
        verticesPerStep = kind == TSampleGeometryKind::Lines ? 1 : 6;
    }
    // The loop condition can admit one step more than planned.
    plan.AllocatedVertices = (plan.PlannedSteps + 1) * verticesPerStep;
    // Each vertex is 28 bytes, so 30 vertices plan 840 bytes.
    plan.AllocatedBytes = static_cast<std::int64_t>(plan.AllocatedVertices * sizeof(TDXVertex));
    return plan;
}

namespace {

void StoreStatistics(const TSampleGeometryInput& input, const TAmplitudeRange& range, TSampleGeometry& geometry)
{
    geometry.MinimumAmplitudeValue = range.Minimum;
    switch (input.RangeType) {
    case TSondrelItemAxisRangeType::sdiartCustom:
        // The custom span is taken from the double settings, not from the float range.
        geometry.SampleAmplitude = static_cast<float>(input.CustomRangeMaximum - input.CustomRangeMinimum);
        break;
    case TSondrelItemAxisRangeType::sdiartAutomaticMaximumMinimum:
        geometry.SampleAmplitude = range.Maximum - range.Minimum;
        break;
    default: geometry.SampleAmplitude = range.Maximum; break;
    }
}

} // namespace

// Skips the plan, so a zero MaximumVertexCount raises nothing here.
TSampleGeometry SampleGeometryStatistics(TSampleGeometryKind kind, const TSampleGeometryInput& input)
{
    TSampleGeometry geometry;
    StoreStatistics(input, FindAmplitudeRange(kind, input), geometry);
    return geometry;
}

std::uint64_t CountSampleGeometryVertices(TSampleGeometryKind kind, const TSampleGeometryInput& input)
{
    // The plan comes first, so a zero budget raises an error even when there are no samples.
    const TSamplePlan plan = PlanSampleGeometry(kind, input);
    if (!input.Samples || input.SampleCount == 0)
        return 0;
    double last = static_cast<double>(input.SampleCount) - 1;
    std::uint64_t perStep = 1;
    switch (kind) {
    case TSampleGeometryKind::Lines:
        if (!IsValueData(input.GraphDataType))
            return 0;
        break;
    case TSampleGeometryKind::Bars:
        if (!IsValueData(input.GraphDataType))
            return 0;
        perStep = 6;
        break;
    case TSampleGeometryKind::Sonogram:
        if (input.GraphDataType != TGraphDataType::sdgdtSampleSonogram || input.SonogramRowCount == 0)
            return 0;
        last = static_cast<double>(input.SampleCount) / static_cast<double>(input.SonogramRowCount) - 1;
        perStep = 6ull * input.SonogramRowCount;
        break;
    }
    // The generation loops' own condition, step by step, capped by the array.
    std::uint64_t steps = 0;
    // With 10 samples and Step 2.5, this counts 4 steps, the same number AppendLines writes.
    while (static_cast<double>(steps) * plan.Step <= last && (steps + 1) * perStep <= plan.AllocatedVertices)
        ++steps;
    return steps * perStep;
}

TSampleGeometry BuildSampleGeometry(TSampleGeometryKind kind, const TSampleGeometryInput& input)
{
    const TSamplePlan plan = PlanSampleGeometry(kind, input);
    TSampleGeometry geometry;
    // Oversized plans raise bad_alloc before any allocation, so the caller's out-of-memory path
    // reports them the same way as a failed reservation.
    if (plan.AllocatedBytes > MaximumVertexArrayBytes)
        throw std::bad_alloc();
    // The loops never go past AllocatedVertices, so push_back never reallocates.
    geometry.Vertices.reserve(plan.AllocatedVertices);

    const TAmplitudeRange range = FindAmplitudeRange(kind, input);
    if (input.Samples && input.SampleCount > 0) {
        switch (kind) {
        case TSampleGeometryKind::Lines:
            if (IsValueData(input.GraphDataType))
                AppendLines(input, plan, range.Minimum, geometry.Vertices);
            break;
        case TSampleGeometryKind::Bars:
            if (IsValueData(input.GraphDataType))
                AppendBars(input, plan, range.Minimum, geometry.Vertices);
            break;
        case TSampleGeometryKind::Sonogram:
            if (input.GraphDataType == TGraphDataType::sdgdtSampleSonogram && input.SonogramRowCount > 0)
                AppendSonogram(input, plan, geometry.Vertices);
            break;
        }
    }

    // Statistics are stored from the same range the builders subtracted, whatever data was drawn.
    StoreStatistics(input, range, geometry);
    return geometry;
}
