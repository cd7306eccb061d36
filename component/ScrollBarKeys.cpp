// Keys that reach either scroll bar: the host sees them first through OnKeyDown
// and may change them; keypad minus and plus scale the amplitude, space plays or
// pauses. The bar's own handling (arrows, page keys) follows in the bar.
#include "component/Sondrel3D.h"

#include "component/Sondrel3DPanelControls.h"
#include "component/VirtualKeys.h"

void TSondrel3D::ScrollBarKeyDown(QObject* sender, std::uint16_t& key)
{
    if (FActiveIndex < 0 || FActiveIndex >= FItems->Count())
        return;
    try {
        TSondrelItem* item = (*FItems)[FActiveIndex];
        if (OnKeyDown)
            OnKeyDown(parentWidget(), key);
        if (key == VirtualKey::Subtract && AllowAmplitudeChangeWithKey) {
            item->SampleAmplitude = static_cast<float>(double(item->SampleAmplitude) - 0.2);
            MarkCaptionsStale(false, true);
        }
        if (key == VirtualKey::Add && AllowAmplitudeChangeWithKey) {
            item->SampleAmplitude = static_cast<float>(double(item->SampleAmplitude) + 0.2);
            MarkCaptionsStale(false, true);
        }
        if (key == VirtualKey::Space && AllowQuickPlay) {
            const TSondrelPlayStatus status
                = OnNeedPlayStatus ? OnNeedPlayStatus(sender, item) : TSondrelPlayStatus::sdpsStoped;
            switch (status) {
            case TSondrelPlayStatus::sdpsStoped:
                if (OnPlay)
                    OnPlay(sender, item, item->SelectionStart);
                break;
            case TSondrelPlayStatus::sdpsPlaying:
            case TSondrelPlayStatus::sdpsPaused:
                if (OnPause)
                    OnPause(sender, item);
                break;
            case TSondrelPlayStatus::sdpsRecording:
                break;
            }
            if (PanelControls)
                PanelControls->SetPlayPauseLabel();
        }
    } catch (...) {
        // Host handlers may fail; the bar's own key handling still runs.
    }
}
