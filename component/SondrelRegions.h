// Regions: named ranges over an item (a start, an end, a colour, whether the user may move them, a
// host value). Kept in the order they were added, which is also the order they are drawn in: a later
// region lies on top of an earlier one. A second list sorted by start, with the largest end of each
// stretch of it, finds the regions over a point or a window in logarithmic time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "component/SondrelTypes.h"

class QObject;
class TSondrelItem;
class TSondrelRegion;

enum class TSondrelRegionChangeType : std::uint8_t { sdrctAdd, sdrctDelete, sdrctMove, sdrctHover, sdrctLeave };

//! A region is added, deleted, moved (by the user), hovered or left. Clearing Allow refuses an
//! addition, a deletion, a move (the region goes back) or a hover (no highlight).
using TSondrelRegionChangeEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelRegion* region,
                                                     TSondrelRegionChangeType changeType, bool& allow)>;

//! What a region holds; the host's part of it.
struct TSondrelRegionData {
    double Start { 0 }; //!< data units
    double End { 0 }; //!< data units, not before Start
    QString Name;
    TColor Color { 0x3080E0 }; //!< 0x00BBGGRR
    bool Movable { true }; //!< the user may drag its edges and body
    std::int64_t User { 0 }; //!< host data
    QString Id; //!< the identity a label file gave it (kept for export)
    std::vector<std::string> FileLines; //!< lines a label file keeps with it (Audacity's frequencies)
};

//! The pointer over the regions of the active item (main thread; the frame reads the highlight).
struct TRegionPointerState {
    enum class TGrip : std::uint8_t { None, StartEdge, EndEdge, Body };
    // The frame reads these two on the drawing thread.
    RelaxedAtomic<std::int32_t> Item { -1 }; //!< item index of the hovered or dragged region
    RelaxedAtomic<std::uint64_t> Hovered { 0 }; //!< key of the highlighted region, 0 for none
    std::uint64_t Dragged { 0 }; //!< key of the region a left press took, 0 for none
    TGrip Grip { TGrip::None };
    double PressValue { 0 }; //!< data units under the press
    double PressStart { 0 }, PressEnd { 0 }; //!< the region's ends at the press
};

//! One region of an item. Read it freely on the main thread; change it through TSondrelRegions,
//! which takes the item's render lock the drawing thread reads regions under.
class TSondrelRegion {
public:
    const TSondrelRegionData& Data() const { return FData; }
    double Start() const { return FData.Start; }
    double End() const { return FData.End; }
    const QString& Name() const { return FData.Name; }
    TColor Color() const { return FData.Color; }
    bool Movable() const { return FData.Movable; }
    std::int64_t User() const { return FData.User; }
    //! Never reused within the item: a handle that stays valid while the list changes.
    std::uint64_t Key() const { return FKey; }
    //! Position in the list (the drawing order).
    std::int32_t Index() const { return FIndex; }

private:
    friend class TSondrelRegions;
    TSondrelRegionData FData;
    std::uint64_t FKey { 0 };
    std::int32_t FIndex { 0 };
};

//! The regions of one item.
class TSondrelRegions {
public:
    explicit TSondrelRegions(TSondrelItem* owner);
    ~TSondrelRegions();

    //! Appends a region (ends put in order, NaN refused); null when the host refused it.
    TSondrelRegion* Add(TSondrelRegionData data);
    //! Deletes a region unless the host refuses; true when it is gone.
    bool Delete(TSondrelRegion* region);
    //! Replaces a region's data (ends put in order); no event: the host made the change.
    void Change(TSondrelRegion* region, TSondrelRegionData data);
    //! Moves a region for the user: the move event asks the host, and a refused move puts the
    //! region back. True when it moved.
    bool MoveByUser(TSondrelRegion* region, double start, double end);
    //! Appends regions at once, without events (an import).
    void Append(const std::vector<TSondrelRegionData>& regions);
    //! Removes every region, without events.
    void Clear();
    //! Replaces every region at once, without events (an import).
    void Assign(const std::vector<TSondrelRegionData>& regions);

    std::int32_t Count() const { return static_cast<std::int32_t>(FList.size()); }
    //! Region at Index; a list-index error outside 0..Count-1.
    TSondrelRegion* Items(std::int32_t index) const;
    //! The region with Key, or null.
    TSondrelRegion* Find(std::uint64_t key) const;

    //! Regions reaching into From..To (ends included), in drawing order.
    std::vector<const TSondrelRegion*> Overlapping(double from, double to) const;
    //! The top one of the regions reaching into Value - Tolerance .. Value + Tolerance, or null.
    TSondrelRegion* TopAt(double value, double tolerance) const;

    RelaxedAtomic<bool> Visible { true }; //!< the item's regions are drawn
    TSondrelItem* Owner;

private:
    struct TSpan {
        double Start;
        double End;
        const TSondrelRegion* Region;
    };
    void Changed(); //!< under the lock: the index is stale, the picture changes
    void BuildIndex() const;
    void Renumber();
    std::uint64_t FNextKey { 1 };
    std::vector<std::unique_ptr<TSondrelRegion>> FList;
    // The search index, rebuilt on the first query after a change (under the render lock).
    mutable bool FIndexStale { true };
    mutable std::vector<TSpan> FByStart;
    mutable std::vector<double> FMaxEnd; //!< segment tree over FByStart: the largest end below each node
    mutable std::size_t FLeaves { 0 };
};
