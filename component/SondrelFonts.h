// Font descriptions as Qt fonts, and the literal the layout measures.
#pragma once

#include <QFont>
#include <QString>

#include "component/SondrelTypes.h"

//! "QÛÍYy": tall and wide letters, measured to size caption margins and the controls bar.
inline const QString kMeasuringText = QString::fromUtf16(u"Q\u00DB\u00CDYy");
//! The measuring text followed by twenty zeros: margins of up to 25 characters.
inline const QString kMarginMeasuringText = QString::fromUtf16(u"Q\u00DB\u00CDYy00000000000000000000");

//! Qt font of a font description (an empty name keeps the toolkit's default family).
QFont ToQFont(const TSondrelFont& font, const QFont& base = QFont());
