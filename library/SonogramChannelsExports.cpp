// The sonogram's channel choice through the C interface: the mix, or one lane per channel.
#include "ExportCalls.h"
#include "Sondrel3DClass.h"

extern "C" {

SONDREL3D_API int32_t Sondrel3D_SetSonogramChannels(TSondrel3DHandle Sondrel3DWindow, int32_t Channels)
{
    if (Channels != SONDREL3D_SONOGRAM_MIX && Channels != SONDREL3D_SONOGRAM_EACH_CHANNEL)
        return SONDREL3D_REFUSED;
    // May read the file again: a load's checks (not while loading, nor inside a callback).
    return SondrelLoadCall(Sondrel3DWindow, [&](TSondrel3DWindow& w) {
        TSonogramWindowSettings window = w.FSonogramWindow;
        window.Channels = static_cast<TSonogramChannels>(Channels);
        return w.SetSonogramWindow(window);
    });
}

SONDREL3D_API int32_t Sondrel3D_GetSonogramChannels(TSondrel3DHandle Sondrel3DWindow, int32_t* Channels)
{
    if (Channels == nullptr)
        return SONDREL3D_REFUSED;
    return SondrelQueryCall(Sondrel3DWindow, [&](TSondrel3DWindow& w) {
        *Channels = static_cast<int32_t>(w.FSonogramWindow.Channels);
        return 0;
    });
}

} // extern "C"
