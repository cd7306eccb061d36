// Items: one display item is a view of one signal with its own length, visible
// window, zoom, selection, axis, markers, colours and overlay buffers.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "component/SondrelGraphItems.h"
#include "component/SondrelItemSettings.h"
#include "component/SondrelMarkers.h"
#include "component/SondrelRegions.h"
#include "component/SondrelTypes.h"

class TSondrel3D;
class TSondrelItems;

//! One display item.
class TSondrelItem {
public:
    explicit TSondrelItem(TSondrelItems* owner);
    ~TSondrelItem();
    TSondrelItem(const TSondrelItem&) = delete;
    TSondrelItem& operator=(const TSondrelItem&) = delete;

    //! Removes this item from its list.
    void Delete();

    //! Start of the visible window in scroll-bar units (FPosition / FLength x ScrollBarMax).
    double Position() const;
    void SetPosition(double value);

    //! Length of the signal in data units; writing also sets the selection ends.
    double Length() const { return FLength; }
    void SetLength(double value);

    //! Queries over the graph items.
    std::uint32_t MaximumVertexCount() const;
    double MaximumAmplitude() const;
    double MinimumAmplitude() const;
    double MinimumAmplitudeValue() const;
    std::int32_t MaximumAmplitudeGraph() const;
    std::int32_t MinimumAmplitudeGraph() const;

    //! The component that owns this item (null when the list has none).
    TSondrel3D* Component() const;

    RelaxedAtomic<double> FPosition { 0 }; //!< start of the visible window, data units
    RelaxedAtomic<double> FLength { 1 }; //!< length of the signal, data units
    QString Name;
    std::unique_ptr<TSondrelGraphItems> GraphItems;
    RelaxedAtomic<TColor> BackColor { 0 }; //!< clear colour of the view
    RelaxedAtomic<TColor> SelectionColor { 0xCCCCCC };
    RelaxedAtomic<std::int32_t> SelectionBlendMode { 0 }; //!< carried for the host; not drawn
    RelaxedAtomic<TColor> SelectionLineColor { 0xCCCCCC };
    RelaxedAtomic<TSondrelType> DisplayType { TSondrelType::sdtMono };
    RelaxedAtomic<TSondrelItemSelectionMode> SelectionMode { TSondrelItemSelectionMode::sdismGlobal };
    RelaxedAtomic<bool> SelectionMultiLinked { false };
    RelaxedAtomic<std::int32_t> MultiCount { 0 }; //!< lanes of the multi layout
    std::unique_ptr<TSondrelItemAxis> Axis;
    std::unique_ptr<TSondrelItemLegend> Legend;
    std::unique_ptr<TSondrelItemCaption> Caption;
    RelaxedAtomic<std::int32_t> Index { 0 };
    RelaxedAtomic<double> Zoom { 1.0 }; //!< 1 shows the whole length, 2 half of it
    RelaxedAtomic<double> ZoomInMultiplier { 1.25 };
    RelaxedAtomic<double> ZoomOutMultiplier { 0.75 };
    RelaxedAtomic<double> SelectionStart { 0 };
    RelaxedAtomic<double> SelectionEnd { 1 };
    std::unique_ptr<TSondrelMarkers> Markers;
    // Overlay buffers and their counts: guarded by RenderCriticalSection
    // (VertexBufferSelection by SelectionCriticalSection).
    TVertexBufferRef VertexBufferGridHorizontal;
    TVertexBufferRef VertexBufferGridVertical;
    TVertexBufferRef VertexBufferCursor;
    TVertexBufferRef VertexBufferSelection;
    TVertexBufferRef VertexBufferMarkers;
    TVertexBufferRef VertexBufferUser; //!< the host's; the component only releases it
    RelaxedAtomic<std::uint32_t> VertexCountCoords { 0 };
    RelaxedAtomic<std::int32_t> VertexCountGridVertical { 0 };
    RelaxedAtomic<std::uint32_t> VertexCountMarkers { 0 };
    RelaxedAtomic<std::uint32_t> VertexCountUser { 0 };
    TMatrix4x4 WorldMatrix {}; //!< written by the render thread's transforms
    RelaxedAtomic<float> SampleAmplitude { 1.0f }; //!< vertical scale of the whole item
    RelaxedAtomic<bool> StartupAnim { false }; //!< a start-up rotation is pending or running
    RelaxedAtomic<float> StartupAnimAngle { 0 };
    RelaxedAtomic<double> StartupAnimStartTime { 0 }; //!< ms; 0 = not started yet
    RelaxedAtomic<bool> Rendering { false }; //!< a frame of this item is being drawn
    void* User { nullptr };
    TSondrelItems* Owner; //!< back reference
    std::recursive_mutex SelectionCriticalSection; //!< guards the selection geometry
    std::recursive_mutex RenderCriticalSection; //!< guards buffers and visible window against the render thread

    // Regions: named ranges over the item, and their bands' vertices (under RenderCriticalSection)
    std::unique_ptr<TSondrelRegions> Regions;
    TVertexBufferRef VertexBufferRegions;
    RelaxedAtomic<std::uint32_t> VertexCountRegions { 0 };
};

//! The component's list of items. List changes take the component's
//! initialization lock, since the render thread reads the list under it.
class TSondrelItems {
public:
    explicit TSondrelItems(TSondrel3D* owner) : Owner(owner) {}
    ~TSondrelItems();

    TSondrelItem* Add();
    void Delete(std::int32_t index);
    void Clear();
    std::int32_t Count() const;
    //! Item at Index; a list-index error outside 0..Count-1.
    TSondrelItem* Items(std::int32_t index) const;
    TSondrelItem* operator[](std::int32_t index) const { return Items(index); }
    //! Puts Item at Index; the list takes ownership and destroys the one it replaces.
    void SetItems(std::int32_t index, TSondrelItem* item);
    //! Item at Index or null: for callers that test rather than fail.
    TSondrelItem* Find(std::int32_t index) const;
    //! Item at Index or null, kept alive by the answer even when removed from the list.
    std::shared_ptr<TSondrelItem> Share(std::int32_t index) const;

    TSondrel3D* Owner; //!< back reference

private:
    std::vector<std::shared_ptr<TSondrelItem>> List; //!< shared: a frame keeps the item it asks the host about
};
