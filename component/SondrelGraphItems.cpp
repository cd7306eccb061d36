/*
 * Sizes, owns and indexes the graph items of an item and their sample buffers. TSondrelGraphItems
 * keeps each graph item in a unique_ptr list, takes the owning item's RenderCriticalSection around
 * every change of that list and renumbers Index after each removal. A graph item reaches the
 * component through Owner->Owner, takes its AllowSelection from it when made and reports to it
 * when destroyed. SetSamplesLength sizes the raw Samples block from SampleElementSize under
 * SamplesLock and bumps SamplesGeneration on each resize.
 */
#include "component/SondrelGraphItems.h"

#include <cstdlib>
#include <limits>

#include "component/ByteSizeText.h"
#include "component/Sondrel3D.h"
#include "component/SondrelItems.h"

// Bytes per element: one sample record, or one 32-bit cell for a sonogram; 0 for a type outside
// the enum.
std::size_t SampleElementSize(TGraphDataType type)
{
    switch (type) {
    case TGraphDataType::sdgdtSample: return sizeof(TSDGISample);
    case TGraphDataType::sdgdtSample1Color: return sizeof(TSDGISample1Color);
    case TGraphDataType::sdgdtSample2Colors: return sizeof(TSDGISample2Colors);
    case TGraphDataType::sdgdtSampleSonogram: return sizeof(std::uint32_t);
    }
    return 0;
}

TSondrelGraphItem::TSondrelGraphItem(TSondrelGraphItems* owner)
    : Owner(owner)
{
    if (TSondrel3D* component = Item() ? Item()->Component() : nullptr)
        AllowSelection = component->AllowSelect.Load();
}

// The component is told first, while the graph item is still whole; only then is the sample block
// freed through SetSamplesLength(0).
TSondrelGraphItem::~TSondrelGraphItem()
{
    if (TSondrel3D* component = Item() ? Item()->Component() : nullptr)
        component->GraphItemDestroyed(this);
    SetSamplesLength(0);
    VertexBufferSamples.reset();
    VertexBufferSelection.reset();
    VertexBufferUser.reset();
}

TSondrelItem* TSondrelGraphItem::Item() const
{
    return Owner ? Owner->Owner : nullptr;
}

// count is frames; for a sonogram each frame holds SonogramRowCount cells, e.g. 1000 frames × 256
// rows = 256000 elements × 4 bytes = 1024000 bytes, and SampleCount then counts cells, not frames.
bool TSondrelGraphItem::SetSamplesLength(std::uint64_t count)
{
    const TGraphDataType type = GraphDataType;
    if (static_cast<std::uint8_t>(type) > static_cast<std::uint8_t>(TGraphDataType::sdgdtSampleSonogram))
        return true; // unknown layouts change nothing

    std::uint64_t elements = count;
    bool overflow = false;
    if (type == TGraphDataType::sdgdtSampleSonogram)
        overflow = __builtin_mul_overflow(count, static_cast<std::uint64_t>(SonogramRowCount.Load()), &elements);
    std::uint64_t bytes = 0;
    overflow = overflow || __builtin_mul_overflow(elements, static_cast<std::uint64_t>(SampleElementSize(type)), &bytes);

    if (overflow || bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        // Computed in long double so that the size named in the message cannot overflow a second
        // time.
        const long double requested = static_cast<long double>(count) * SampleElementSize(type)
            * (type == TGraphDataType::sdgdtSampleSonogram ? SonogramRowCount.Load() : 1u);
        throw ESondrelOutOfMemory(QStringLiteral("Could not allocate ") + ByteSizeText(requested)
                                  + QStringLiteral(" continous memory block."));
    }

    // A frame of the peaks mode may be reading the samples on the render thread.
    std::lock_guard samplesLock(SamplesLock);
    // The bump lets a reader that holds an older pointer see that the block changed.
    SamplesGeneration = SamplesGeneration + 1;
    if (bytes == 0) {
        std::free(Samples);
        Samples = nullptr;
    } else {
        void* resized = std::realloc(Samples, static_cast<std::size_t>(bytes));
        // When realloc fails it throws before any assignment, so Samples and SampleCount keep
        // their old values.
        if (!resized) // the old block and count survive
            throw ESondrelOutOfMemory(QStringLiteral("Could not allocate ") + ByteSizeText(static_cast<std::int64_t>(bytes))
                                      + QStringLiteral(" continous memory block."));
        Samples = resized;
    }
    SampleCount = static_cast<std::uint32_t>(elements);
    return true;
}

double TSondrelGraphItem::Position() const
{
    // FPosition is stored negated and scaled by 600: SetPosition(2) stores -1200, and this returns
    // 2.
    return -FPosition / 600.0;
}

void TSondrelGraphItem::SetPosition(double value)
{
    FPosition = -value * 600.0;
}

void TSondrelGraphItem::Delete()
{
    // Erasing the list entry destroys this object, so the caller must not touch it after the call.
    Owner->Delete(Index);
}

TSondrelGraphItems::~TSondrelGraphItems() = default;

TSondrelGraphItem* TSondrelGraphItems::Add()
{
    auto created = std::make_unique<TSondrelGraphItem>(this);
    TSondrelGraphItem* graphItem = created.get();
    std::lock_guard lock(Owner->RenderCriticalSection);
    List.push_back(std::move(created));
    // Index is the position in the list; the new entry is last.
    graphItem->Index = static_cast<std::int32_t>(List.size() - 1);
    return graphItem;
}

void TSondrelGraphItems::Delete(std::int32_t index)
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    std::lock_guard lock(Owner->RenderCriticalSection);
    List.erase(List.begin() + index);
    // Every later entry moves down one place: deleting index 1 of 3 leaves the two others at 0 and
    // 1.
    for (std::size_t i = 0; i < List.size(); ++i)
        List[i]->Index = static_cast<std::int32_t>(i);
}

void TSondrelGraphItems::Clear()
{
    std::lock_guard lock(Owner->RenderCriticalSection);
    List.clear();
}

std::int32_t TSondrelGraphItems::Count() const
{
    return static_cast<std::int32_t>(List.size());
}

TSondrelGraphItem* TSondrelGraphItems::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    return List[static_cast<std::size_t>(index)].get();
}

void TSondrelGraphItems::SetItems(std::int32_t index, TSondrelGraphItem* graphItem)
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    // Passing the pointer already stored returns early, because reset would otherwise destroy the
    // object it is handed.
    if (!graphItem || List[static_cast<std::size_t>(index)].get() == graphItem)
        return;
    std::lock_guard lock(Owner->RenderCriticalSection);
    graphItem->Owner = this;
    graphItem->Index = index;
    // The list takes ownership of graphItem, and the graph item it replaces is destroyed.
    List[static_cast<std::size_t>(index)].reset(graphItem);
}
