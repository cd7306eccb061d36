/*
 * Keeps the component's list of display items and answers per-item queries over each item's graph
 * items. TSondrelItems owns the items through shared pointers and takes the component's
 * initialization lock for every list change, so the render thread, which reads the list under that
 * lock, never sees it half changed. Each item builds its graph items, markers, regions and
 * settings in its constructor and releases its buffers and children under its own render lock.
 * Item indexes are kept equal to list positions by renumbering after each removal.
 */
#include "component/SondrelItems.h"

#include <mutex>

#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

namespace {
constexpr double kMaximumSingle = 3.402823e38; // start value of the minimum queries
}

TSondrelItem::TSondrelItem(TSondrelItems* owner)
    : Owner(owner)
{
    // GraphItems must exist before SetLength, which copies the new length into every graph item's
    // selection end.
    GraphItems = std::make_unique<TSondrelGraphItems>(this);
    SetLength(1.0);
    Markers = std::make_unique<TSondrelMarkers>(this);
    Regions = std::make_unique<TSondrelRegions>(this);
    Axis = std::make_unique<TSondrelItemAxis>();
    Legend = std::make_unique<TSondrelItemLegend>();
    Caption = std::make_unique<TSondrelItemCaption>();
}

TSondrelItem::~TSondrelItem()
{
    {
        // Releasing the buffers and child lists under the render lock means a frame that already
        // holds the lock finishes before any of them disappears.
        std::lock_guard lock(RenderCriticalSection);
        VertexBufferGridHorizontal.reset();
        VertexBufferGridVertical.reset();
        VertexBufferCursor.reset();
        VertexBufferSelection.reset();
        VertexBufferMarkers.reset();
        VertexBufferUser.reset();
        Caption.reset();
        Legend.reset();
        Axis.reset();
        Markers.reset();
        GraphItems.reset();
    }
    // The locks themselves die with the object, after the lock above is released.
}

TSondrel3D* TSondrelItem::Component() const
{
    return Owner ? Owner->Owner : nullptr;
}

void TSondrelItem::Delete()
{
    Owner->Delete(Index);
}

double TSondrelItem::Position() const
{
    const TSondrel3D* component = Component();
    // Without a component the scroll-bar range is taken as 10000, so position stays convertible
    // for a detached item.
    const double scrollBarMax = component ? component->GetScrollBarMax() : 10000;
    // Example: FPosition 0.5, FLength 2 and a scroll-bar maximum of 10000 give 2500.
    return FPosition / FLength * scrollBarMax;
}

void TSondrelItem::SetPosition(double value)
{
    TSondrel3D* component = Component();
    const double scrollBarMax = component ? component->GetScrollBarMax() : 10000;
    // Inverse of Position: with FLength 2 and a scroll-bar maximum of 10000, a value of 2500
    // stores 0.5.
    FPosition = value / scrollBarMax * FLength;
    if (component)
        component->RequestFrame();
}

void TSondrelItem::SetLength(double value)
{
    FLength = value;
    // A new length resets the item's selection end and every graph item's to the whole signal;
    // selection starts are left as they are.
    SelectionEnd = value;
    if (GraphItems)
        for (std::int32_t i = 0; i < GraphItems->Count(); ++i)
            GraphItems->Items(i)->SelectionEnd = value;
    if (TSondrel3D* component = Component())
        component->RequestFrame();
}

std::uint32_t TSondrelItem::MaximumVertexCount() const
{
    std::uint32_t m = 0;
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i) {
        const TSondrelGraphItem* g = GraphItems->Items(i);
        const std::uint32_t v = g->VertexCountSamples;
        if (g->GraphDataType == TGraphDataType::sdgdtSampleSonogram || g->D3DVertexType == 4) {
            // Compared as v, stored as v / 3: a triangle list holds three vertices per drawn point.
            if (v > m)
                m = v / 3;
        } else if (v > m) {
            m = v;
        }
    }
    // Never answers 0, so callers can size or divide by the result even when no graph item has
    // vertices.
    return m < 1 ? 1 : m;
}

double TSondrelItem::MaximumAmplitude() const
{
    // Starts at 0, so an item with no graph items, or only negative amplitudes, answers 0.
    double result = 0.0;
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i)
        if (static_cast<double>(GraphItems->Items(i)->SampleAmplitude) > result)
            result = GraphItems->Items(i)->SampleAmplitude;
    return result;
}

double TSondrelItem::MinimumAmplitude() const
{
    // Starts at kMaximumSingle, so an item with no graph items answers that value rather than 0.
    double result = kMaximumSingle;
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i)
        if (static_cast<double>(GraphItems->Items(i)->SampleAmplitude) < result)
            result = GraphItems->Items(i)->SampleAmplitude;
    return result;
}

double TSondrelItem::MinimumAmplitudeValue() const
{
    double result = kMaximumSingle;
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i)
        if (GraphItems->Items(i)->MinimumAmplitudeValue < result)
            result = GraphItems->Items(i)->MinimumAmplitudeValue;
    return result;
}

std::int32_t TSondrelItem::MaximumAmplitudeGraph() const
{
    // Returns -1 when there are no graph items or none has a positive amplitude; on ties the
    // lowest index wins, since the comparison is strict.
    std::int32_t result = -1;
    float threshold = 0.0f;
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i) {
        const float amplitude = GraphItems->Items(i)->SampleAmplitude;
        if (amplitude > threshold) {
            result = i;
            threshold = amplitude;
        }
    }
    return result;
}

std::int32_t TSondrelItem::MinimumAmplitudeGraph() const
{
    // Returns -1 only when there are no graph items; on ties the lowest index wins.
    std::int32_t result = -1;
    float threshold = static_cast<float>(kMaximumSingle);
    for (std::int32_t i = 0; i < GraphItems->Count(); ++i) {
        const float amplitude = GraphItems->Items(i)->SampleAmplitude;
        if (amplitude < threshold) {
            result = i;
            threshold = amplitude;
        }
    }
    return result;
}

TSondrelItems::~TSondrelItems() = default;

TSondrelItem* TSondrelItems::Add()
{
    // The item is built outside the lock; only the list change and index assignment need it.
    auto created = std::make_unique<TSondrelItem>(this);
    TSondrelItem* item = created.get();
    std::lock_guard lock(Owner->InitializationCriticalSection);
    List.push_back(std::move(created));
    item->Index = static_cast<std::int32_t>(List.size() - 1);
    // The first item added to an empty component becomes the active one.
    if (Owner->FActiveIndex == -1)
        Owner->FActiveIndex = 0;
    Owner->RequestFrame();
    return item;
}

void TSondrelItems::Delete(std::int32_t index)
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    {
        std::lock_guard lock(Owner->InitializationCriticalSection);
        List.erase(List.begin() + index);
        // Renumbering keeps Index equal to list position: deleting index 1 of three items turns
        // the old index 2 into 1.
        for (std::size_t i = 0; i < List.size(); ++i)
            List[i]->Index = static_cast<std::int32_t>(i);
    }
    Owner->RequestFrame();
    if (Owner->PanelSample)
        Owner->PanelSample->update();
}

void TSondrelItems::Clear()
{
    std::lock_guard lock(Owner->InitializationCriticalSection);
    // Nothing is active once the list is empty; Add sets the active index back to 0.
    Owner->FActiveIndex = -1;
    List.clear();
    Owner->RequestFrame();
}

std::int32_t TSondrelItems::Count() const
{
    return static_cast<std::int32_t>(List.size());
}

TSondrelItem* TSondrelItems::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    return List[static_cast<std::size_t>(index)].get();
}

TSondrelItem* TSondrelItems::Find(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return List[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<TSondrelItem> TSondrelItems::Share(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The returned pointer shares ownership, so the item outlives a later Delete or Clear until
    // the caller drops it.
    return List[static_cast<std::size_t>(index)];
}

void TSondrelItems::SetItems(std::int32_t index, TSondrelItem* item)
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    // A null item or the item already at that place is ignored, so the list never destroys the
    // object it keeps.
    if (!item || List[static_cast<std::size_t>(index)].get() == item)
        return;
    std::lock_guard lock(Owner->InitializationCriticalSection);
    item->Owner = this;
    item->Index = index;
    // The replaced item is destroyed once no shared pointer from Share still holds it.
    List[static_cast<std::size_t>(index)].reset(item);
    Owner->RequestFrame();
}
