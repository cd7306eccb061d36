// The C functions of the overview strip.
#include "LibraryWindows.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/Sondrel3D.h"

extern "C" {

// Needs the Steady use. The position must be one of the two known codes. The height is passed on
// unchecked, so the component decides its range.
SONDREL3D_API int32_t Sondrel3D_SetOverview(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Show, int32_t Position,
                                            int32_t Height)
{
    try {
        // Showing, moving or sizing the strip re-creates the view's device, as a resize does.
        TSondrel3DWindow* window = LibraryWindow(Sondrel3DWindow, TLibraryWindowUse::Steady);
        if (!window || !window->FSondrel3D
            || (Position != SONDREL3D_OVERVIEW_TOP && Position != SONDREL3D_OVERVIEW_BOTTOM))
            return SONDREL3D_REFUSED;
        TSondrel3D& component = *window->FSondrel3D;
        // Sets height, then position, then visibility, and reports one frame change after all
        // three.
        component.SetOverviewHeight(Height);
        component.SetOverviewPosition(Position == SONDREL3D_OVERVIEW_TOP ? TOverviewPosition::Top
                                                                         : TOverviewPosition::Bottom);
        component.SetShowOverview(Show != 0);
        window->FrameChanged();
        return SONDREL3D_OK;
    } catch (...) {
        return SONDREL3D_REFUSED;
    }
}

// Needs only the Any use. Each output pointer is optional, and a null one is skipped without
// error.
SONDREL3D_API int32_t Sondrel3D_GetOverview(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool* Show, int32_t* Position,
                                            int32_t* Height)
{
    try {
        TSondrel3DWindow* window = LibraryWindow(Sondrel3DWindow, TLibraryWindowUse::Any);
        if (!window || !window->FSondrel3D)
            return SONDREL3D_REFUSED;
        const TSondrel3D& component = *window->FSondrel3D;
        if (Show)
            *Show = component.ShowOverview() ? 1 : 0;
        if (Position)
            *Position = component.OverviewPosition() == TOverviewPosition::Top ? SONDREL3D_OVERVIEW_TOP
                                                                              : SONDREL3D_OVERVIEW_BOTTOM;
        if (Height)
            *Height = component.OverviewHeight();
        return SONDREL3D_OK;
    } catch (...) {
        return SONDREL3D_REFUSED;
    }
}

} // extern "C"
