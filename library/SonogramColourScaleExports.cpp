// The sonogram colour scale through the C interface: the component's property.
#include "ExportCalls.h"
#include "Sondrel3DClass.h"
#include "component/Sondrel3D.h"

extern "C" {

SONDREL3D_API int32_t Sondrel3D_SetSonogramColourScale(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Shown)
{
    // The view narrows: not while loading nor inside a callback, as for the other layout changes.
    return SondrelSteadyCall(Sondrel3DWindow, [&](TSondrel3DWindow& w) {
        w.FSondrel3D->SetSonogramColourScale(Shown != 0);
        return 0;
    });
}

SONDREL3D_API int32_t Sondrel3D_GetSonogramColourScale(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool* Shown)
{
    if (Shown == nullptr)
        return SONDREL3D_REFUSED;
    return SondrelQueryCall(Sondrel3DWindow, [&](TSondrel3DWindow& w) {
        *Shown = w.FSondrel3D != nullptr && w.FSondrel3D->SonogramColourScale() ? 1 : 0;
        return 0;
    });
}

} // extern "C"
