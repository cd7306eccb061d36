// Wheel turns over the view and the scroll bars. For now only the host hears
// about them (and may change the delta); zooming around the mouse position
// arrives with a later change.
#include "component/Sondrel3D.h"

void TSondrel3D::MouseWheelZoom(std::int16_t& wheelDelta)
{
    if (OnMouseWheel)
        OnMouseWheel(this, wheelDelta);
}
