/*
 * Builds a 256-row sonogram's geometry while its cells are still being read, so the later build
 * only uploads or finishes it. For makes an object whose cell range, settings and sample
 * generation are fixed, in one of two modes. In the peaks mode ColumnsReady feeds whole columns to
 * a summary builder. Otherwise it writes each planned step's vertices into one huge-page-advised
 * buffer. Complete then fills whatever no ColumnsReady call reached, and only after that does
 * Matches accept the object for a build.
 */
#include "render/PreparedSonogramGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "component/Sondrel3D.h"

std::shared_ptr<TPreparedSonogramGeometry> TPreparedSonogramGeometry::For(const TSondrel3D& component,
                                                                          const TSondrelItem& item,
                                                                          const TSondrelGraphItem& graphItem)
{
    // Only sonograms of exactly this many rows are prepared; any other row count, a missing or
    // empty cell array, or a zero vertex budget yields null and leaves the work to the plain
    // build.
    constexpr std::uint32_t columnRows = 256;
    const TSampleGeometryInput input = SampleGeometryInputOf(component, item, graphItem);
    if (input.GraphDataType != TGraphDataType::sdgdtSampleSonogram || input.SonogramRowCount != columnRows
        || input.Samples == nullptr || input.SampleCount == 0 || input.MaximumVertexCount == 0)
        return nullptr;
    const TSamplePlan plan = PlanSampleGeometry(TSampleGeometryKind::Sonogram, input);
    // A plan above the builder's byte limit is one the plain build refuses too, so nothing is
    // prepared for it.
    if (plan.AllocatedBytes > MaximumVertexArrayBytes)
        return nullptr;

    // The constructor is private, so the object is made with new inside this static member rather
    // than through make_shared.
    std::shared_ptr<TPreparedSonogramGeometry> prepared(new TPreparedSonogramGeometry);
    prepared->mode_ = component.DetailMode;
    prepared->input_ = input;
    prepared->generation_ = graphItem.SamplesGeneration;
    prepared->plan_ = plan;
    if (prepared->mode_ == TSondrelDetailMode::sddmPeaks) {
        // Integer division keeps only whole columns: 1000 cells of 256 rows give 3 columns, and
        // the 232 trailing cells never reach the summary.
        const std::uint64_t columns = input.SampleCount / columnRows;
        prepared->summaryBuilder_ = std::make_unique<TSonogramSummaryBuilder>(columns, columnRows);
        prepared->columnTaken_.assign(columns, 0);
        return prepared;
    }
    // The plain build's step loop: every column is whole, as the cells are a whole number of columns.
    const std::uint64_t perStep = 6ull * columnRows;
    const double lastColumn = SonogramLastColumn(input);
    const std::uint64_t cellCount = input.SampleCount;
    // Steps run until step k's column would pass the last column, or until the allocation cannot
    // hold one more whole step of 6 × 256 vertices.
    for (std::uint64_t k = 0; static_cast<double>(k) * plan.Step <= lastColumn && (k + 1) * perStep <= plan.AllocatedVertices; ++k) {
        const std::uint64_t column = SonogramStepColumn(plan, k);
        if (column * columnRows + columnRows > cellCount)
            return nullptr; // a partial column: only the plain build draws it
        prepared->stepColumns_.push_back(column);
    }
    // made_ has one flag per step, so ColumnsReady and Complete can tell which steps still need
    // their vertices.
    prepared->made_.assign(prepared->stepColumns_.size(), 0);
    prepared->vertexCount_ = prepared->stepColumns_.size() * perStep;
    if (prepared->vertexCount_ == 0)
        return nullptr;
    const std::size_t bytes = prepared->vertexCount_ * sizeof(TDXVertex);
    // Huge pages where the system gives them on request: tens of megabytes faulted in 4 KiB at a time
    // cost more than writing them.
    constexpr std::size_t hugePage = std::size_t {2} << 20;
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up to
    // whole 2 MiB pages: 5 MiB of vertices takes a 6 MiB block.
    void* memory = std::aligned_alloc(hugePage, (bytes + hugePage - 1) / hugePage * hugePage);
    if (memory == nullptr)
        return nullptr;
    // madvise is only a request; its result is not checked, and the block is used either way.
    madvise(memory, (bytes + hugePage - 1) / hugePage * hugePage, MADV_HUGEPAGE);
    prepared->vertices_ = static_cast<TDXVertex*>(memory);
    return prepared;
}

TPreparedSonogramGeometry::~TPreparedSonogramGeometry() { std::free(vertices_); }

void TPreparedSonogramGeometry::MakeStep(std::size_t step)
{
    const std::uint64_t rows = input_.SonogramRowCount;
    const auto* cells = static_cast<const std::uint32_t*>(input_.Samples);
    // Each cell becomes six vertices (two triangles), so step s owns the slice starting at s × 6 ×
    // rows, and steps never write over one another.
    SonogramColumnVertices(cells + stepColumns_[step] * rows, rows, step, vertices_ + step * 6 * rows);
    made_[step] = 1;
}

void TPreparedSonogramGeometry::MakeSummary(std::uint64_t first, std::uint64_t count)
{
    // The range is clamped to the known columns; a run that is empty after clamping does nothing.
    const std::uint64_t end = std::min<std::uint64_t>(first + count, columnTaken_.size());
    if (first >= end)
        return;
    summaryBuilder_->Take(static_cast<const std::uint32_t*>(input_.Samples), first, end - first);
    std::fill(columnTaken_.begin() + static_cast<std::ptrdiff_t>(first), columnTaken_.begin() + static_cast<std::ptrdiff_t>(end), 1);
}

TSonogramSummary TPreparedSonogramGeometry::TakeSummary() { return std::move(summary_); }

void TPreparedSonogramGeometry::ColumnsReady(std::uint64_t first, std::uint64_t count)
{
    if (summaryBuilder_) {
        MakeSummary(first, count);
        return;
    }
    // stepColumns_ rises, so lower_bound finds the first step at or after First; the unsigned
    // difference then stops at the first step whose column is not below First + Count.
    auto step = std::lower_bound(stepColumns_.begin(), stepColumns_.end(), first);
    for (; step != stepColumns_.end() && *step - first < count; ++step)
        MakeStep(static_cast<std::size_t>(step - stepColumns_.begin()));
}

void TPreparedSonogramGeometry::Complete()
{
    if (summaryBuilder_) {
        // Runs not taken yet, in order: a block's first column always comes first.
        for (std::uint64_t column = 0; column < columnTaken_.size();) {
            if (columnTaken_[column]) {
                ++column;
                continue;
            }
            std::uint64_t end = column;
            while (end < columnTaken_.size() && !columnTaken_[end])
                ++end;
            MakeSummary(column, end - column);
            column = end;
        }
        summary_ = summaryBuilder_->Finish();
        // Dropping the builder is what lets Matches succeed: before Complete ran in the peaks
        // mode, Matches is always false.
        summaryBuilder_.reset();
        return;
    }
    // Any step whose columns no ColumnsReady call covered is built now, from the cells as they
    // stand.
    for (std::size_t step = 0; step < made_.size(); ++step)
        if (!made_[step])
            MakeStep(step);
}

bool TPreparedSonogramGeometry::Matches(const TSampleGeometryInput& input, std::uint64_t samplesGeneration,
                                        TSondrelDetailMode mode) const
{
    // Compares the cell pointer, counts, type, vertex budget, sample generation and mode with what
    // For recorded; any difference means the prepared geometry describes other data.
    return mode == mode_ && !summaryBuilder_ && input.Samples == input_.Samples && input.SampleCount == input_.SampleCount
        && input.SonogramRowCount == input_.SonogramRowCount && input.GraphDataType == input_.GraphDataType
        && input.MaximumVertexCount == input_.MaximumVertexCount && samplesGeneration == generation_;
}
