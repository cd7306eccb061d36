// Markers: named, coloured positions on an item, in the order they were added.
#pragma once

#include <memory>
#include <vector>

#include <QStringList>

#include "component/SondrelTypes.h"

class TSondrelItem;
class TSondrelMarkers;

//! One marker of an item.
class TSondrelMarker {
public:
    explicit TSondrelMarker(TSondrelMarkers* owner) : Owner(owner) {}

    //! Removes this marker from its list (the host may refuse).
    void Delete();

    RelaxedAtomic<double> Position { 0 }; //!< position in data units
    QString Name; //!< label
    RelaxedAtomic<TColor> Color { 0xC0C0C0 };
    RelaxedAtomic<std::int32_t> Index { 0 }; //!< position in the markers list
    bool Movable { true }; //!< the user may drag it
    bool Deletable { true }; //!< the user may delete it
    std::int64_t User { 0 }; //!< host data
    TSondrelMarkers* Owner; //!< back reference
    QStringList FileLines; //!< lines a label file keeps with it (Audacity's frequencies)
};

//! The markers of one item. List changes take the item's render lock, since
//! the render thread reads the list.
class TSondrelMarkers {
public:
    explicit TSondrelMarkers(TSondrelItem* owner) : Owner(owner) {}
    ~TSondrelMarkers();

    //! Appends a new marker; null when the host's OnMarkerChange refused it.
    TSondrelMarker* Add();
    //! Deletes the marker at Index unless the host refuses; true when removed.
    bool Delete(std::int32_t index);
    void Clear();
    std::int32_t Count() const;
    //! Marker at Index; a list-index error outside 0..Count-1.
    TSondrelMarker* Items(std::int32_t index) const;
    TSondrelMarker* operator[](std::int32_t index) const { return Items(index); }
    //! Puts Marker at Index; the list takes ownership and destroys the one it replaces.
    void SetItems(std::int32_t index, TSondrelMarker* marker);

    RelaxedAtomic<bool> Visible { true }; //!< the item's markers are drawn
    TSondrelItem* Owner; //!< back reference

private:
    void Renumber();
    std::vector<std::unique_ptr<TSondrelMarker>> List;
};
