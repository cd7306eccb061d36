/*
 * Creates the Exact peaks check box and maps its state onto the display's detail mode: peaks when
 * ticked, decimated otherwise.
 */
#include "demos/common/ExactPeaksOption.h"

#include <QCheckBox>

#include "component/Sondrel3D.h"
#include "demos/common/DemoTrace.h"

QCheckBox* CreateExactPeaksCheck(QWidget* parent)
{
    auto* check = new QCheckBox(QStringLiteral("Exact peaks"), parent);
    check->setObjectName(QStringLiteral("CheckExactPeaks"));
    check->setChecked(false);
    return check;
}

void ApplyExactPeaks(TSondrel3D& display, bool exact)
{
    const TSondrelDetailMode mode = exact ? TSondrelDetailMode::sddmPeaks : TSondrelDetailMode::sddmDecimated;
    // Choosing the mode the display already has rebuilds nothing, but the trace line is still
    // written.
    if (display.DetailMode != mode) {
        display.DetailMode = mode;
        // The geometry follows the mode at its next build: build it now.
        if (display.RendererObject())
            for (std::int32_t i = 0; i < display.Items()->Count(); ++i)
                display.InitializeGeometries(i);
    }
    DemoTrace(QStringLiteral("detail mode=%1").arg(exact ? QStringLiteral("peaks") : QStringLiteral("decimated")));
}
