// Selection commands: everything, everything before the end, everything after
// the start. They only set the numbers; the frame rebuilds the selection
// geometry from them before it draws.
#include "component/Sondrel3D.h"

namespace {

enum class TSelectionEdges { Both, StartOnly, EndOnly };

void SetItemSelection(TSondrel3D& component, TSelectionEdges edges)
{
    TSondrelItem* item = component.Items()->Items(component.ActiveIndex());
    if (edges != TSelectionEdges::EndOnly)
        item->SelectionStart = 0;
    if (edges != TSelectionEdges::StartOnly)
        item->SelectionEnd = item->Length();
    component.RequestFrame();
    if (component.OnSelection)
        component.OnSelection(&component, item, nullptr);
}

//! Sets the edges of one graph item, or of all graph items of its item when
//! their selections are linked.
void SetGraphItemSelection(TSondrelGraphItem& graphItem, TSelectionEdges edges)
{
    TSondrelItem* item = graphItem.Item();
    const double length = item ? item->Length() : 0;
    auto apply = [&](TSondrelGraphItem& g) {
        if (edges != TSelectionEdges::EndOnly)
            g.SelectionStart = 0;
        if (edges != TSelectionEdges::StartOnly)
            g.SelectionEnd = length;
    };
    apply(graphItem);
    if (item && item->SelectionMultiLinked)
        for (std::int32_t g = 0; g < item->GraphItems->Count(); ++g)
            apply(*item->GraphItems->Items(g));
    TSondrel3D* component = item ? item->Component() : nullptr;
    if (component)
        component->RequestFrame();
    if (component && component->OnSelection)
        component->OnSelection(component, component->Items()->Find(component->ActiveIndex()), &graphItem);
}

} // namespace

void TSondrel3D::SelectAll()
{
    SetItemSelection(*this, TSelectionEdges::Both);
}

void TSondrel3D::SelectFromBeginning()
{
    SetItemSelection(*this, TSelectionEdges::StartOnly);
}

void TSondrel3D::SelectToEnd()
{
    SetItemSelection(*this, TSelectionEdges::EndOnly);
}

void TSondrelGraphItem::SelectAll()
{
    SetGraphItemSelection(*this, TSelectionEdges::Both);
}

void TSondrelGraphItem::SelectFromBeginning()
{
    SetGraphItemSelection(*this, TSelectionEdges::StartOnly);
}

void TSondrelGraphItem::SelectToEnd()
{
    SetGraphItemSelection(*this, TSelectionEdges::EndOnly);
}
