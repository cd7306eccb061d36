// The component's colour scale property: the bar beside the view of a sonogram item, placed with the
// panels and following the view of the item's first graph item.
#include "component/Sondrel3D.h"

#include "component/SonogramColourScale.h"
#include "component/SondrelFonts.h"
#include "component/SondrelPanel.h"

namespace {

//! The view the bar follows: the active item's first graph item's, when that item is a sonogram.
const TSondrelGraphItem* ShownSonogram(const TSondrelItems& items, std::int32_t active)
{
    const TSondrelItem* item = items.Find(active);
    if (item == nullptr || item->DisplayType != TSondrelType::sdtSonogramMono || item->GraphItems->Count() == 0)
        return nullptr;
    return item->GraphItems->Items(0);
}

} // namespace

void TSondrel3D::SetSonogramColourScale(bool value)
{
    if (value == FSonogramColourScaleOn)
        return;
    FSonogramColourScaleOn = value;
    if (value && FSonogramColourScale == nullptr)
        FSonogramColourScale = new TSonogramColourScale(PanelGraph);
    // The view narrows or widens: the panels are placed again (a resize of the view draws a frame).
    PlacePanels();
}

int TSondrel3D::SonogramColourScaleWidth() const
{
    // Not on whether a renderer exists: the room stays while the device is re-created, so that the
    // view's size does not swing back and forth.
    if (!FSonogramColourScaleOn || FSonogramColourScale == nullptr || !SonogramCodeCells
        || ShownSonogram(*FItems, FActiveIndex) == nullptr)
        return 0;
    return TSonogramColourScale::NeededWidth(ToQFont(FItems->Find(FActiveIndex)->Axis->AxisY.Font, font()));
}

void TSondrel3D::PlaceSonogramColourScale(int viewLeft, int viewTop, int viewWidth, int viewHeight)
{
    if (FSonogramColourScale == nullptr)
        return;
    const int width = SonogramColourScaleWidth();
    const TSondrelGraphItem* graph = ShownSonogram(*FItems, FActiveIndex);
    // Shown with the panels around the view (the device is made after they are placed); the logo hides it.
    if (width == 0 || graph == nullptr) {
        FSonogramColourScale->hide();
        return;
    }
    const TSondrelItem* item = FItems->Find(FActiveIndex);
    const TSondrelFont& font = item->Axis->AxisY.Font;
    FSonogramColourScale->SetColours(ToQColor(item->BackColor), ToQColor(font.Color), ToQFont(font, this->font()));
    FSonogramColourScale->setGeometry(viewLeft + viewWidth, viewTop, width, viewHeight);
    FSonogramColourScale->Show(graph->SonogramView, SonogramCodeCells);
    FSonogramColourScale->show();
    FSonogramColourScale->raise();
}

void TSondrel3D::UpdateSonogramColourScale()
{
    const TSondrelGraphItem* graph = ShownSonogram(*FItems, FActiveIndex);
    if (FSonogramColourScale != nullptr && graph != nullptr && FSonogramColourScale->isVisible())
        FSonogramColourScale->Show(graph->SonogramView, SonogramCodeCells);
}
