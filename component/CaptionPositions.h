// Where the axis caption labels go and which values they show: plain values in,
// plain values out (no widgets). The component measures texts and places labels.
#pragma once

#include <cstdint>
#include <vector>

#include "component/SondrelTypes.h"

//! What the vertical labels depend on.
struct TVerticalCaptionInput {
    TSondrelType DisplayType { TSondrelType::sdtMono }; //!< the item's
    double ViewHeight { 0 }; //!< H, height of the view panel in pixels
    std::int32_t GridCount { 10 }; //!< GC of AxisY; below 1 counts as 1
    double FontSize { 8 }; //!< s, AxisY.Font size in points
    float Range { 1 }; //!< d, the value span of one group of labels
    double Base { 0 }; //!< added to the upward values of the positive and sonogram layouts
    std::int32_t MultiCount { 1 }; //!< M, lanes of the multi layout; below 1 counts as 1
};

//! One vertical label.
struct TVerticalCaption {
    double Value { 0 }; //!< the value it stands for (what the host's text event gets)
    double Magnitude { 0 }; //!< the number written after its sign
    bool Upward { true }; //!< "+" (true) or "-" (false)
    std::int32_t Top { 0 }; //!< top of the label in view-panel pixels
};

//! The vertical labels in drawing order (empty for sdtAsParent).
std::vector<TVerticalCaption> VerticalCaptions(const TVerticalCaptionInput& in);

//! Range d of the vertical labels from the item's range type and amplitudes;
//! an item amplitude of 0 counts as 1.
float VerticalCaptionRange(TSondrelItemAxisRangeType rangeType, double maximumAmplitude, double minimumAmplitude,
                           double customMaximum, double customMinimum, float itemAmplitude);

//! Base of the upward values in the positive and sonogram layouts.
double VerticalCaptionBase(TSondrelItemAxisRangeType rangeType, double minimumAmplitudeValue, double customMinimum);

//! What the horizontal labels depend on.
struct THorizontalCaptionInput {
    double ScrollBarPosition { 0 }; //!< GetScrollBarPosition
    double ScrollBarMax { 10000 }; //!< GetScrollBarMax; 0 or less shows the whole length
    double Length { 0 }; //!< the item's Length
    std::int32_t GridCount { 10 }; //!< GC of AxisX; below 1 counts as 1
    double ViewWidth { 0 }; //!< W, width of the view panel in pixels
};

//! One horizontal label: its value and the interior grid line it is centred on.
struct THorizontalCaption {
    double Value { 0 };
    std::int32_t GridX { 0 }; //!< x of the grid line in view-panel pixels
};

//! The horizontal labels, one per interior grid line, left to right.
std::vector<THorizontalCaption> HorizontalCaptions(const THorizontalCaptionInput& in);

//! Left of a label of TextWidth pixels centred on GridX.
inline std::int32_t CenteredCaptionLeft(std::int32_t gridX, std::int32_t textWidth)
{
    return gridX - textWidth / 2;
}

//! Where a label draws along its axis: pixels Begin <= p < End of its text.
struct TCaptionExtent {
    double Begin { 0 };
    double End { 0 }; //!< Begin for a label with no text (it overlaps nothing)
};

//! Which labels to show so that no two shown texts come closer than Gap pixels
//! (a negative Gap lets them share that much).
//! Labels is in drawing order, in groups of GroupSize steps (the vertical groups;
//! the horizontal labels are one group). Every label is shown when the steps of
//! each group keep apart; otherwise every second, fifth, tenth, twentieth, ...
//! step of each group, from its first, the smallest such spacing at which a
//! group's shown steps keep apart, and a label that then still meets one shown
//! before it (another group's) is left out as well.
std::vector<bool> ShownCaptions(const std::vector<TCaptionExtent>& labels, std::int32_t groupSize, double gap);
