/*
 * Turns a font description into a Qt font on top of a given base, and gives a base font the list
 * of symbol families.
 */
#include "component/SondrelFonts.h"

QFont ToQFont(const TSondrelFont& font, const QFont& base)
{
    QFont result = base;
    if (!font.Name.isEmpty())
        result.setFamily(font.Name);
    if (font.Size > 0)
        result.setPointSize(font.Size);
    result.setBold(font.Style & fsBold);
    result.setItalic(font.Style & fsItalic);
    result.setUnderline(font.Style & fsUnderline);
    result.setStrikeOut(font.Style & fsStrikeOut);
    return result;
}

QFont SymbolFont(const QFont& base)
{
    QFont result = base;
    // setFamilies keeps the whole list, so Qt tries each family in order and falls back to the
    // next one when a symbol is missing.
    result.setFamilies(kSymbolFontFamilies);
    return result;
}
