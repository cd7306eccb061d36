// The C functions of the readout under the pointer.
#include <algorithm>

#include "LibraryWindows.h"
#include "Sondrel3DClass.h"
#include "Sondrel3DLibraryDefs.h"
#include "component/Sondrel3D.h"

extern "C" {

// Needs the Idle use. Only the visibility flag changes, followed by one frame-change report.
SONDREL3D_API int32_t Sondrel3D_SetReadout(TSondrel3DHandle Sondrel3DWindow, TSondrel3DBool Show)
{
    try {
        TSondrel3DWindow* window = LibraryWindow(Sondrel3DWindow, TLibraryWindowUse::Idle);
        if (!window || !window->FSondrel3D)
            return SONDREL3D_REFUSED;
        window->FSondrel3D->SetShowReadout(Show != 0);
        window->FrameChanged();
        return SONDREL3D_OK;
    } catch (...) {
        return SONDREL3D_REFUSED;
    }
}

// Readout is required. Text is optional, but when given, TextLength must leave room for at least
// the closing 0.
SONDREL3D_API int32_t Sondrel3D_GetReadout(TSondrel3DHandle Sondrel3DWindow, TSondrel3DReadout* Readout,
                                           TSondrel3DChar* Text, int32_t TextLength)
{
    try {
        TSondrel3DWindow* window = LibraryWindow(Sondrel3DWindow, TLibraryWindowUse::Any);
        if (!window || !window->FSondrel3D || Readout == nullptr || (Text != nullptr && TextLength < 1))
            return SONDREL3D_REFUSED;
        const TPointerReadout& readout = window->FSondrel3D->Readout();
        *Readout = {};
        Readout->Valid = readout.Valid ? 1 : 0;
        Readout->Sonogram = readout.Sonogram ? 1 : 0;
        Readout->HasLevel = readout.HasLevel ? 1 : 0;
        Readout->GraphIndex = readout.GraphIndex;
        Readout->Time = readout.Time;
        Readout->Value = readout.Value;
        Readout->Frequency = readout.Frequency;
        Readout->Level = readout.Level;
        if (Text) {
            // Cut short to whole characters: a surrogate pair is not split.
            qsizetype units = std::min<qsizetype>(readout.Text.size(), TextLength - 1);
            if (units > 0 && units < readout.Text.size() && readout.Text.at(units - 1).isHighSurrogate())
                --units;
            std::copy_n(reinterpret_cast<const TSondrel3DChar*>(readout.Text.utf16()), units, Text);
            Text[units] = 0;
        }
        return SONDREL3D_OK;
    } catch (...) {
        return SONDREL3D_REFUSED;
    }
}

} // extern "C"
