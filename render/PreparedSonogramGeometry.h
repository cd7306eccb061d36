// A sonogram's decimated vertices built while its cells are being read, so that
// the geometry build after the reading only uploads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/SampleVertices.h"

class TSondrel3D;
class TSondrelItem;
class TSondrelGraphItem;

//! What the geometry builders read of the component, the item and the graph item.
TSampleGeometryInput SampleGeometryInputOf(const TSondrel3D& component, const TSondrelItem& item,
                                           const TSondrelGraphItem& graphItem);

//! The vertices the sonogram builder will make of a graph item's cells, made
//! column by column as the cells become final. Taken by the graph item's next
//! sonogram build when it was made for exactly that build's samples and settings
//! (the build then only uploads it); dropped otherwise.
class TPreparedSonogramGeometry {
public:
    //! Prepared vertices for the graph item's cells as they are sized now; null
    //! where the plain build must run anyway: not the decimated (seed) drawing
    //! mode, not a sonogram of 256 rows, no cells, or a plan the build refuses.
    static std::shared_ptr<TPreparedSonogramGeometry> For(const TSondrel3D& component, const TSondrelItem& item,
                                                          const TSondrelGraphItem& graphItem);
    ~TPreparedSonogramGeometry();
    TPreparedSonogramGeometry(const TPreparedSonogramGeometry&) = delete;
    TPreparedSonogramGeometry& operator=(const TPreparedSonogramGeometry&) = delete;

    //! Makes the vertices of the steps drawing columns [first, first + count),
    //! whose cells must be final. Calls for ranges apart may run on several threads.
    void ColumnsReady(std::uint64_t first, std::uint64_t count);
    //! Makes the steps no ColumnsReady covered from the cells as they stand; call
    //! once every ColumnsReady has returned and before the build.
    void Complete();
    //! True when made for this build: the same cells (storage, count, generation)
    //! and the settings that shape the vertices.
    bool Matches(const TSampleGeometryInput& input, std::uint64_t samplesGeneration) const;

    //! The vertices, VertexCount() of them.
    const TDXVertex* Vertices() const { return vertices_; }
    //! The number of vertices (the plain build's count).
    std::size_t VertexCount() const { return vertexCount_; }

private:
    TPreparedSonogramGeometry() = default;
    void MakeStep(std::size_t step);

    TSampleGeometryInput input_;
    std::uint64_t generation_ { 0 };
    TSamplePlan plan_;
    std::vector<std::uint64_t> stepColumns_; //!< the column of each step, rising
    std::vector<std::uint8_t> made_; //!< per step: its vertices are in place
    TDXVertex* vertices_ { nullptr }; //!< malloc'd, written step by step
    std::size_t vertexCount_ { 0 };
};
