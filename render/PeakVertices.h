// Per-frame vertices of the peaks drawing mode: which samples fall into which
// pixel column of the view, and the envelope (or the plain samples, when they
// are fewer than the columns) as vertices in the same model space as the
// decimated geometry, so that the samples transform places both alike.
// Plain values in, plain values out: no device, no widgets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "component/SondrelTypes.h"
#include "analysis/PeakSummary.h"
#include "render/SD3DTypes.h"

//! Where samples land on the view: model x of sample s is s x ModelPerSample,
//! its pixel x is PixelOffset + PixelPerModel x model x (the samples transform
//! and the camera are affine in x at the samples' depth).
struct TColumnMapping {
    double ModelPerSample { 1 }; //!< 0.5 / step for lines, 1 / step for bars and sonogram columns
    double PixelOffset { 0 };
    double PixelPerModel { 1 };
    std::int32_t ViewWidth { 0 }; //!< pixel columns of the view
    //! Subtracted from the model x of every vertex: a long recording's
    //! vertices stay near 0, where single precision still tells samples apart.
    double ModelOrigin { 0 };
};

//! Pixel column (possibly outside the view) of sample Index.
std::int64_t ColumnOfSample(const TColumnMapping& mapping, std::uint64_t index);
//! First sample, of Count, whose column is Column or later (Count when none).
std::uint64_t FirstSampleOfColumn(const TColumnMapping& mapping, std::int64_t column, std::uint64_t count);
//! Model x (less ModelOrigin) of the left edge of pixel column Column.
double ModelXOfPixel(const TColumnMapping& mapping, double pixel);

//! What the peaks of one graph item are drawn from.
struct TPeakVertexInput {
    TColumnMapping Mapping;
    const TPeakSummary* Summary { nullptr };
    //! Null when the samples are gone; may hold only a stretch of them.
    const TSampleValues* Samples { nullptr };
    bool Bars { false }; //!< filled envelope instead of a line
    float Minimum { 0 }; //!< subtracted from every value, as the builders do
    TFourSingleArray Color { 0, 1, 0, 1 }; //!< line colour; top colour of bars
    TFourSingleArray BottomColor { 0, 0, 0, 1 }; //!< base colour of bars
};

//! Vertices of one frame and how to draw them.
struct TPeakVertices {
    std::vector<TDXVertex> Vertices;
    std::uint32_t Topology { D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP };
    bool PlainSamples { false }; //!< fewer samples than columns: the samples themselves
};

//! The visible columns' envelope: lines as one vertical span per column (from
//! the end nearer the previous column) joined column to column; bars as the
//! filled envelope from 0 to each column's extremes. Work grows with the view
//! width, not with the sample count.
TPeakVertices BuildPeakVertices(const TPeakVertexInput& input);

//! Bars for the bar shader: the ends of one bar per visible pixel column of
//! the envelope and a few wide quads that hold them, instead of a thin quad
//! per column.
struct TPeakBars {
    //! Two floats per entry (column): lower end (at most 0) and upper end (at
    //! least 0), as BuildPeakVertices' bars reach; 0, 0 for a column without one.
    std::vector<float> Ends;
    //! Triangle list in model space; a vertex colour's red is its entry
    //! coordinate (entry e spans e to e + 1, at the same x as its column).
    std::vector<TDXVertex> Quads;
    //! Fewer samples than columns: no entries; the plain samples are drawn as
    //! quads (BuildPeakVertices), a bar sharing a pixel with its neighbour.
    bool PlainSamples { false };
    std::int64_t FirstColumn { 0 }; //!< pixel column of entry 0
};

//! Pixel columns a quad of TPeakBars spans at most (a multiple of the
//! rasteriser's 4-pixel blocks, so that neighbouring quads share none).
constexpr std::uint64_t BarQuadPixels = 32;

//! The bars of BuildPeakVertices' envelope (Input.Bars) as entries and quads.
TPeakBars BuildPeakBars(const TPeakVertexInput& input);

//! What bars drawn later cover in each pixel column of the view, in the same
//! model space: every sample from Low (at most 0) to High (at least 0).
struct TBarCover {
    std::vector<float> Low;
    std::vector<float> High;
    explicit TBarCover(std::int32_t viewWidth = 0)
        : Low(static_cast<std::size_t>(std::max(0, viewWidth)), 0.0f), High(Low.size(), 0.0f)
    {
    }
};

//! Adds the bars' own reach to Cover (they will be drawn over what comes before them).
void AddBarCover(TBarCover& cover, const TPeakBars& bars);

//! Cuts from the quads of Bars what Cover hides with Margin (model y, at
//! least a pixel) to spare: a pixel left out lies wholly inside later bars,
//! so the picture is that of the whole quads, and a software rasteriser shades
//! only what shows of overlapping filled graphs.
void CutCoveredBars(TPeakBars& bars, const TBarCover& cover, float margin);

//! Adds the reach of bars of plain samples (BuildPeakVertices' quads, placed
//! by Mapping) to Cover: in each pixel column, what every bar touching it
//! covers, in columns that the bars span without a gap.
void AddPlainBarCover(TBarCover& cover, const TPeakVertices& plain, const TColumnMapping& mapping);

//! CutCoveredBars for bars of plain samples: each quad keeps what shows below
//! and above the band Cover hides in every column it touches, its colours
//! taken where it is cut.
void CutCoveredPlainBars(TPeakVertices& plain, const TBarCover& cover, const TColumnMapping& mapping, float margin);

//! A sonogram reduced to the view for one frame: Columns x Rows cells, column
//! after column, each the loudest cell of the columns it covers, and the model
//! x span of its quad.
struct TSonogramTextureCells {
    std::vector<std::uint32_t> Cells;
    std::uint32_t Columns { 0 };
    std::uint32_t Rows { 0 };
    double ModelLeft { 0 };
    double ModelRight { 0 };
    bool PlainColumns { false }; //!< fewer columns than pixels: one texel per column
};

//! Reduces the visible sonogram columns to the view's pixel columns (or keeps
//! them as they are when they are fewer than the pixels).
TSonogramTextureCells ReduceSonogram(const TColumnMapping& mapping, const TSonogramSummary& summary,
                                     const std::uint32_t* cells);
//! ReduceSonogram into Out, whose cell buffer is reused: a frame after frame
//! keeps its memory instead of allocating a texture's worth anew.
void ReduceSonogram(const TColumnMapping& mapping, const TSonogramSummary& summary, const std::uint32_t* cells,
                    TSonogramTextureCells& out);

//! The six vertices of the textured quad: model x Left..Right, y 0..Rows; the
//! colour's red and green carry the texture coordinates (red across rows,
//! green along columns).
std::vector<TDXVertex> SonogramQuad(const TSonogramTextureCells& texture);
