// Graph items: the graphs of an item, each owning one buffer of samples.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "component/SondrelTypes.h"
#include "component/SonogramViewSettings.h"

class TSondrelItem;
class TSondrelGraphItems;
struct TPeakState;
class TPeakSource;
class TPreparedSonogramGeometry;

//! Sample element layouts (the samples buffer is a contiguous block of these).
using TSDGISample = float;
using PSDGISample = TSDGISample*;
struct TSDGISample1Color {
    float Value;
    TColor Color;
};
struct TSDGISample2Colors {
    float Value;
    TColor Color1; //!< line colour and base colour of filled shapes
    TColor Color2; //!< top colour of filled shapes
};
static_assert(sizeof(TSDGISample1Color) == 8 && sizeof(TSDGISample2Colors) == 12);

//! Size in bytes of one sample element of a data type (a sonogram cell for sonograms).
std::size_t SampleElementSize(TGraphDataType type);

//! One graph of an item.
class TSondrelGraphItem {
public:
    explicit TSondrelGraphItem(TSondrelGraphItems* owner);
    ~TSondrelGraphItem();
    TSondrelGraphItem(const TSondrelGraphItem&) = delete;
    TSondrelGraphItem& operator=(const TSondrelGraphItem&) = delete;

    //! (Re)sizes the samples buffer with realloc semantics; 0 frees it. Raises
    //! ESondrelOutOfMemory and keeps the old buffer when it cannot allocate.
    bool SetSamplesLength(std::uint64_t count);

    //! Horizontal shift in scene units: reads -FPosition / 600.
    double Position() const;
    void SetPosition(double value);

    //! Removes this graph item from its list.
    void Delete();

    //! Selection and zoom commands of the graph item's own selection.
    void SelectAll();
    void SelectFromBeginning();
    void SelectToEnd();
    void Zoom();

    //! The item that owns this graph item.
    TSondrelItem* Item() const;

    RelaxedAtomic<double> FPosition { 0 };
    QString Name;
    RelaxedAtomic<TSondrelGraphItemColorFrom> ColorFrom { TSondrelGraphItemColorFrom::sdgicfGlobal };
    RelaxedAtomic<TGraphDataType> GraphDataType { TGraphDataType::sdgdtSample };
    RelaxedAtomic<TColor> Color { 0x00BB00 }; //!< line colour; top colour of filled shapes
    RelaxedAtomic<TColor> BottomColor { 0 }; //!< colour at the base of filled shapes
    RelaxedAtomic<std::int32_t> Index { 0 };
    RelaxedAtomic<std::int32_t> Group { 0 }; //!< host's grouping number; the lane in the multi layout
    void* Samples { nullptr }; //!< the samples, written directly by the host
    RelaxedAtomic<std::uint32_t> SonogramRowCount { 0 }; //!< rows per sonogram column
    RelaxedAtomic<std::uint32_t> SampleCount { 0 }; //!< sample elements in Samples
    RelaxedAtomic<std::uint32_t> D3DVertexType { 3 }; //!< 3 line strip, 4 triangle list
    RelaxedAtomic<TSondrelType> DisplayType { TSondrelType::sdtAsParent };
    RelaxedAtomic<TSondrelGraphItemStereoID> StereoID { TSondrelGraphItemStereoID::sdgisidLeft };
    RelaxedAtomic<bool> Visible { true };
    RelaxedAtomic<bool> AllowSelection { true }; //!< copied from the component's AllowSelect
    RelaxedAtomic<double> SelectionStart { 0 };
    RelaxedAtomic<double> SelectionEnd { 0 };
    TVertexBufferRef VertexBufferSamples; //!< guarded by the item's render lock
    TVertexBufferRef VertexBufferSelection; //!< guarded by the item's render and selection locks
    TVertexBufferRef VertexBufferUser; //!< the host's; never drawn
    RelaxedAtomic<std::uint32_t> VertexCountSamples { 0 };
    RelaxedAtomic<std::int32_t> VertexCountUser { 0 };
    RelaxedAtomic<float> SampleAmplitude { 1.0f }; //!< amplitude found when the geometry was built
    RelaxedAtomic<double> MinimumAmplitudeValue { 0 }; //!< minimum used when the geometry was built
    void* User { nullptr };
    //! Min/max summary of the peaks drawing mode (null in the decimated mode);
    //! guarded by the item's render lock.
    std::shared_ptr<TPeakState> PeakState;
    //! Peaks of a recording longer than the samples hold (the peaks drawing
    //! mode draws from it when set); guarded by the item's render lock.
    std::shared_ptr<TPeakSource> PeakSource;
    //! Sonogram vertices made while the cells were read; the next geometry build
    //! takes it (main thread only).
    std::shared_ptr<TPreparedSonogramGeometry> PreparedGeometry;
    //! How a sonogram shows its spectra (main thread only).
    TSonogramViewSettings SonogramView;
    //! How a sonogram reads its spectra; takes effect at its next reading (main thread only).
    TSonogramWindowSettings SonogramWindow;
    //! The spectra a sonogram was loaded from, null for cells the host wrote (main thread only).
    std::shared_ptr<const TSonogramSpectra> SonogramSpectra;
    //! Held while the samples buffer is resized or freed and while a frame reads
    //! it; nothing else is locked under it.
    std::mutex SamplesLock;
    //! Grows whenever the samples buffer is resized or freed.
    RelaxedAtomic<std::uint64_t> SamplesGeneration { 0 };
    TSondrelGraphItems* Owner; //!< back reference
    //! Expires when the graph item dies, so that late messages can tell.
    const std::shared_ptr<const bool> Alive = std::make_shared<const bool>(true);
};

//! The graph items of one item. List changes take the item's render lock.
class TSondrelGraphItems {
public:
    explicit TSondrelGraphItems(TSondrelItem* owner) : Owner(owner) {}
    ~TSondrelGraphItems();

    TSondrelGraphItem* Add();
    void Delete(std::int32_t index);
    void Clear();
    std::int32_t Count() const;
    //! Graph item at Index; a list-index error outside 0..Count-1.
    TSondrelGraphItem* Items(std::int32_t index) const;
    TSondrelGraphItem* operator[](std::int32_t index) const { return Items(index); }
    //! Puts GraphItem at Index; the list takes ownership and destroys the one it replaces.
    void SetItems(std::int32_t index, TSondrelGraphItem* graphItem);

    TSondrelItem* Owner; //!< back reference

private:
    std::vector<std::unique_ptr<TSondrelGraphItem>> List;
};
