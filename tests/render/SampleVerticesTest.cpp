// Vertex generation from samples, without a device: positions, counts, colours
// and amplitude statistics of the line, bar and sonogram builders.
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "render/SampleVertices.h"
#include "render/VertexColor.h"

namespace {

using Kind = TSampleGeometryKind;
using Range = TSondrelItemAxisRangeType;

// Builds an input whose Samples points into the caller's vector, so the vector must outlive every
// build that uses it. The budget becomes MaximumVertexCount, and the other fields keep their
// defaults, so each test sets only what differs.
TSampleGeometryInput ValuesInput(const std::vector<float>& values, std::int64_t budget = 500000)
{
    TSampleGeometryInput input;
    input.Samples = values.data();
    // The count is narrowed to 32 bits. Every vector passed here is far below that limit.
    input.SampleCount = static_cast<std::uint32_t>(values.size());
    input.MaximumVertexCount = budget;
    return input;
}

// Compares all four channels with float tolerance and tags each failure with the caller's label
// and the channel index, so a mismatch shows which vertex role and which channel differ.
void ExpectColor(const TFourSingleArray& actual, const TFourSingleArray& expected, const char* where)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << where << " channel " << i;
}

} // namespace

// ColorToVertexColor reads a TColor with red in the low byte and always gives alpha 1.
// CellToVertexColor reads a sonogram cell as 0xAARRGGBB and takes alpha from the top byte. For
// example, 0x336699 as a colour gives red 0x99/255 and blue 0x33/255, while 0xFF336699 as a cell
// gives red 0x33/255 and blue 0x99/255.
TEST(VertexColor, ConvertsColorAndSonogramCell)
{
    struct Case {
        std::uint32_t value;
        bool cell;
        TFourSingleArray expected;
    };
    const Case cases[] = {
        { 0x0000FF, false, { 1, 0, 0, 1 } }, // TColor: red in the low byte
        { 0xFF0000, false, { 0, 0, 1, 1 } },
        { 0x336699, false, { 0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1 } },
        { 0xFF000000 | 0x0000FF, false, { 1, 0, 0, 1 } }, // the high byte plays no part
        { 0x80FF0000, true, { 1, 0, 0, 0x80 / 255.0f } }, // cell: 0xAARRGGBB
        { 0x000000FF, true, { 0, 0, 1, 0 } },
        { 0xFF336699, true, { 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1 } },
    };
    for (const Case& c : cases) {
        // The value is traced in hex so that a failing case shows its byte layout.
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        // The cell flag picks the converter, so both conversions share one table.
        ExpectColor(c.cell ? CellToVertexColor(c.value) : ColorToVertexColor(c.value), c.expected, "colour");
    }
}

// Ten samples against a budget of 500000 give step 1: one line vertex or one six-vertex bar per
// sample.
TEST(SampleVertices, TenSamplesGiveOneVertexOrOneBarEach)
{
    std::vector<float> values(10);
    for (int i = 0; i < 10; ++i)
        values[i] = 0.1f * static_cast<float>(i);
    const auto input = ValuesInput(values);

    const TSampleGeometry lines = BuildSampleGeometry(Kind::Lines, input);
    ASSERT_EQ(lines.Vertices.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // Line vertices stand half a model unit apart: sample i is at x = i / 2, so sample 9 is at
        // 4.5.
        EXPECT_FLOAT_EQ(lines.Vertices[i].x, i / 2.0f);
        EXPECT_FLOAT_EQ(lines.Vertices[i].y, values[i]);
        EXPECT_EQ(lines.Vertices[i].z, 0.0f);
    }

    const TSampleGeometry bars = BuildSampleGeometry(Kind::Bars, input);
    // Each bar is two triangles, so 10 samples give 10 x 6 = 60 vertices.
    ASSERT_EQ(bars.Vertices.size(), 60u);
    EXPECT_EQ(bars.Vertices.front().x, 0.0f);
    // The last vertex is the right corner of bar 9, at x 9 + 1 = 10.
    EXPECT_EQ(bars.Vertices.back().x, 10.0f);
    // Bar k: (k, y) (k, 0) (k+1, 0) (k, y) (k+1, y) (k+1, 0).
    const float pattern[6][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    for (int k = 0; k < 10; ++k)
        for (int v = 0; v < 6; ++v) {
            // In the pattern, a y of 1 means the sample's height and a y of 0 means the baseline.
            // The x offset selects the bar's left or right edge.
            const TDXVertex& vertex = bars.Vertices[6 * k + v];
            EXPECT_FLOAT_EQ(vertex.x, static_cast<float>(k) + pattern[v][0]) << k << "/" << v;
            EXPECT_FLOAT_EQ(vertex.y, pattern[v][1] * values[k]) << k << "/" << v;
        }
}

// 1000001 samples against a budget of 500000 force decimation. The step is 1000001 / 500000 in
// single precision, 2.0000019. Vertex i then takes sample 2i: the excess 0.0000019 x i stays below
// 1 up to i = 499999, so the fraction of i x Step must be dropped for this expectation to hold.
TEST(SampleVertices, DecimationTakesEveryStepthSample)
{
    std::vector<float> values(1000001);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    const auto input = ValuesInput(values, 500000);

    const TSamplePlan plan = PlanSampleGeometry(Kind::Lines, input);
    // Comparing against a float widened to double shows that the step is computed in single
    // precision.
    EXPECT_EQ(plan.Step, static_cast<double>(2.0000019f));
    EXPECT_EQ(plan.PlannedSteps, 500000u);
    // The plan reserves room for one vertex more than PlannedSteps.
    EXPECT_EQ(plan.AllocatedVertices, 500001u);

    const TSampleGeometry lines = BuildSampleGeometry(Kind::Lines, input);
    ASSERT_EQ(lines.Vertices.size(), 500000u);
    for (std::size_t i = 0; i < lines.Vertices.size(); ++i)
        if (lines.Vertices[i].y != static_cast<float>(2 * i))
            FAIL() << "vertex " << i << " took sample " << lines.Vertices[i].y;
    // The last vertex takes sample 2 x 499999 = 999998, not the final sample 1000000.
    EXPECT_EQ(lines.Vertices.back().y, 999998.0f);
}

// Each row gives the expected Step, the rounded PlannedSteps and the number of vertices actually
// generated. A budget below one, including a negative one, gives step 1. Bars at budget 3 take a
// step of 10/3 and produce 3 bars x 6 = 18 vertices. The sonogram with a negative budget draws all
// 3 columns x 2 rows x 6 = 36 vertices.
TEST(SampleVertices, StepAndPlannedSteps)
{
    struct Case {
        const char* name;
        Kind kind;
        std::uint32_t samples;
        std::uint32_t rows;
        std::int64_t budget;
        double step;
        std::uint64_t planned;
        std::uint64_t generatedVertices;
    };
    const Case cases[] = {
        { "fewer samples than budget", Kind::Lines, 10, 0, 500000, 1.0, 10, 10 },
        { "negative budget gives step 1", Kind::Lines, 10, 0, -5, 1.0, 10, 10 },
        { "bars at step 3.33", Kind::Bars, 10, 0, 3, static_cast<double>(10.0f / 3), 3, 18 },
        // 3 rows x 10 columns, M 14: step 60/14, Round(2.333) = 2 planned, but
        // steps 0, 1, 2 fit the loop (2 x 4.2857 <= 9): 54 vertices in room for 3.
        { "sonogram one step more than planned", Kind::Sonogram, 30, 3, 14, 60.0 / 14, 2, 54 },
        // 5 columns of 1 row, step 2: 2.5 columns planned rounds to the even 2.
        { "half rounds to even", Kind::Sonogram, 5, 1, 5, 2.0, 2, 18 },
        { "sonogram negative budget", Kind::Sonogram, 6, 2, -1, 1.0, 3, 36 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers are filled, but only the one matching the kind is handed to the builder.
        // The cell value is opaque.
        std::vector<std::uint32_t> cells(c.samples, 0xFF102030);
        std::vector<float> values(c.samples, 0.5f);
        TSampleGeometryInput input;
        input.SampleCount = c.samples;
        input.SonogramRowCount = c.rows;
        input.MaximumVertexCount = c.budget;
        if (c.kind == Kind::Sonogram) {
            input.GraphDataType = TGraphDataType::sdgdtSampleSonogram;
            input.Samples = cells.data();
        } else {
            input.Samples = values.data();
        }
        const TSamplePlan plan = PlanSampleGeometry(c.kind, input);
        EXPECT_DOUBLE_EQ(plan.Step, c.step);
        EXPECT_EQ(plan.PlannedSteps, c.planned);
        const auto geometry = BuildSampleGeometry(c.kind, input);
        EXPECT_EQ(geometry.Vertices.size(), c.generatedVertices);
        // Even when the build runs one step past the plan, the vertices still fit the planned
        // allocation.
        EXPECT_LE(geometry.Vertices.size(), plan.AllocatedVertices);
        // A capacity equal to the planned count shows that the vertex array was reserved once and
        // never grew.
        EXPECT_EQ(geometry.Vertices.capacity(), plan.AllocatedVertices) << "allocated once";
    }
}

// The samples span -0.5 to 1.0. The two one-sided automatic types leave y unchanged with amplitude
// 1 and minimum 0. MaximumMinimum centres on (1.0 + -0.5) / 2 = 0.25 and subtracts it, giving
// -0.75, 0, 0.75 with amplitude 0.75. Custom -2 ... 2 adds 2, giving 1.5 ... 3, with amplitude 2 -
// (-2) = 4 and minimum -2.
TEST(SampleVertices, AmplitudeRangeByRangeType)
{
    const std::vector<float> values { -0.5f, 0.25f, 1.0f };
    struct Case {
        Range range;
        double customMaximum;
        double customMinimum;
        float y[3];
        float amplitude;
        double minimum;
    };
    const Case cases[] = {
        { Range::sdiartAutomaticMaximum, 1, 0, { -0.5f, 0.25f, 1.0f }, 1.0f, 0.0 },
        { Range::sdiartAutomaticMinimum, 1, 0, { -0.5f, 0.25f, 1.0f }, 1.0f, 0.0 },
        { Range::sdiartAutomaticMaximumMinimum, 1, 0, { -0.75f, 0.0f, 0.75f }, 0.75f, 0.25 },
        { Range::sdiartCustom, 2, -2, { 1.5f, 2.25f, 3.0f }, 4.0f, -2.0 },
    };
    // The same range rules must hold for both lines and bars.
    for (const Kind kind : { Kind::Lines, Kind::Bars })
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " range " << int(c.range));
            auto input = ValuesInput(values);
            input.RangeType = c.range;
            input.CustomRangeMaximum = c.customMaximum;
            input.CustomRangeMinimum = c.customMinimum;
            const auto geometry = BuildSampleGeometry(kind, input);
            // The first vertex of each bar is its top-left corner (k, y), so its y is the adjusted
            // sample, just like a line vertex.
            const std::size_t stride = kind == Kind::Lines ? 1 : 6;
            ASSERT_EQ(geometry.Vertices.size(), 3 * stride);
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(geometry.Vertices[i * stride].y, c.y[i]) << "sample " << i;
            EXPECT_FLOAT_EQ(geometry.SampleAmplitude, c.amplitude);
            EXPECT_DOUBLE_EQ(geometry.MinimumAmplitudeValue, c.minimum);
        }
}

// With every sample zero, both automatic types must report amplitude 0 and minimum 0.
TEST(SampleVertices, SilentSamplesHaveZeroAmplitude)
{
    const std::vector<float> values(100, 0.0f);
    for (const Range range : { Range::sdiartAutomaticMaximum, Range::sdiartAutomaticMaximumMinimum }) {
        auto input = ValuesInput(values);
        input.RangeType = range;
        const auto geometry = BuildSampleGeometry(Kind::Lines, input);
        EXPECT_EQ(geometry.SampleAmplitude, 0.0f);
        EXPECT_EQ(geometry.MinimumAmplitudeValue, 0.0);
    }
}

// The NaN entries at both ends are placed so that the range search meets one first and one last,
// and they must leave the statistics below unaffected.
TEST(SampleVertices, NotANumberTakesNoPartInTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values { nan, -0.5f, 0.25f, nan };
    auto input = ValuesInput(values);
    input.RangeType = Range::sdiartAutomaticMaximumMinimum;
    const auto geometry = BuildSampleGeometry(Kind::Lines, input);
    EXPECT_FLOAT_EQ(geometry.SampleAmplitude, 0.25f);
    EXPECT_DOUBLE_EQ(geometry.MinimumAmplitudeValue, 0.25);
}

// Lines take the global Color for plain samples and the sample's first colour otherwise, whatever
// ColorFrom says. Bars with one colour put the global Color on top, with the bottom from
// BottomColor under sdgicfGlobal or from the sample under sdgicfPerSample. Bars with two colours
// per sample take the second colour for the top and the first for the bottom.
TEST(SampleVertices, ColoursByDataTypeAndColorFrom)
{
    // The two global colours differ from every per-sample colour, so each expectation shows which
    // source was used.
    const TColor global = 0x00BB00, bottomGlobal = 0x000011;
    const std::vector<TSDGISample1Color> oneColor { { 1.0f, 0x0000FF }, { 0.5f, 0xFF0000 } };
    const std::vector<TSDGISample2Colors> twoColors { { 1.0f, 0x0000FF, 0x00FF00 }, { 0.5f, 0xFF0000, 0x123456 } };
    struct Case {
        const char* name;
        Kind kind;
        TGraphDataType type;
        TSondrelGraphItemColorFrom from;
        TColor top[2];
        TColor bottom[2]; //!< bars only
    };
    using From = TSondrelGraphItemColorFrom;
    const Case cases[] = {
        { "lines plain", Kind::Lines, TGraphDataType::sdgdtSample, From::sdgicfPerSample, { global, global }, {} },
        { "lines one colour, global", Kind::Lines, TGraphDataType::sdgdtSample1Color, From::sdgicfGlobal,
          { 0x0000FF, 0xFF0000 }, {} },
        { "lines one colour, per sample", Kind::Lines, TGraphDataType::sdgdtSample1Color, From::sdgicfPerSample,
          { 0x0000FF, 0xFF0000 }, {} },
        { "lines two colours take the first", Kind::Lines, TGraphDataType::sdgdtSample2Colors, From::sdgicfGlobal,
          { 0x0000FF, 0xFF0000 }, {} },
        { "bars one colour, global", Kind::Bars, TGraphDataType::sdgdtSample1Color, From::sdgicfGlobal,
          { global, global }, { bottomGlobal, bottomGlobal } },
        { "bars one colour, per sample", Kind::Bars, TGraphDataType::sdgdtSample1Color, From::sdgicfPerSample,
          { global, global }, { 0x0000FF, 0xFF0000 } },
        { "bars two colours, global", Kind::Bars, TGraphDataType::sdgdtSample2Colors, From::sdgicfGlobal,
          { global, global }, { bottomGlobal, bottomGlobal } },
        { "bars two colours, per sample", Kind::Bars, TGraphDataType::sdgdtSample2Colors, From::sdgicfPerSample,
          { 0x00FF00, 0x123456 }, { 0x0000FF, 0xFF0000 } },
    };
    const std::vector<float> plain { 1.0f, 0.5f };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampleGeometryInput input;
        input.GraphDataType = c.type;
        // Samples must point at the record layout that GraphDataType names. The builder reads the
        // buffer through that type.
        input.Samples = c.type == TGraphDataType::sdgdtSample ? static_cast<const void*>(plain.data())
            : c.type == TGraphDataType::sdgdtSample1Color      ? static_cast<const void*>(oneColor.data())
                                                               : static_cast<const void*>(twoColors.data());
        input.SampleCount = 2;
        input.Color = global;
        input.BottomColor = bottomGlobal;
        input.ColorFrom = c.from;
        const auto geometry = BuildSampleGeometry(c.kind, input);
        const std::size_t stride = c.kind == Kind::Lines ? 1 : 6;
        ASSERT_EQ(geometry.Vertices.size(), 2 * stride);
        for (int k = 0; k < 2; ++k) {
            if (c.kind == Kind::Lines) {
                ExpectColor(geometry.Vertices[k].color, ColorToVertexColor(c.top[k]), "line");
                continue;
            }
            // Vertices 0, 3 and 4 of a bar are at the sample's height (the top); vertices 1, 2 and
            // 5 sit on the baseline (the bottom).
            for (int v : { 0, 3, 4 })
                ExpectColor(geometry.Vertices[6 * k + v].color, ColorToVertexColor(c.top[k]), "top");
            for (int v : { 1, 2, 5 })
                ExpectColor(geometry.Vertices[6 * k + v].color, ColorToVertexColor(c.bottom[k]), "bottom");
        }
    }
}

// Cells are stored column by column, with rows contiguous: cell (c, r) is at index c x 3 + r. With
// a budget of 14 the step is 60/14 = 4.2857, and dropping the fraction of k x step gives columns
// 0, 4 and 8. The three columns are drawn side by side at x 0, 1 and 2, not at their source
// positions.
TEST(SampleVertices, SonogramCellsColumnsAndRange)
{
    // 3 rows x 10 columns; cell (column c, row r) carries c in red and r in blue.
    std::vector<std::uint32_t> cells(30);
    for (std::uint32_t c = 0; c < 10; ++c)
        for (std::uint32_t r = 0; r < 3; ++r)
            cells[c * 3 + r] = 0x80000000u | (c << 16) | r;
    TSampleGeometryInput input;
    input.GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    input.Samples = cells.data();
    input.SampleCount = 30;
    input.SonogramRowCount = 3;
    input.MaximumVertexCount = 14;

    const auto geometry = BuildSampleGeometry(Kind::Sonogram, input);
    ASSERT_EQ(geometry.Vertices.size(), 54u);
    const std::uint32_t takenColumns[] = { 0, 4, 8 };
    // The sonogram quad runs in a different order from the bar pattern: its second vertex is the
    // top-left corner (0, 1).
    const float pattern[6][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r)
            for (int v = 0; v < 6; ++v) {
                const TDXVertex& vertex = geometry.Vertices[(k * 3 + r) * 6 + v];
                EXPECT_EQ(vertex.x, static_cast<float>(k) + pattern[v][0]);
                EXPECT_EQ(vertex.y, static_cast<float>(r) + pattern[v][1]);
                ExpectColor(vertex.color, CellToVertexColor(cells[takenColumns[k] * 3 + r]), "cell");
            }
    // The rows are the range: 0 to SonogramRowCount, under every automatic type.
    for (const Range range : { Range::sdiartAutomaticMaximum, Range::sdiartAutomaticMaximumMinimum }) {
        // The same input is rebuilt under each automatic range type. The amplitude stays the row
        // count, 3, with minimum 0.
        input.RangeType = range;
        const auto statistics = BuildSampleGeometry(Kind::Sonogram, input);
        EXPECT_EQ(statistics.SampleAmplitude, 3.0f);
        EXPECT_EQ(statistics.MinimumAmplitudeValue, 0.0);
    }
}

// A sample layout that does not match the builder's kind yields an empty vertex array rather than
// a misread buffer.
TEST(SampleVertices, DataOfAnotherLayoutYieldsNoVertices)
{
    const std::vector<std::uint32_t> cells(12, 0xFFFFFFFF);
    const std::vector<float> values(12, 1.0f);
    struct Case {
        Kind kind;
        TGraphDataType type;
        const void* samples;
    };
    const Case cases[] = {
        { Kind::Lines, TGraphDataType::sdgdtSampleSonogram, cells.data() },
        { Kind::Bars, TGraphDataType::sdgdtSampleSonogram, cells.data() },
        { Kind::Sonogram, TGraphDataType::sdgdtSample, values.data() },
    };
    for (const Case& c : cases) {
        TSampleGeometryInput input;
        input.GraphDataType = c.type;
        input.Samples = c.samples;
        input.SampleCount = 12;
        // The row count is set in every case, so even the line and bar builders see a
        // sonogram-shaped input.
        input.SonogramRowCount = 3;
        EXPECT_TRUE(BuildSampleGeometry(c.kind, input).Vertices.empty()) << int(c.kind);
    }
}

// When there are fewer cells than rows, a single column is drawn with one quad per cell present.
// This holds even with a budget of 1, below one full column, and the amplitude still reports the
// full row count.
TEST(SampleVertices, FewerCellsThanRowsMakeOnePartColumn)
{
    struct Case {
        std::uint32_t cells;
        std::uint32_t rows;
        std::int64_t budget;
    } const cases[] = {
        { 1, 256, 500000 },
        { 3, 8, 500000 },
        { 7, 8, 500000 },
        { 3, 8, 1 }, // a budget below one column still draws it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells of " << c.rows << " rows, budget " << c.budget);
        std::vector<std::uint32_t> cells(c.cells);
        for (std::uint32_t i = 0; i < c.cells; ++i)
            cells[i] = 0xFF000000u | (i + 1);
        TSampleGeometryInput input;
        input.GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        input.Samples = cells.data();
        input.SampleCount = c.cells;
        input.SonogramRowCount = c.rows;
        input.MaximumVertexCount = c.budget;
        const auto geometry = BuildSampleGeometry(Kind::Sonogram, input);
        // One column (x 0 to 1) with a cell per row that has one; nothing above.
        ASSERT_EQ(geometry.Vertices.size(), 6u * c.cells);
        for (std::size_t v = 0; v < geometry.Vertices.size(); ++v) {
            const TDXVertex& vertex = geometry.Vertices[v];
            // The six vertices of a quad share one row, and the quads follow the cell order, so
            // row = v / 6.
            const auto row = static_cast<std::uint32_t>(v / 6);
            EXPECT_TRUE(vertex.x == 0.0f || vertex.x == 1.0f);
            EXPECT_GE(vertex.y, static_cast<float>(row));
            EXPECT_LE(vertex.y, static_cast<float>(row + 1));
            ExpectColor(vertex.color, CellToVertexColor(cells[row]), "cell");
        }
        EXPECT_EQ(geometry.SampleAmplitude, static_cast<float>(c.rows)) << "the range is still the rows";
    }
}

// A zero budget must throw ESondrelArithmeticError for every kind. Samples is null, so the throw
// has to come before any sample is read or any memory reserved.
TEST(SampleVertices, ErrorsBeforeAnythingIsAllocatedOrRead)
{
    TSampleGeometryInput input;
    input.SampleCount = 1000;
    input.Samples = nullptr; // never read: both failures come first
    input.MaximumVertexCount = 0;
    for (const Kind kind : { Kind::Lines, Kind::Bars, Kind::Sonogram }) {
        // With 10 rows, the 1000 sonogram cells make 100 columns, so the sonogram builder also has
        // real work to plan before failing.
        input.SonogramRowCount = 10;
        EXPECT_THROW(BuildSampleGeometry(kind, input), ESondrelArithmeticError) << int(kind);
    }

    // A vertex array beyond what one buffer can hold is refused as out of memory.
    input.MaximumVertexCount = 1;
    input.SampleCount = 0xFFFFFFFFu;
    input.SonogramRowCount = 1;
    // With 0xFFFFFFFF samples and a near-unlimited budget, the planned byte count exceeds
    // MaximumVertexArrayBytes. The build must refuse it with std::bad_alloc, again before reading
    // the null Samples.
    input.MaximumVertexCount = 0x7FFFFFFFFFFF;
    for (const Kind kind : { Kind::Lines, Kind::Bars, Kind::Sonogram }) {
        EXPECT_GT(PlanSampleGeometry(kind, input).AllocatedBytes, MaximumVertexArrayBytes);
        EXPECT_THROW(BuildSampleGeometry(kind, input), std::bad_alloc) << int(kind);
    }
}
