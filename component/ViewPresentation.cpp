/*
 * Offscreen rendering shows nothing; the xcb platform gets a native window; every other platform
 * gets toolkit-painted images.
 */
#include "component/ViewPresentation.h"

TViewPresentation ChooseViewPresentation(const QString& platformName, bool offscreen)
{
    if (offscreen)
        return TViewPresentation::None;
    if (platformName == QLatin1String("xcb"))
        return TViewPresentation::NativeWindow;
    return TViewPresentation::Toolkit;
}
