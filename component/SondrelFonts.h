// Font descriptions as Qt fonts, and the literal the layout measures.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "component/SondrelTypes.h"

//! "QÛÍYy": tall and wide letters, measured to size caption margins and the controls bar.
inline const QString kMeasuringText = QString::fromUtf16(u"Q\u00DB\u00CDYy");
//! The measuring text followed by twenty zeros: margins of up to 25 characters.
inline const QString kMarginMeasuringText = QString::fromUtf16(u"Q\u00DB\u00CDYy00000000000000000000");

//! Qt font of a font description (an empty name keeps the toolkit's default family).
QFont ToQFont(const TSondrelFont& font, const QFont& base = QFont());

//! Families tried, in order, for the media symbols of the controls bar
//! (check mark, arrows to the ends, play, pause).
inline const QStringList kSymbolFontFamilies { QStringLiteral("Segoe UI Symbol"), QStringLiteral("Symbola"),
                                               QStringLiteral("Noto Sans Symbols2") };
//! Base with the first installed family of kSymbolFontFamilies.
QFont SymbolFont(const QFont& base);
