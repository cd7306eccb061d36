// Values and places of the axis caption labels, as plain arithmetic.
#include <gtest/gtest.h>

#include "component/CaptionPositions.h"

namespace {

using T = TSondrelType;

// One vertical layout to check: its inputs, the number of labels VerticalCaptions must return, and
// a few probed labels. Range is fixed at 1 for every case and Base keeps its default, so each
// upward value is simply q divided by the grid count.
struct VerticalCase {
    const char* name;
    TSondrelType type;
    double height;
    int gridCount;
    double fontSize;
    int multiCount;
    // Expected label count. The cases show 2 × grid count for mono, 4 × grid count for stereo, and
    // 2 × grid count × lanes for multi. Positive and sonogram layouts give only grid count labels,
    // and the as-parent layout gives none.
    std::size_t count;
    // A few labels: index in drawing order, top, upward, value (d = 1, base 0)
    struct Probe {
        std::size_t index;
        int top;
        bool upward;
        double value;
    };
    // Only these indices are checked. Each must be below count, because labels[p.index] is read
    // after the size assertion.
    std::vector<Probe> probes;
};

TEST(CaptionPositions, VerticalLabelsOfEveryLayout)
{
    // Worked mono example with height 400, 10 cells and 8 pt. For q = 1 upward: 200 − 0.945 × 200
    // / 10 − 4 = 200 − 18.9 − 4 = 177.1, which gives 177. For q = 10 the same formula gives 7.
    // Downward, 200 + 18.9 − 4 = 214.9 gives 214. At 9 pt the subtracted half font is 4.5, so
    // 176.6 gives 176. At height 10, q = 10 gives 5 − 4.725 − 4 = −3.725, which truncates to −3,
    // not −4.
    const VerticalCase cases[] = {
        // Trunc(200 - 0.945 x 200 / 10 x q - 4) upward, + for downward
        { "mono", T::sdtMono, 400, 10, 8, 1, 20, { { 0, 177, true, 0.1 }, { 9, 7, true, 1.0 }, { 10, 214, false, -0.1 }, { 19, 385, false, -1.0 } } },
        { "mono, 9 pt", T::sdtMono, 400, 10, 9, 1, 20, { { 0, 176, true, 0.1 } } },
        { "mono, small: truncation toward zero", T::sdtMono, 10, 10, 8, 1, 20, { { 0, 0, true, 0.1 }, { 9, -3, true, 1.0 } } },
        // Q = 100: upper centre 103.5, lower 296.99999999999997, o = 9.3
        { "stereo", T::sdtStereo, 400, 10, 8, 1, 40,
          { { 0, 90, true, 0.1 }, { 10, 108, false, -0.1 }, { 20, 283, true, 0.1 }, { 30, 302, false, -0.1 }, { 39, 386, false, -1.0 } } },
        // M = 1: c = (400 - 232.72) x 1.195 = 199.8996, o = 18
        { "multi M=1", T::sdtMulti, 400, 10, 8, 1, 20, { { 0, 177, true, 0.1 }, { 10, 213, false, -0.1 } } },
        // M = 3: g = 56.08, centres 74.55, 203.22, 331.88, o = 6
        { "multi M=3", T::sdtMulti, 400, 10, 8, 3, 60,
          { { 0, 64, true, 0.1 }, { 10, 76, false, -0.1 }, { 20, 193, true, 0.1 }, { 40, 321, true, 0.1 }, { 59, 387, false, -1.0 } } },
        { "multi M=0 counts one lane", T::sdtMulti, 400, 10, 8, 0, 20, { { 0, 177, true, 0.1 } } },
        // c = 389, o = 37.8
        { "positive", T::sdtPositive, 400, 10, 8, 1, 10, { { 0, 347, true, 0.1 }, { 9, 7, true, 1.0 } } },
        { "sonogram", T::sdtSonogramMono, 400, 10, 8, 1, 10, { { 0, 347, true, 0.1 }, { 9, 7, true, 1.0 } } },
        { "grid count 0 counts as 1", T::sdtMono, 400, 0, 8, 1, 2, { { 0, 7, true, 1.0 }, { 1, 385, false, -1.0 } } },
        { "grid count -3 counts as 1", T::sdtPositive, 400, -3, 8, 1, 1, { { 0, 7, true, 1.0 } } },
        { "as parent", T::sdtAsParent, 400, 10, 8, 1, 0, {} },
    };
    for (const VerticalCase& c : cases) {
        TVerticalCaptionInput in;
        in.DisplayType = c.type;
        in.ViewHeight = c.height;
        in.GridCount = c.gridCount;
        in.FontSize = c.fontSize;
        // Range 1 makes the q-th label of a direction worth ±q / grid count: 0.1 up to 1.0 for ten
        // cells. Downward labels take the negative values.
        in.Range = 1;
        // Used by the multi layout. The "M=0" case shows that a count of 0 still yields one lane
        // of labels.
        in.MultiCount = c.multiCount;
        const std::vector<TVerticalCaption> labels = VerticalCaptions(in);
        // ASSERT rather than EXPECT, because the probes below index into labels and must not run
        // past its end.
        ASSERT_EQ(labels.size(), c.count) << c.name;
        for (const auto& p : c.probes) {
            const TVerticalCaption& l = labels[p.index];
            EXPECT_EQ(l.Top, p.top) << c.name << " #" << p.index;
            EXPECT_EQ(l.Upward, p.upward) << c.name << " #" << p.index;
            EXPECT_NEAR(l.Value, p.value, 1e-9) << c.name << " #" << p.index;
            // Magnitude must always equal the absolute value of Value. The 1e-9 tolerance absorbs
            // the rounding of q / grid count.
            EXPECT_NEAR(l.Magnitude, std::abs(p.value), 1e-9) << c.name << " #" << p.index;
        }
    }
}

// Positive and sonogram layouts start upward values at Base. With Range 2, Base −1 and 4 cells,
// the values are −1 + 2 × q / 4 = −0.5, 0, 0.5, 1. Each label points upward, since these layouts
// have no lower half.
TEST(CaptionPositions, UpwardValuesOfThePositiveLayoutsStartAtTheBase)
{
    for (const TSondrelType type : { T::sdtPositive, T::sdtSonogramMono }) {
        TVerticalCaptionInput in;
        in.DisplayType = type;
        in.ViewHeight = 300;
        in.GridCount = 4;
        in.Range = 2;
        in.Base = -1;
        const std::vector<TVerticalCaption> labels = VerticalCaptions(in);
        ASSERT_EQ(labels.size(), 4u);
        const double expected[] = { -0.5, 0, 0.5, 1 };
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(labels[i].Value, expected[i]);
            EXPECT_TRUE(labels[i].Upward);
        }
    }
    // The mono layout has no base.
    TVerticalCaptionInput mono;
    mono.Base = 5;
    mono.ViewHeight = 300;
    // Base 5 would shift a based layout. The mono labels ignore it, so the first value is still
    // 0.1 with the default input's other fields.
    EXPECT_DOUBLE_EQ(VerticalCaptions(mono).front().Value, 0.1);
}

TEST(CaptionPositions, SonogramLanesRepeatTheAxisInEachLane)
{
    // Each lane repeats the full axis, so the label count is 4 cells × lanes. Labels are stored
    // lane by lane from the top.
    for (const std::int32_t lanes : { 2, 4 }) {
        TVerticalCaptionInput in;
        in.DisplayType = T::sdtSonogramMono;
        in.ViewHeight = 400;
        in.GridCount = 4;
        in.Range = 256;
        in.MultiCount = lanes;
        const std::vector<TVerticalCaption> labels = VerticalCaptions(in);
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(4 * lanes));
        // Height of one lane's slot. The full 0.945 × height is split evenly: 189 px for 2 lanes
        // and 94.5 px for 4.
        const double slot = 0.945 * 400 / lanes;
        for (std::int32_t lane = 0; lane < lanes; ++lane) {
            // Lane 0 at the top: its labels 64 .. 256 upwards, inside its slot (label centres).
            const double slotTop = 0.0275 * 400 + lane * slot;
            for (std::int32_t q = 0; q < 4; ++q) {
                const TVerticalCaption& label = labels[static_cast<std::size_t>(4 * lane + q)];
                // Range 256 over 4 cells gives 64, 128, 192 and 256 in every lane. These are exact
                // multiples, so plain EXPECT_EQ on doubles holds.
                EXPECT_EQ(label.Value, 64.0 * (q + 1)) << lanes << " lanes, lane " << lane;
                // The label's centre is its Top plus half the default FontSize. The centre must
                // lie within 1 px of its own lane's slot.
                const double centre = label.Top + in.FontSize / 2.0;
                EXPECT_GE(centre, slotTop - 1) << lanes << " lanes, lane " << lane << ", label " << q;
                EXPECT_LE(centre, slotTop + slot + 1) << lanes << " lanes, lane " << lane << ", label " << q;
            }
        }
    }
}

// VerticalCaptionRange receives maximum 0.8, minimum 0.2, custom maximum 3, custom minimum −1 and
// an amplitude. The expectations show how the result is formed. Automatic maximum gives 0.8 /
// amplitude (0.8, then 0.4 at amplitude 2). Automatic minimum gives 0.2. Custom gives (3 − (−1)) /
// amplitude = 4, or 8 at amplitude 0.5. Amplitude 0 acts as 1.
TEST(CaptionPositions, RangeAndBaseFollowTheRangeType)
{
    using R = TSondrelItemAxisRangeType;
    struct Case {
        R type;
        float amplitude;
        float range;
        double base;
    };
    // maximum 0.8, minimum 0.2, custom -1 .. 3, minimum sample value -0.6
    const Case cases[] = {
        { R::sdiartAutomaticMaximum, 1, 0.8f, -1 },
        { R::sdiartAutomaticMaximum, 2, 0.4f, -1 },
        { R::sdiartAutomaticMaximumMinimum, 1, 0.8f, -0.6 },
        { R::sdiartAutomaticMinimum, 1, 0.2f, -1 },
        { R::sdiartCustom, 1, 4.0f, -1 },
        { R::sdiartCustom, 0.5f, 8.0f, -1 },
        { R::sdiartCustom, 0, 4.0f, -1 }, // an amplitude of 0 counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(VerticalCaptionRange(c.type, 0.8, 0.2, 3, -1, c.amplitude), c.range) << int(c.type) << " A " << c.amplitude;
        // VerticalCaptionBase returns the minimum sample value (−0.6) only for the automatic
        // maximum-minimum type. Every other type returns the second argument (−1).
        EXPECT_DOUBLE_EQ(VerticalCaptionBase(c.type, -0.6, -1), c.base) << int(c.type);
    }
}

TEST(CaptionPositions, HorizontalLabelsStandOnTheInteriorGridLines)
{
    struct Case {
        const char* name;
        THorizontalCaptionInput in;
        std::vector<double> values;
        std::vector<int> gridX;
    };
    // Labels go only on interior lines, so there are grid count − 1 of them. Each GridX truncates
    // width × q / cells: with width 801 and 4 cells, 200.25, 400.5 and 600.75 become 200, 400 and
    // 600. The zoomed case maps the view onto the data window 250 .. 750, giving 250 + 125 × q.
    // With width 100 and 3 cells, 33.3 and 66.7 become 33 and 66. A 0 in the second field falls
    // back to the whole length, giving 500 at x 400.
    const Case cases[] = {
        { "whole length", { 0, 10000, 1000, 4, 800 }, { 250, 500, 750 }, { 200, 400, 600 } },
        { "zoom 2, window from a quarter", { 5000, 20000, 1000, 4, 801 }, { 375, 500, 625 }, { 200, 400, 600 } },
        { "odd width truncates", { 0, 10000, 30, 3, 100 }, { 10, 20 }, { 33, 66 } },
        { "one grid cell: no interior line", { 0, 10000, 1000, 1, 800 }, {}, {} },
        { "grid count 0 counts as 1", { 0, 10000, 1000, 0, 800 }, {}, {} },
        { "no bar range: the whole length", { 300, 0, 1000, 2, 800 }, { 500 }, { 400 } },
    };
    for (const Case& c : cases) {
        const std::vector<THorizontalCaption> labels = HorizontalCaptions(c.in);
        ASSERT_EQ(labels.size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_DOUBLE_EQ(labels[i].Value, c.values[i]) << c.name << " #" << i;
            EXPECT_EQ(labels[i].GridX, c.gridX[i]) << c.name << " #" << i;
        }
    }
    // Default settings: 9 labels on a 10-cell grid.
    EXPECT_EQ(HorizontalCaptions({ 0, 10000, 1000, 10, 800 }).size(), 9u);
}

TEST(CaptionPositions, LabelsAreCentredOnTheirGridLine)
{
    struct Case {
        int gridX, width, left;
    };
    // The left edge is gridX − width / 2 with integer division. Widths 30 and 31 both give 100 −
    // 15 = 85. Near the left edge the result may go negative: 5 − 10 = −5.
    for (const Case c : { Case { 100, 30, 85 }, Case { 100, 31, 85 }, Case { 5, 20, -5 }, Case { 0, 0, 0 } })
        EXPECT_EQ(CenteredCaptionLeft(c.gridX, c.width), c.left) << c.gridX << " " << c.width;
}

//! Labels of Width pixels at Begin, Begin + Spacing, ... (Spacing may be negative).
std::vector<TCaptionExtent> Row(double begin, double spacing, int count, double width)
{
    std::vector<TCaptionExtent> row;
    // Label i spans begin + spacing × i to that point plus width. A negative spacing builds a row
    // that climbs upward from begin.
    for (int i = 0; i < count; ++i)
        row.push_back({ begin + spacing * i, begin + spacing * i + width });
    return row;
}

// a is taken by value and extended. The caller's vector is unchanged, and b's labels follow a's in
// the result.
std::vector<TCaptionExtent> Joined(std::vector<TCaptionExtent> a, const std::vector<TCaptionExtent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cases show that labels are handled in consecutive groups of groupSize. Within a group, only
// every k-th label stays, with k the first of 1, 2, 5, 10 and 20 for which labels k steps apart
// are at least width + gap apart. Example: spacing 10, width 40, gap 3. Step 2 gives 20 < 43, step
// 5 gives 50 ≥ 43, so labels 0 and 5 show. Touching extents (end equal to the next begin) count as
// apart when the gap is 0. A zero-width extent overlaps nothing.
TEST(CaptionPositions, LabelsThatWouldOverlapLeaveOutStepsKeepingTheFirst)
{
    struct Case {
        const char* name;
        std::vector<TCaptionExtent> labels;
        int groupSize;
        int gap;
        std::vector<int> shown; // indices
    };
    const Case cases[] = {
        { "apart: all", Row(0, 50, 9, 40), 9, 3, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "touching with no gap: all", Row(0, 40, 3, 40), 3, 0, { 0, 1, 2 } },
        { "touching with a gap: every second", Row(0, 40, 3, 40), 3, 1, { 0, 2 } },
        { "every second", Row(0, 30, 9, 40), 9, 3, { 0, 2, 4, 6, 8 } },
        { "every fifth", Row(0, 10, 9, 40), 9, 3, { 0, 5 } },
        { "every tenth", Row(0, 5, 25, 40), 25, 3, { 0, 10, 20 } },
        { "every twentieth", Row(0, 3, 45, 40), 45, 3, { 0, 20, 40 } },
        { "the first alone", Row(0, 2, 9, 40), 9, 3, { 0 } },
        { "upward rows: every fifth", Row(100, -4, 10, 9), 10, 0, { 0, 5 } },
        // Up and down from one centre: the steps of each group every fifth; the
        // first downward step meets the first upward one and gives way.
        { "two groups about a centre", Joined(Row(96, -4, 10, 9), Row(104, 4, 10, 9)), 10, 0, { 0, 5, 15 } },
        // Steps that keep apart within their groups: all stay, also where two lanes meet.
        { "lanes that meet", Joined(Row(96, -10, 10, 9), Row(6, 10, 10, 9)), 10, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 } },
        // Groups far apart keep the same steps.
        { "two lanes", Joined(Row(96, -4, 10, 9), Row(296, -4, 10, 9)), 10, 0, { 0, 5, 10, 15 } },
        { "texts left empty overlap nothing", { { 0, 40 }, { 10, 10 }, { 41, 80 } }, 3, 1, { 0, 1, 2 } },
        { "no labels", {}, 9, 3, {} },
    };
    for (const Case& c : cases) {
        // The result holds one flag per input label, also for empty input. The flags are turned
        // into indices so they can be compared with the expected list.
        const std::vector<bool> shown = ShownCaptions(c.labels, c.groupSize, c.gap);
        ASSERT_EQ(shown.size(), c.labels.size()) << c.name;
        std::vector<int> indices;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i])
                indices.push_back(static_cast<int>(i));
        EXPECT_EQ(indices, c.shown) << c.name;
    }
}

} // namespace
