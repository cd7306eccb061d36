#include "component/Sondrel3DPanelControls.h"

#include <QLabel>

TSondrel3DPanelControls::TSondrel3DPanelControls(QWidget* parent)
    : TSondrelPanel(parent)
{
}

TSondrel3DPanelControls::~TSondrel3DPanelControls()
{
    qDeleteAll(LabelsCustom);
    LabelsCustom.clear();
}

void TSondrel3DPanelControls::DisplayControls()
{
    show();
}

void TSondrel3DPanelControls::SetPlayPauseLabel()
{
    // Without a play label (the bar is not built yet) there is nothing to show.
    if (!LabelPlayPause)
        return;
}
