/*
 * Builds the demo font: a family fallback list at the given point size and weight.
 */
#include "demos/common/DemoFonts.h"

#include <QStringList>

QFont DemoFont(int pointSize, bool bold)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans") });
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}
