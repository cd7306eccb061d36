// The controls bar: an optional strip of clickable texts above the view.
#pragma once

#include <QList>

#include "component/SondrelPanel.h"

class QLabel;
class TSondrel3D;

class TSondrel3DPanelControls : public TSondrelPanel {
    Q_OBJECT

public:
    explicit TSondrel3DPanelControls(QWidget* parent = nullptr);
    ~TSondrel3DPanelControls() override;

    //! Shows the bar and builds its labels on the first call.
    void DisplayControls();
    //! Shows the play or pause symbol for the host's current play status.
    void SetPlayPauseLabel();

    TSondrel3D* ParentSondrel3D = nullptr; //!< the component that owns the bar
    QLabel* LabelZoom = nullptr;
    QLabel* LabelShowAll = nullptr;
    QLabel* LabelSelectAll = nullptr;
    QLabel* LabelScrollCheck = nullptr;
    QLabel* LabelScroll = nullptr;
    QLabel* LabelSelectFromStart = nullptr;
    QLabel* LabelSelectToEnd = nullptr;
    QLabel* LabelPlayPause = nullptr;
    QLabel* LabelPosition = nullptr;
    QLabel* LabelSelection = nullptr;
    QLabel* LabelStart = nullptr;
    QLabel* LabelEnd = nullptr;
    QList<QLabel*> LabelsCustom;
};
