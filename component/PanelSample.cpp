#include "component/PanelSample.h"

TPanelSample::TPanelSample(QWidget* parent)
    : TSondrelPanel(parent)
{
    setMouseTracking(true);
}
