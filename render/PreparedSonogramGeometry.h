// A sonogram's geometry built while its cells are being read: the decimated
// (decimated) mode's vertices, or the peaks mode's summary, so that the geometry
// build after the reading has only to upload or finish it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/PeakSummary.h"
#include "render/SampleVertices.h"

class TSondrel3D;
class TSondrelItem;
class TSondrelGraphItem;

//! What the geometry builders read of the component, the item and the graph item.
TSampleGeometryInput SampleGeometryInputOf(const TSondrel3D& component, const TSondrelItem& item,
                                           const TSondrelGraphItem& graphItem);

//! What the sonogram builder will make of a graph item's cells, made column by
//! column as the cells become final: the vertices in the decimated
//! drawing mode, level 0 of the summary in the peaks mode. Taken by the graph
//! item's next sonogram build when it was made for exactly that build's samples,
//! settings and mode; dropped otherwise.
class TPreparedSonogramGeometry {
public:
    //! Prepared geometry for the graph item's cells as they are sized now, in the
    //! component's drawing mode; null where the plain build must run anyway: not a
    //! sonogram of 256 rows, no cells, or a plan the build refuses.
    static std::shared_ptr<TPreparedSonogramGeometry> For(const TSondrel3D& component, const TSondrelItem& item,
                                                          const TSondrelGraphItem& graphItem);
    ~TPreparedSonogramGeometry();
    TPreparedSonogramGeometry(const TPreparedSonogramGeometry&) = delete;
    TPreparedSonogramGeometry& operator=(const TPreparedSonogramGeometry&) = delete;

    //! Makes what columns [first, first + count) give, whose cells must be final.
    //! Calls for ranges apart may run on several threads when each starts on a
    //! multiple of ColumnAlignment and ends on one or at the last column.
    void ColumnsReady(std::uint64_t first, std::uint64_t count);
    //! Makes the steps no ColumnsReady covered from the cells as they stand; call
    //! once every ColumnsReady has returned and before the build.
    void Complete();
    //! True when made for this build: the same cells (storage, count, generation),
    //! the settings that shape the vertices and the drawing mode.
    bool Matches(const TSampleGeometryInput& input, std::uint64_t samplesGeneration, TSondrelDetailMode mode) const;

    //! Runs of columns handed to ColumnsReady at once start on multiples of this.
    static constexpr std::uint64_t ColumnAlignment = TSonogramSummary::BlockColumns;
    //! The drawing mode it was made for.
    TSondrelDetailMode Mode() const { return mode_; }
    //! The peaks mode's summary (once Complete ran); moved out by the build.
    TSonogramSummary TakeSummary();

    //! The vertices, VertexCount() of them.
    const TDXVertex* Vertices() const { return vertices_; }
    //! The number of vertices (the plain build's count).
    std::size_t VertexCount() const { return vertexCount_; }

private:
    TPreparedSonogramGeometry() = default;
    void MakeStep(std::size_t step);

    void MakeSummary(std::uint64_t first, std::uint64_t count);

    TSondrelDetailMode mode_ { TSondrelDetailMode::sddmDecimated };
    TSampleGeometryInput input_;
    std::uint64_t generation_ { 0 };
    TSamplePlan plan_;
    std::vector<std::uint64_t> stepColumns_; //!< the column of each step, rising
    std::vector<std::uint8_t> made_; //!< per step: its vertices are in place
    TDXVertex* vertices_ { nullptr }; //!< malloc'd, written step by step
    std::size_t vertexCount_ { 0 };
    std::unique_ptr<TSonogramSummaryBuilder> summaryBuilder_; //!< peaks mode
    std::vector<std::uint8_t> columnTaken_; //!< peaks mode: per column, taken by the summary
    TSonogramSummary summary_; //!< peaks mode, once Complete ran
};
