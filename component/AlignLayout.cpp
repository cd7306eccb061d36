/*
 * Arranges child widgets by edge alignment: setGeometry gives top and bottom widgets full-width
 * bands at their current heights in list order, shrinking a free rectangle, then sets every client
 * widget to what remains. The layout owns its item entries.
 */
#include "component/AlignLayout.h"

#include <QWidget>

TAlignLayout::TAlignLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The component decides its own size; children never impose a minimum.
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TAlignLayout::AddWidget(QWidget* widget, TAlign align)
{
    addChildWidget(widget);
    // The new QWidgetItem belongs to the layout and is deleted in the destructor; invalidate
    // requests a new layout pass.
    Entries.append({ new QWidgetItem(widget), align });
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item)
{
    Entries.append({ item, TAlign::alClient });
}

QLayoutItem* TAlignLayout::itemAt(int index) const
{
    return index >= 0 && index < Entries.size() ? Entries[index].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index)
{
    if (index < 0 || index >= Entries.size())
        return nullptr;
    return Entries.takeAt(index).Item;
}

int TAlignLayout::count() const
{
    return static_cast<int>(Entries.size());
}

QSize TAlignLayout::sizeHint() const
{
    return QSize(0, 0);
}

QSize TAlignLayout::minimumSize() const
{
    return QSize(0, 0);
}

void TAlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRect free = rect;
    for (const Entry& e : Entries) {
        QWidget* w = e.Item->widget();
        if (!w || w->isHidden())
            continue;
        // Bands use each widget's current height, so a widget must be sized before layout.
        const int height = w->height();
        if (e.Align == TAlign::alTop) {
            w->setGeometry(free.left(), free.top(), free.width(), height);
            free.setTop(free.top() + height);
        } else if (e.Align == TAlign::alBottom) {
            // bottom() is inclusive: in rows 0..99 a 20-high widget starts at row 80 and the free
            // area then ends at row 79.
            w->setGeometry(free.left(), free.bottom() + 1 - height, free.width(), height);
            free.setBottom(free.bottom() - height);
        }
    }
    for (const Entry& e : Entries) {
        QWidget* w = e.Item->widget();
        // Visible client widgets all share the same leftover rectangle.
        if (w && !w->isHidden() && e.Align == TAlign::alClient)
            w->setGeometry(free);
    }
}
