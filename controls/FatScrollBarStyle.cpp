/*
 * Converts between the component's 0x00BBGGRR colours and Qt colours, picks the colour, brush
 * style or pattern of a border or fill for one area state, and passes accepted changes up through
 * OnChange callbacks. Each TStyleProperty hooks its border and fill, so a change in either reaches
 * the property's own OnChange.
 */
#include "controls/FatScrollBarStyle.h"

QColor FatColorToQColor(TFatColor color)
{
    // Red sits in the low byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33. The top byte
    // is ignored.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TFatColor QColorToFatColor(const QColor& color)
{
    // Alpha is dropped, so the result always has a zero top byte.
    return static_cast<TFatColor>(color.red()) | (static_cast<TFatColor>(color.green()) << 8)
        | (static_cast<TFatColor>(color.blue()) << 16);
}

TFatColor TStateStyleProperty::Color(TAreaState state) const
{
    switch (state) {
    case TAreaState::asHot:
        return FColorHot;
    case TAreaState::asDown:
        return FColorDown;
    case TAreaState::asCold:
        break;
    }
    // Cold is also the fallback for any value outside the three named states.
    return FColorCold;
}

Qt::BrushStyle TStateStyleProperty::Style(TAreaState state) const
{
    switch (state) {
    case TAreaState::asHot:
        return FStyleHot;
    case TAreaState::asDown:
        return FStyleDown;
    case TAreaState::asCold:
        break;
    }
    return FStyleCold;
}

const QImage& TStateStyleProperty::Pattern(TAreaState state) const
{
    switch (state) {
    case TAreaState::asHot:
        return FPatternHot;
    case TAreaState::asDown:
        return FPatternDown;
    case TAreaState::asCold:
        break;
    }
    return FPatternCold;
}

QBrush TStateStyleProperty::Brush(TAreaState state) const
{
    const QImage& pattern = Pattern(state);
    // A non-null pattern wins over colour and style, so colour changes do not show until the
    // pattern is cleared with an empty image.
    if (!pattern.isNull())
        return QBrush(pattern);
    return QBrush(FatColorToQColor(Color(state)), Style(state));
}

void TStateStyleProperty::SetPattern(QImage& field, const QImage& value)
{
    // copy() gives the style its own picture. Unlike SetIfDifferent, this notifies even when the
    // picture is unchanged.
    field = value.copy();
    Changed();
}

void TStateStyleProperty::Changed()
{
    if (OnChange)
        OnChange();
}

TStyleProperty::TStyleProperty(QWidget* owner)
    : FOwner(owner)
{
    // The lambdas capture this. Both members live inside this object and copying is deleted, so
    // the captured pointer stays valid.
    FBorder.OnChange = [this] { Changed(); };
    FFill.OnChange = [this] { Changed(); };
}

// Each setter notifies only when its value differs, so one call fires OnChange between zero and
// six times.
void TStyleProperty::SetColors(TFatColor borderCold, TFatColor borderHot, TFatColor borderDown,
                               TFatColor fillCold, TFatColor fillHot, TFatColor fillDown)
{
    FBorder.SetColorCold(borderCold);
    FBorder.SetColorHot(borderHot);
    FBorder.SetColorDown(borderDown);
    FFill.SetColorCold(fillCold);
    FFill.SetColorHot(fillHot);
    FFill.SetColorDown(fillDown);
}

void TStyleProperty::Changed()
{
    if (OnChange)
        OnChange();
}
