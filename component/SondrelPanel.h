// A plain panel: a coloured widget that shows its text centred while nothing covers it.
#pragma once

#include <QWidget>

#include "component/SondrelTypes.h"

class TSondrelPanel : public QWidget {
    Q_OBJECT

public:
    explicit TSondrelPanel(QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);
    QString Text() const { return FText; }
    void SetText(const QString& text);
    //! Paint the parent's background instead of our own colour.
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor FColor = 0;
    TColor FFontColor = 0;
    QString FText;
    bool FParentBackground = false;
};

//! Qt colour of a TColor (0x00BBGGRR).
QColor ToQColor(TColor color);
