/*
 * Keeps one item's markers in the order they were added and lets the host's OnMarkerChange handler
 * refuse additions and deletions. Every list change takes the item's render lock, while the
 * handler is called with no lock held, so after it returns the marker is looked up again by
 * pointer rather than by index. Marker indexes are renumbered to match list positions after each
 * removal, and each change requests a frame when the item has a component.
 */
#include "component/SondrelMarkers.h"

#include <algorithm>

#include "component/Sondrel3D.h"
#include "component/SondrelItems.h"

void TSondrelMarker::Delete()
{
    if (Owner)
        Owner->Delete(Index);
}

TSondrelMarkers::~TSondrelMarkers() = default;

TSondrelMarker* TSondrelMarkers::Add()
{
    auto created = std::make_unique<TSondrelMarker>(this);
    TSondrelMarker* marker = created.get();
    {
        std::lock_guard lock(Owner->RenderCriticalSection);
        List.push_back(std::move(created));
        marker->Index = static_cast<std::int32_t>(List.size() - 1);
    }
    TSondrel3D* component = Owner->Component();
    if (component)
        component->RequestFrame();
    // The marker is already in the list and numbered when the handler sees it, so the handler can
    // read its Index.
    if (component && component->OnMarkerChange) {
        bool allow = true;
        component->OnMarkerChange(component, Owner, marker, TSondrelMarkerChangeType::sdmctAdd, allow);
        if (!allow) {
            std::lock_guard lock(Owner->RenderCriticalSection);
            // Searched by pointer because the handler may have added or removed markers, shifting
            // positions; the refused marker is destroyed here.
            auto it = std::find_if(List.begin(), List.end(), [marker](const auto& m) { return m.get() == marker; });
            if (it != List.end())
                List.erase(it);
            Renumber();
            return nullptr; // refused: the caller can tell
        }
    }
    return marker;
}

bool TSondrelMarkers::Delete(std::int32_t index)
{
    // An index outside the list throws before the handler is asked.
    TSondrelMarker* marker = Items(index);
    bool allow = true;
    TSondrel3D* component = Owner->Component();
    if (component && component->OnMarkerChange)
        component->OnMarkerChange(component, Owner, marker, TSondrelMarkerChangeType::sdmctDelete, allow);
    if (!allow)
        return false;
    std::lock_guard lock(Owner->RenderCriticalSection);
    // The handler may have changed the list: search for the object itself.
    bool removed = false;
    auto it = std::find_if(List.begin(), List.end(), [marker](const auto& m) { return m.get() == marker; });
    if (it != List.end()) {
        List.erase(it);
        removed = true;
    }
    Renumber();
    if (component)
        component->RequestFrame();
    // False when the handler refused or had already removed the marker itself.
    return removed;
}

void TSondrelMarkers::Clear()
{
    {
        std::lock_guard lock(Owner->RenderCriticalSection);
        // No renumbering needed: the list is empty afterwards.
        List.clear();
    }
    if (TSondrel3D* component = Owner->Component())
        component->RequestFrame();
}

std::int32_t TSondrelMarkers::Count() const
{
    return static_cast<std::int32_t>(List.size());
}

TSondrelMarker* TSondrelMarkers::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    return List[static_cast<std::size_t>(index)].get();
}

void TSondrelMarkers::SetItems(std::int32_t index, TSondrelMarker* marker)
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    if (!marker || List[static_cast<std::size_t>(index)].get() == marker)
        return;
    std::lock_guard lock(Owner->RenderCriticalSection);
    marker->Owner = this;
    marker->Index = index;
    List[static_cast<std::size_t>(index)].reset(marker);
    if (TSondrel3D* component = Owner->Component())
        component->RequestFrame();
}

// Callers hold the item's render lock while renumbering.
void TSondrelMarkers::Renumber()
{
    for (std::size_t i = 0; i < List.size(); ++i)
        List[i]->Index = static_cast<std::int32_t>(i);
}
