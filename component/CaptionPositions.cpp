/*
 * Computes axis caption labels from plain numbers, with no state of its own. VerticalCaptions lays
 * out groups of GC labels around lane centres chosen per display type, using the span and base
 * that VerticalCaptionRange and VerticalCaptionBase supply. HorizontalCaptions spaces labels over
 * the visible part of the length. ShownCaptions thins a measured label list so that the shown
 * texts keep apart.
 */
#include "component/CaptionPositions.h"

#include <algorithm>
#include <cmath>

namespace {

//! Labels q = 1 .. GC of one group around centre C with spacing O.
void AddGroup(std::vector<TVerticalCaption>& out, bool upward, double c, double o, const TVerticalCaptionInput& in,
              std::int32_t gridCount, double base)
{
    // Label q steps Range/GC in value and O pixels from the centre, upwards (smaller y) for upward
    // labels; half the font size is taken off so a label is centred on its step. Example: mono
    // view, H 400, GC 10: O is 18.9, so the first upward label's top is trunc(200 - 18.9 - 4) =
    // 177.
    const double step = static_cast<double>(in.Range) / gridCount;
    for (std::int32_t q = 1; q <= gridCount; ++q) {
        TVerticalCaption label;
        label.Upward = upward;
        const double offset = upward ? -o * q : o * q;
        label.Top = static_cast<std::int32_t>(std::trunc(c + offset - in.FontSize / 2));
        if (upward) {
            label.Value = base + step * q;
            label.Magnitude = label.Value;
        } else {
            // Downward labels ignore Base: Value is negative, and Magnitude is its absolute value
            // for the text after the sign.
            label.Value = -step * q;
            label.Magnitude = step * q;
        }
        out.push_back(label);
    }
}

} // namespace

std::vector<TVerticalCaption> VerticalCaptions(const TVerticalCaptionInput& in)
{
    std::vector<TVerticalCaption> out;
    const std::int32_t gc = std::max(1, in.GridCount);
    const double h = in.ViewHeight;
    switch (in.DisplayType) {
    case TSondrelType::sdtSonogramMono:
        if (in.MultiCount > 1) {
            // One axis a lane, as the lanes are drawn: 2 % of each slot kept free above and below.
            const std::int32_t m = in.MultiCount;
            const double slot = 0.945 * h / m;
            for (std::int32_t lane = 0; lane < m; ++lane) {
                const double bottom = h - 0.0275 * h - (m - 1 - lane) * slot - 0.02 * slot;
                AddGroup(out, true, bottom, 0.96 * slot / gc, in, gc, in.Base);
            }
            break;
        }
        // Starting from a bottom margin of 2.75 % of H, the group climbs 94.5 % of H, which leaves
        // the same 2.75 % above the top label.
        AddGroup(out, true, h - 0.0275 * h, 0.945 * h / gc, in, gc, in.Base);
        break;
    case TSondrelType::sdtPositive:
        AddGroup(out, true, h - 0.0275 * h, 0.945 * h / gc, in, gc, in.Base);
        break;
    case TSondrelType::sdtMono: {
        const double o = 0.945 * (h / 2) / gc;
        AddGroup(out, true, h / 2, o, in, gc, 0);
        AddGroup(out, false, h / 2, o, in, gc, 0);
        break;
    }
    case TSondrelType::sdtStereo: {
        const double q = h / 4;
        const double o = 0.93 * q / gc;
        // Two lane centres sit at 1.035 and 2.97 quarters of H, each with an upward and a downward
        // group, four groups in all.
        for (const double factor : { 1.035, 2.9699999999999998 }) {
            AddGroup(out, true, factor * q, o, in, gc, 0);
            AddGroup(out, false, factor * q, o, in, gc, 0);
        }
        break;
    }
    case TSondrelType::sdtMulti: {
        const std::int32_t m = std::max(1, in.MultiCount);
        const double lane = h / m;
        // G and the factor set lane k's centre; with one lane the centre comes to about half of H
        // (H 400 gives 199.9).
        const double g = (h - lane * -0.62) / m / 2 * 0.78 + lane * -0.05;
        const double o = 0.9 * h / (2.0 * m) / gc;
        for (std::int32_t k = 1; k <= m; ++k) {
            const double c = (lane * k - g) * (m == 1 ? 1.195 : 0.965);
            AddGroup(out, true, c, o, in, gc, 0);
            AddGroup(out, false, c, o, in, gc, 0);
        }
        break;
    }
    case TSondrelType::sdtAsParent:
        break;
    }
    return out;
}

float VerticalCaptionRange(TSondrelItemAxisRangeType rangeType, double maximumAmplitude, double minimumAmplitude,
                           double customMaximum, double customMinimum, float itemAmplitude)
{
    // Spans are divided by the item amplitude: a maximum amplitude of 2 with an item amplitude of
    // 4 gives 0.5.
    const double inverse = 1.0 / (itemAmplitude == 0 ? 1.0 : static_cast<double>(itemAmplitude));
    switch (rangeType) {
    case TSondrelItemAxisRangeType::sdiartAutomaticMinimum:
        return static_cast<float>(minimumAmplitude * inverse);
    case TSondrelItemAxisRangeType::sdiartCustom:
        return static_cast<float>((customMaximum - customMinimum) * inverse);
    case TSondrelItemAxisRangeType::sdiartAutomaticMaximum:
    case TSondrelItemAxisRangeType::sdiartAutomaticMaximumMinimum:
        break;
    }
    return static_cast<float>(maximumAmplitude * inverse);
}

double VerticalCaptionBase(TSondrelItemAxisRangeType rangeType, double minimumAmplitudeValue, double customMinimum)
{
    // Every range type other than automatic maximum-minimum takes the custom minimum, whether or
    // not the range is custom.
    return rangeType == TSondrelItemAxisRangeType::sdiartAutomaticMaximumMinimum ? minimumAmplitudeValue : customMinimum;
}

std::vector<THorizontalCaption> HorizontalCaptions(const THorizontalCaptionInput& in)
{
    std::vector<THorizontalCaption> out;
    const std::int32_t gc = std::max(1, in.GridCount);
    const bool range = in.ScrollBarMax > 0;
    const double start = range ? in.ScrollBarPosition / in.ScrollBarMax * in.Length : 0;
    // With a scroll range, start is the scrolled fraction of Length, and the span shown is Length
    // times 10000 over ScrollBarMax. Example: Length 10, max 20000 and position 5000 give a start
    // of 2.5 and, with GC 10, steps of 0.5.
    const double step = (range ? in.Length / (in.ScrollBarMax / 10000) : in.Length) / gc;
    // Only interior grid lines get a label, so GC 1 gives none.
    for (std::int32_t q = 1; q < gc; ++q) {
        THorizontalCaption label;
        label.Value = start + step * q;
        label.GridX = static_cast<std::int32_t>(std::trunc(in.ViewWidth / gc * q));
        out.push_back(label);
    }
    return out;
}

namespace {

bool Apart(const TCaptionExtent& a, const TCaptionExtent& b, double gap)
{
    if (a.End <= a.Begin || b.End <= b.Begin)
        return true;
    return a.End + gap <= b.Begin || b.End + gap <= a.Begin;
}

//! 1, 2, 5, 10, 20, 50, ...
std::int32_t NextStride(std::int32_t stride)
{
    std::int32_t power = 1;
    while (power * 10 <= stride)
        power *= 10;
    const std::int32_t lead = stride / power;
    // Leads 1 and 2 go to 2 and 5 of the same power, and any other lead goes to the next power: 20
    // gives 50, and 50 gives 100.
    return lead == 1 ? 2 * power : lead == 2 ? 5 * power : 10 * power;
}

//! True when the shown steps of every group keep apart from each other.
bool GroupsApart(const std::vector<TCaptionExtent>& labels, const std::vector<bool>& shown, std::size_t groupSize, double gap)
{
    // Only labels of the same group are compared, and hidden ones are skipped.
    for (std::size_t group = 0; group < labels.size(); group += groupSize) {
        const std::size_t end = std::min(labels.size(), group + groupSize);
        for (std::size_t i = group; i < end; ++i)
            for (std::size_t j = i + 1; j < end && shown[i]; ++j)
                if (shown[j] && !Apart(labels[i], labels[j], gap))
                    return false;
    }
    return true;
}

} // namespace

std::vector<bool> ShownCaptions(const std::vector<TCaptionExtent>& labels, std::int32_t groupSize, double gap)
{
    const std::size_t size = static_cast<std::size_t>(std::max(1, groupSize));
    std::vector<bool> shown(labels.size(), true);
    // Where every group's steps stay apart the layout is kept as it is (the
    // last steps of two lanes may meet there, as they always have).
    if (GroupsApart(labels, shown, size, gap))
        return shown;
    for (std::int32_t stride = 2;; stride = NextStride(stride)) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            shown[i] = (i % size) % static_cast<std::size_t>(stride) == 0;
        // Once the stride reaches the group size, only each group's first step is left, so the
        // loop always ends; with GC 10 the strides tried are 2, 5 and 10.
        if (static_cast<std::size_t>(stride) >= size || GroupsApart(labels, shown, size, gap))
            break;
    }
    // Labels of different groups that meet now (the first steps up and down
    // from one centre are closer than the steps left): the one drawn first stays.
    for (std::size_t j = 0; j < labels.size(); ++j)
        for (std::size_t i = 0; i < j && shown[j]; ++i)
            if (shown[i] && !Apart(labels[i], labels[j], gap))
                shown[j] = false;
    return shown;
}
