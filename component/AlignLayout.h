// Edge alignment of child controls, as panels align to the top, the bottom or
// the client area: top controls stack from the top in insertion order, bottom
// controls from the bottom, and client controls fill what is left. Hidden
// controls take no space.
#pragma once

#include <QLayout>
#include <QList>

enum class TAlign { alTop, alBottom, alClient };

class TAlignLayout : public QLayout {
public:
    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;

    void AddWidget(QWidget* widget, TAlign align);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* Item;
        TAlign Align;
    };
    QList<Entry> Entries;
};
