// Colour styles of the flat scroll bar: a border and a fill, each with a colour,
// a brush style and an optional pattern for the cold, hot and down states.
#pragma once

#include <cstdint>
#include <functional>

#include <QBrush>
#include <QColor>
#include <QImage>

class QWidget;

//! Drawing state of one area of the bar.
enum class TAreaState : std::uint8_t { asCold, asHot, asDown };

//! Colour 0x00BBGGRR (red in the low byte), as the component stores colours.
using TFatColor = std::uint32_t;

//! Qt colour of a 0x00BBGGRR colour.
QColor FatColorToQColor(TFatColor color);
//! 0x00BBGGRR colour of a Qt colour.
TFatColor QColorToFatColor(const QColor& color);

//! Colour, brush style and pattern for each of the three area states.
class TStateStyleProperty {
public:
    TStateStyleProperty() = default;
    TStateStyleProperty(const TStateStyleProperty&) = delete;
    TStateStyleProperty& operator=(const TStateStyleProperty&) = delete;

    TFatColor ColorCold() const { return FColorCold; }
    TFatColor ColorHot() const { return FColorHot; }
    TFatColor ColorDown() const { return FColorDown; }
    void SetColorCold(TFatColor value) { SetIfDifferent(FColorCold, value); }
    void SetColorHot(TFatColor value) { SetIfDifferent(FColorHot, value); }
    void SetColorDown(TFatColor value) { SetIfDifferent(FColorDown, value); }

    Qt::BrushStyle StyleCold() const { return FStyleCold; }
    Qt::BrushStyle StyleHot() const { return FStyleHot; }
    Qt::BrushStyle StyleDown() const { return FStyleDown; }
    void SetStyleCold(Qt::BrushStyle value) { SetIfDifferent(FStyleCold, value); }
    void SetStyleHot(Qt::BrushStyle value) { SetIfDifferent(FStyleHot, value); }
    void SetStyleDown(Qt::BrushStyle value) { SetIfDifferent(FStyleDown, value); }

    const QImage& PatternCold() const { return FPatternCold; }
    const QImage& PatternHot() const { return FPatternHot; }
    const QImage& PatternDown() const { return FPatternDown; }
    //! Copies the picture (an empty one clears the pattern); always notifies.
    void SetPatternCold(const QImage& value) { SetPattern(FPatternCold, value); }
    void SetPatternHot(const QImage& value) { SetPattern(FPatternHot, value); }
    void SetPatternDown(const QImage& value) { SetPattern(FPatternDown, value); }

    //! Colour, style and pattern of one state.
    TFatColor Color(TAreaState state) const;
    Qt::BrushStyle Style(TAreaState state) const;
    const QImage& Pattern(TAreaState state) const;
    //! The brush of one state: the pattern when there is one, else colour and style.
    QBrush Brush(TAreaState state) const;

    //! Fired after every accepted write.
    std::function<void()> OnChange;

private:
    template <class T>
    void SetIfDifferent(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    void SetPattern(QImage& field, const QImage& value);
    void Changed();

    TFatColor FColorCold = 0;
    TFatColor FColorHot = 0;
    TFatColor FColorDown = 0;
    Qt::BrushStyle FStyleCold = Qt::SolidPattern;
    Qt::BrushStyle FStyleHot = Qt::SolidPattern;
    Qt::BrushStyle FStyleDown = Qt::SolidPattern;
    QImage FPatternCold;
    QImage FPatternHot;
    QImage FPatternDown;
};

//! Border and fill styles of one kind of area.
class TStyleProperty {
public:
    explicit TStyleProperty(QWidget* owner);
    TStyleProperty(const TStyleProperty&) = delete;
    TStyleProperty& operator=(const TStyleProperty&) = delete;

    TStateStyleProperty& Border() { return FBorder; }
    const TStateStyleProperty& Border() const { return FBorder; }
    TStateStyleProperty& Fill() { return FFill; }
    const TStateStyleProperty& Fill() const { return FFill; }
    //! Sets the three border and the three fill colours at once.
    void SetColors(TFatColor borderCold, TFatColor borderHot, TFatColor borderDown,
                   TFatColor fillCold, TFatColor fillHot, TFatColor fillDown);
    QWidget* Owner() const { return FOwner; }

    //! Fired when the border or the fill changes; the bar repaints itself.
    std::function<void()> OnChange;

private:
    void Changed();

    QWidget* FOwner = nullptr;
    TStateStyleProperty FBorder;
    TStateStyleProperty FFill;
};
