#include "render/PeakVertices.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int64_t ColumnOfSample(const TColumnMapping& mapping, std::uint64_t index)
{
    const double modelX = static_cast<double>(index) * mapping.ModelPerSample;
    return static_cast<std::int64_t>(std::floor(mapping.PixelOffset + mapping.PixelPerModel * modelX));
}

std::uint64_t FirstSampleOfColumn(const TColumnMapping& mapping, std::int64_t column, std::uint64_t count)
{
    const double perSample = mapping.PixelPerModel * mapping.ModelPerSample;
    if (count == 0 || !(perSample > 0))
        return count;
    // Estimate by inverting the mapping, then settle on the exact boundary of
    // ColumnOfSample so that both agree on every sample.
    const double estimate = std::ceil((static_cast<double>(column) - mapping.PixelOffset) / perSample);
    std::uint64_t s = estimate <= 0 ? 0 : estimate >= static_cast<double>(count) ? count : static_cast<std::uint64_t>(estimate);
    while (s > 0 && ColumnOfSample(mapping, s - 1) >= column)
        --s;
    while (s < count && ColumnOfSample(mapping, s) < column)
        ++s;
    return s;
}

double ModelXOfPixel(const TColumnMapping& mapping, double pixel)
{
    return (pixel - mapping.PixelOffset) / mapping.PixelPerModel - mapping.ModelOrigin;
}

namespace {

// The visible stretch of samples: first visible, one past the last visible.
struct TVisibleSamples {
    std::uint64_t First;
    std::uint64_t Last;
};

TVisibleSamples VisibleSamples(const TColumnMapping& mapping, std::uint64_t count)
{
    return { FirstSampleOfColumn(mapping, 0, count), FirstSampleOfColumn(mapping, mapping.ViewWidth, count) };
}

void PlainSamples(const TPeakVertexInput& input, const TVisibleSamples& visible, std::uint64_t count, TPeakVertices& out)
{
    out.PlainSamples = true;
    const TSampleValues& samples = *input.Samples;
    // One sample beyond each edge, so that the line leaves the view at its sides.
    const std::uint64_t first = std::max(samples.Offset, visible.First > 0 ? visible.First - 1 : 0);
    const std::uint64_t last = std::min({ count, visible.Last + 1, samples.Offset + samples.Count });
    const double unit = input.Mapping.ModelPerSample;
    const double origin = input.Mapping.ModelOrigin;
    if (input.Bars) {
        out.Topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        for (std::uint64_t s = first; s < last; ++s) {
            const float v = samples.At(s);
            if (std::isnan(v))
                continue;
            const float y = static_cast<float>(static_cast<double>(v) - input.Minimum);
            const float left = static_cast<float>(s * unit - origin), right = static_cast<float>((s + 1) * unit - origin);
            const auto& top = input.Color;
            const auto& bottom = input.BottomColor;
            out.Vertices.insert(out.Vertices.end(), { { left, y, 0, top }, { left, 0, 0, bottom }, { right, 0, 0, bottom },
                                                      { left, y, 0, top }, { right, y, 0, top }, { right, 0, 0, bottom } });
        }
        return;
    }
    out.Topology = D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    for (std::uint64_t s = first; s < last; ++s) {
        const float v = samples.At(s);
        if (std::isnan(v))
            continue;
        out.Vertices.push_back({ static_cast<float>(s * unit - origin), static_cast<float>(static_cast<double>(v) - input.Minimum), 0,
                                 input.Color });
    }
}

} // namespace

namespace {

// The ranges of the visible pixel columns, FirstColumn's first.
struct TColumnRanges {
    std::int64_t FirstColumn { 0 };
    std::vector<TPeakRange> Ranges;
};

TColumnRanges ColumnRanges(const TPeakVertexInput& input, const TVisibleSamples& visible, std::uint64_t count,
                           bool haveSamples)
{
    const TColumnMapping& mapping = input.Mapping;
    TColumnRanges out;
    out.FirstColumn = std::max<std::int64_t>(0, ColumnOfSample(mapping, visible.First));
    out.Ranges.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, mapping.ViewWidth - out.FirstColumn)));
    std::uint64_t start = FirstSampleOfColumn(mapping, out.FirstColumn, count);
    for (std::int64_t column = out.FirstColumn; column < mapping.ViewWidth && start < count; ++column) {
        const std::uint64_t end = FirstSampleOfColumn(mapping, column + 1, count);
        out.Ranges.push_back(input.Summary->Range(start, end, haveSamples ? input.Samples : nullptr));
        start = end;
    }
    return out;
}

// What the drawing of a frame starts from: the visible samples, and whether they are read one by one.
struct TPeakFrame {
    std::uint64_t Count { 0 };
    TVisibleSamples Visible { 0, 0 };
    bool HaveSamples { false };
    bool Plain { false }; //!< fewer samples than columns: the samples themselves
    bool Empty { true };
};

TPeakFrame PeakFrame(const TPeakVertexInput& input)
{
    TPeakFrame frame;
    const TColumnMapping& mapping = input.Mapping;
    if (!input.Summary || mapping.ViewWidth <= 0 || !(mapping.PixelPerModel > 0) || !(mapping.ModelPerSample > 0))
        return frame;
    frame.Count = input.Summary->SampleCount();
    frame.Visible = VisibleSamples(mapping, frame.Count);
    if (frame.Visible.First >= frame.Visible.Last)
        return frame;
    frame.Empty = false;
    frame.HaveSamples = input.Samples && input.Samples->Covers(frame.Visible.First, frame.Visible.Last);
    frame.Plain = frame.HaveSamples && frame.Visible.Last - frame.Visible.First < static_cast<std::uint64_t>(mapping.ViewWidth);
    return frame;
}

} // namespace

TPeakVertices BuildPeakVertices(const TPeakVertexInput& input)
{
    TPeakVertices out;
    const TColumnMapping& mapping = input.Mapping;
    const TPeakFrame frame = PeakFrame(input);
    if (frame.Empty)
        return out;
    if (frame.Plain) {
        PlainSamples(input, frame.Visible, frame.Count, out);
        return out;
    }

    out.Topology = input.Bars ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST : D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    out.Vertices.reserve(static_cast<std::size_t>(mapping.ViewWidth) * (input.Bars ? 12 : 2));
    const TColumnRanges columns = ColumnRanges(input, frame.Visible, frame.Count, frame.HaveSamples);
    float previousEnd = 0;
    bool havePrevious = false;
    for (std::size_t i = 0; i < columns.Ranges.size(); ++i) {
        const TPeakRange& range = columns.Ranges[i];
        const std::int64_t column = columns.FirstColumn + static_cast<std::int64_t>(i);
        if (range.Empty)
            continue;
        const float low = static_cast<float>(static_cast<double>(range.Minimum) - input.Minimum);
        const float high = static_cast<float>(static_cast<double>(range.Maximum) - input.Minimum);
        if (input.Bars) {
            const float left = static_cast<float>(ModelXOfPixel(mapping, static_cast<double>(column)));
            const float right = static_cast<float>(ModelXOfPixel(mapping, static_cast<double>(column + 1)));
            const auto& top = input.Color;
            const auto& bottom = input.BottomColor;
            // The union of the column's bars: from the base to the largest value
            // above it and to the smallest below it.
            for (const float y : { std::max(high, 0.0f), std::min(low, 0.0f) }) {
                if (y == 0)
                    continue;
                out.Vertices.insert(out.Vertices.end(), { { left, y, 0, top }, { left, 0, 0, bottom }, { right, 0, 0, bottom },
                                                          { left, y, 0, top }, { right, y, 0, top }, { right, 0, 0, bottom } });
            }
            continue;
        }
        const float x = static_cast<float>(ModelXOfPixel(mapping, static_cast<double>(column) + 0.5));
        // Start the span at the end nearer the previous column, so that the join is short.
        const bool lowFirst = !havePrevious || std::fabs(previousEnd - low) <= std::fabs(previousEnd - high);
        const float first = lowFirst ? low : high, second = lowFirst ? high : low;
        out.Vertices.push_back({ x, first, 0, input.Color });
        out.Vertices.push_back({ x, second, 0, input.Color });
        previousEnd = second;
        havePrevious = true;
    }
    return out;
}

TPeakBars BuildPeakBars(const TPeakVertexInput& input)
{
    TPeakBars out;
    const TColumnMapping& mapping = input.Mapping;
    const TPeakFrame frame = PeakFrame(input);
    if (frame.Empty)
        return out;
    if (frame.Plain) {
        out.PlainSamples = true; // drawn as quads: a bar may share a pixel with its neighbour
        return out;
    }
    const TColumnRanges columns = ColumnRanges(input, frame.Visible, frame.Count, frame.HaveSamples);
    out.Ends.reserve(2 * columns.Ranges.size());
    for (const TPeakRange& range : columns.Ranges) {
        const float low = range.Empty ? 0.0f : static_cast<float>(static_cast<double>(range.Minimum) - input.Minimum);
        const float high = range.Empty ? 0.0f : static_cast<float>(static_cast<double>(range.Maximum) - input.Minimum);
        out.Ends.push_back(std::min(low, 0.0f));
        out.Ends.push_back(std::max(high, 0.0f));
    }
    // Entry e is column FirstColumn + e; the first quad ends on a multiple of BarQuadPixels columns.
    const std::int64_t firstColumn = columns.FirstColumn;
    out.FirstColumn = firstColumn;
    auto entryLeft = [&mapping, firstColumn](std::uint64_t e) {
        return ModelXOfPixel(mapping, static_cast<double>(firstColumn + static_cast<std::int64_t>(e)));
    };
    const std::uint64_t firstQuadEntries = BarQuadPixels - static_cast<std::uint64_t>(firstColumn) % BarQuadPixels;
    // Quads of BarQuadPixels columns, as high and as deep as their bars reach.
    const std::uint64_t entries = out.Ends.size() / 2;
    for (std::uint64_t from = 0, to = 0; from < entries; from = to) {
        to = std::min(entries, from + (from == 0 ? firstQuadEntries : BarQuadPixels));
        float lowest = 0, highest = 0;
        for (std::uint64_t e = from; e < to; ++e) {
            lowest = std::min(lowest, out.Ends[2 * e]);
            highest = std::max(highest, out.Ends[2 * e + 1]);
        }
        if (lowest == highest)
            continue;
        const float left = static_cast<float>(entryLeft(from)), right = static_cast<float>(entryLeft(to));
        const float u0 = static_cast<float>(from), u1 = static_cast<float>(to);
        auto corner = [](float x, float y, float u) { return TDXVertex { x, y, 0, { u, 0, 0, 1 } }; };
        out.Quads.insert(out.Quads.end(), { corner(left, highest, u0), corner(left, lowest, u0), corner(right, lowest, u1),
                                            corner(left, highest, u0), corner(right, highest, u1), corner(right, lowest, u1) });
    }
    return out;
}

void AddBarCover(TBarCover& cover, const TPeakBars& bars)
{
    if (bars.PlainSamples)
        return;
    const std::size_t entries = bars.Ends.size() / 2;
    for (std::size_t e = 0; e < entries; ++e) {
        const std::int64_t column = bars.FirstColumn + static_cast<std::int64_t>(e);
        if (column < 0 || column >= static_cast<std::int64_t>(cover.Low.size()))
            continue;
        const auto c = static_cast<std::size_t>(column);
        cover.Low[c] = std::min(cover.Low[c], bars.Ends[2 * e]);
        cover.High[c] = std::max(cover.High[c], bars.Ends[2 * e + 1]);
    }
}

void CutCoveredBars(TPeakBars& bars, const TBarCover& cover, float margin)
{
    if (bars.PlainSamples || !(margin > 0))
        return;
    std::vector<TDXVertex> cut;
    cut.reserve(bars.Quads.size());
    for (std::size_t q = 0; q + 6 <= bars.Quads.size(); q += 6) {
        // Corners as BuildPeakBars writes them: left top, left bottom, right bottom, left top, right top, right bottom.
        const TDXVertex* quad = &bars.Quads[q];
        const float highest = quad[0].y, lowest = quad[1].y;
        // What every column of the quad has covered: the narrowest cover among them.
        const std::int64_t from = bars.FirstColumn + static_cast<std::int64_t>(quad[0].color[0]);
        const std::int64_t to = bars.FirstColumn + static_cast<std::int64_t>(quad[4].color[0]);
        float coverLow = -std::numeric_limits<float>::infinity(), coverHigh = std::numeric_limits<float>::infinity();
        for (std::int64_t c = from; c < to; ++c) {
            if (c < 0 || c >= static_cast<std::int64_t>(cover.Low.size())) {
                coverLow = coverHigh = 0;
                break;
            }
            coverLow = std::max(coverLow, cover.Low[static_cast<std::size_t>(c)]);
            coverHigh = std::min(coverHigh, cover.High[static_cast<std::size_t>(c)]);
        }
        const float hiddenLow = coverLow + margin, hiddenHigh = coverHigh - margin;
        if (!(from < to) || !(hiddenLow < hiddenHigh) || hiddenHigh <= lowest || hiddenLow >= highest) {
            cut.insert(cut.end(), quad, quad + 6);
            continue;
        }
        // What shows below and above the hidden band.
        auto part = [&](float bottom, float top) {
            if (!(bottom < top))
                return;
            TDXVertex piece[6];
            std::copy(quad, quad + 6, piece);
            for (const int i : { 0, 3, 4 })
                piece[i].y = top;
            for (const int i : { 1, 2, 5 })
                piece[i].y = bottom;
            cut.insert(cut.end(), piece, piece + 6);
        };
        part(lowest, std::min(highest, hiddenLow));
        part(std::max(lowest, hiddenHigh), highest);
    }
    bars.Quads = std::move(cut);
}

namespace {

// Pixel columns a plain bar from model x Left to Right may give samples to:
// a hundredth of a pixel to spare for where the rasteriser puts its sides.
struct TColumnSpan {
    double From; //!< pixel x of the left side
    double To; //!< of the right side
    std::int64_t First; //!< first column touched
    std::int64_t Last; //!< last column touched
};

TColumnSpan ColumnsOfBar(const TColumnMapping& mapping, float left, float right)
{
    constexpr double slack = 0.01;
    TColumnSpan span;
    span.From = mapping.PixelOffset + mapping.PixelPerModel * (static_cast<double>(left) + mapping.ModelOrigin);
    span.To = mapping.PixelOffset + mapping.PixelPerModel * (static_cast<double>(right) + mapping.ModelOrigin);
    span.First = static_cast<std::int64_t>(std::floor(span.From - slack));
    span.Last = static_cast<std::int64_t>(std::floor(span.To + slack));
    return span;
}

// Marks the columns around pixel x Edge, where bars begin or end.
void BreakAt(std::vector<char>& broken, double edge)
{
    constexpr double slack = 0.01;
    for (auto c = static_cast<std::int64_t>(std::floor(edge - slack)); c <= static_cast<std::int64_t>(std::floor(edge + slack)); ++c)
        if (c >= 0 && c < static_cast<std::int64_t>(broken.size()))
            broken[static_cast<std::size_t>(c)] = 1;
}

} // namespace

void AddPlainBarCover(TBarCover& cover, const TPeakVertices& plain, const TColumnMapping& mapping)
{
    if (!plain.PlainSamples || plain.Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || !(mapping.PixelPerModel > 0))
        return;
    const std::size_t width = cover.Low.size();
    std::vector<float> low(width, -std::numeric_limits<float>::infinity());
    std::vector<float> high(width, std::numeric_limits<float>::infinity());
    std::vector<char> touched(width, 0), broken(width, 0);
    const auto& v = plain.Vertices;
    for (std::size_t q = 0; q + 6 <= v.size(); q += 6) {
        // Corners as PlainSamples writes them: left at the value, left at 0, right at 0, ...
        const float left = v[q].x, right = v[q + 2].x, y = v[q].y;
        const TColumnSpan span = ColumnsOfBar(mapping, left, right);
        // A bar that does not start where the last one ended leaves a gap before it; so does the end of the run.
        if (q == 0 || v[q - 6 + 2].x != left) {
            BreakAt(broken, span.From);
            if (q > 0)
                BreakAt(broken, ColumnsOfBar(mapping, v[q - 6].x, v[q - 6 + 2].x).To);
        }
        for (std::int64_t c = std::max<std::int64_t>(0, span.First); c <= span.Last && c < static_cast<std::int64_t>(width); ++c) {
            const auto i = static_cast<std::size_t>(c);
            touched[i] = 1;
            low[i] = std::max(low[i], std::min(y, 0.0f));
            high[i] = std::min(high[i], std::max(y, 0.0f));
        }
    }
    if (v.size() >= 6)
        BreakAt(broken, ColumnsOfBar(mapping, v[v.size() - 6].x, v[v.size() - 6 + 2].x).To);
    for (std::size_t c = 0; c < width; ++c)
        if (touched[c] && !broken[c]) {
            cover.Low[c] = std::min(cover.Low[c], low[c]);
            cover.High[c] = std::max(cover.High[c], high[c]);
        }
}

void CutCoveredPlainBars(TPeakVertices& plain, const TBarCover& cover, const TColumnMapping& mapping, float margin)
{
    if (!plain.PlainSamples || plain.Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || !(margin > 0)
        || !(mapping.PixelPerModel > 0))
        return;
    const std::int64_t width = static_cast<std::int64_t>(cover.Low.size());
    std::vector<TDXVertex> cut;
    cut.reserve(plain.Vertices.size());
    for (std::size_t q = 0; q + 6 <= plain.Vertices.size(); q += 6) {
        const TDXVertex* quad = &plain.Vertices[q];
        const float y = quad[0].y;
        const TColumnSpan span = ColumnsOfBar(mapping, quad[0].x, quad[2].x);
        // Only what lies in view is drawn: the narrowest cover among the columns in view.
        float coverLow = -std::numeric_limits<float>::infinity(), coverHigh = std::numeric_limits<float>::infinity();
        for (std::int64_t c = std::max<std::int64_t>(0, span.First); c <= span.Last && c < width; ++c) {
            coverLow = std::max(coverLow, cover.Low[static_cast<std::size_t>(c)]);
            coverHigh = std::min(coverHigh, cover.High[static_cast<std::size_t>(c)]);
        }
        const float lowest = std::min(y, 0.0f), highest = std::max(y, 0.0f);
        const float hiddenLow = coverLow + margin, hiddenHigh = coverHigh - margin;
        if (!(hiddenLow < hiddenHigh) || hiddenHigh <= lowest || hiddenLow >= highest) {
            cut.insert(cut.end(), quad, quad + 6);
            continue;
        }
        // The part from Bottom to Top, its corners where the whole quad's are, coloured as the quad is there.
        const TFourSingleArray top = quad[0].color, base = quad[1].color;
        auto colourAt = [&](float at) {
            TFourSingleArray c {};
            for (int i = 0; i < 4; ++i)
                c[i] = base[i] + (top[i] - base[i]) * (at / y);
            return c;
        };
        auto part = [&](float bottom, float upper) {
            if (!(bottom < upper))
                return;
            const float valueEnd = y > 0 ? upper : bottom, baseEnd = y > 0 ? bottom : upper;
            const TFourSingleArray valueColour = valueEnd == y ? top : colourAt(valueEnd);
            const TFourSingleArray baseColour = baseEnd == 0 ? base : colourAt(baseEnd);
            const float left = quad[0].x, right = quad[2].x;
            cut.insert(cut.end(), { { left, valueEnd, 0, valueColour }, { left, baseEnd, 0, baseColour },
                                    { right, baseEnd, 0, baseColour }, { left, valueEnd, 0, valueColour },
                                    { right, valueEnd, 0, valueColour }, { right, baseEnd, 0, baseColour } });
        };
        part(lowest, std::min(highest, hiddenLow));
        part(std::max(lowest, hiddenHigh), highest);
    }
    plain.Vertices = std::move(cut);
}

namespace {

// Widens Keys (one per row) by the cells of columns First to Last - 1, each
// taken as CellKey takes it. Zoomed to a few dozen columns a pixel, a frame
// reads most visible cells here: written to vectorise.
// The loudest cell of each row over columns First to Last - 1: whole blocks
// from the summary, the columns beside them from the cells.
void ReduceColumns(const TSonogramSummary& summary, const std::uint32_t* cells, std::uint64_t first, std::uint64_t last,
                   std::vector<std::int64_t>& keys, std::uint32_t* out)
{
    const std::uint32_t rows = summary.RowCount();
    constexpr std::uint64_t block = TSonogramSummary::BlockColumns;
    const std::uint64_t wholeFirst = (first + block - 1) / block * block;
    const std::uint64_t wholeLast = last / block * block;
    std::fill(keys.begin(), keys.end(), 0);
    if (wholeFirst < wholeLast) {
        summary.RaiseKeysOverBlocks(wholeFirst, wholeLast, keys.data());
        RaiseCellKeys(cells + first * rows, wholeFirst - first, rows, keys.data());
        RaiseCellKeys(cells + wholeLast * rows, last - wholeLast, rows, keys.data());
    } else {
        RaiseCellKeys(cells + first * rows, last - first, rows, keys.data());
    }
    for (std::uint32_t r = 0; r < rows; ++r)
        out[r] = static_cast<std::uint32_t>(keys[r]); // an empty stretch gives black (0)
}

} // namespace

TSonogramTextureCells ReduceSonogram(const TColumnMapping& mapping, const TSonogramSummary& summary,
                                     const std::uint32_t* cells)
{
    TSonogramTextureCells out;
    ReduceSonogram(mapping, summary, cells, out);
    return out;
}

void ReduceSonogram(const TColumnMapping& mapping, const TSonogramSummary& summary, const std::uint32_t* cells,
                    TSonogramTextureCells& out)
{
    std::vector<std::uint32_t> buffer = std::move(out.Cells);
    buffer.clear();
    out = TSonogramTextureCells {};
    out.Cells = std::move(buffer);
    const std::uint64_t columns = summary.ColumnCount();
    const std::uint32_t rows = summary.RowCount();
    if (rows == 0 || columns == 0 || mapping.ViewWidth <= 0 || !(mapping.PixelPerModel > 0) || !(mapping.ModelPerSample > 0))
        return;
    const std::uint64_t first = FirstSampleOfColumn(mapping, 0, columns);
    const std::uint64_t last = FirstSampleOfColumn(mapping, mapping.ViewWidth, columns);
    if (first >= last)
        return;
    out.Rows = rows;
    const double unit = mapping.ModelPerSample;
    if (cells && last - first < static_cast<std::uint64_t>(mapping.ViewWidth)) {
        // Zoomed in past one column per pixel: the columns themselves, one texel
        // each, with one more at each side so that partly visible ones show.
        out.PlainColumns = true;
        const std::uint64_t from = first > 0 ? first - 1 : 0;
        const std::uint64_t to = std::min(columns, last + 1);
        out.Columns = static_cast<std::uint32_t>(to - from);
        out.Cells.assign(cells + from * rows, cells + to * rows);
        out.ModelLeft = static_cast<double>(from) * unit - mapping.ModelOrigin;
        out.ModelRight = static_cast<double>(to) * unit - mapping.ModelOrigin;
        return;
    }
    const std::int64_t firstPixel = std::max<std::int64_t>(0, ColumnOfSample(mapping, first));
    const std::int64_t lastPixel = std::min<std::int64_t>(mapping.ViewWidth - 1, ColumnOfSample(mapping, last - 1));
    out.Columns = static_cast<std::uint32_t>(lastPixel - firstPixel + 1);
    out.Cells.assign(static_cast<std::size_t>(out.Columns) * rows, 0);
    std::uint64_t start = FirstSampleOfColumn(mapping, firstPixel, columns);
    std::vector<std::int64_t> keys(rows);
    for (std::int64_t pixel = firstPixel; pixel <= lastPixel; ++pixel) {
        const std::uint64_t end = FirstSampleOfColumn(mapping, pixel + 1, columns);
        std::uint32_t* reduced = &out.Cells[static_cast<std::size_t>(pixel - firstPixel) * rows];
        if (cells)
            ReduceColumns(summary, cells, start, std::min(end, columns), keys, reduced);
        else
            summary.Reduce(start, end, nullptr, reduced);
        start = end;
    }
    out.ModelLeft = ModelXOfPixel(mapping, static_cast<double>(firstPixel));
    out.ModelRight = ModelXOfPixel(mapping, static_cast<double>(lastPixel + 1));
}

std::vector<TDXVertex> SonogramQuad(const TSonogramTextureCells& texture)
{
    if (texture.Columns == 0 || texture.Rows == 0)
        return {};
    const float left = static_cast<float>(texture.ModelLeft), right = static_cast<float>(texture.ModelRight);
    const float top = static_cast<float>(texture.Rows);
    // Texture x runs across rows (each column's cells are one texture row), texture y along columns.
    auto corner = [](float x, float y, float u, float v) { return TDXVertex { x, y, 0, { u, v, 0, 1 } }; };
    return { corner(left, 0, 0, 0), corner(left, top, 1, 0), corner(right, 0, 0, 1),
             corner(left, top, 1, 0), corner(right, top, 1, 1), corner(right, 0, 0, 1) };
}
