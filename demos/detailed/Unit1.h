// The Detailed demo's main window: four buttons build synthetic data sets whose
// samples the display asks for; the controls below the view switch grids and
// axes, grid counts, the sample amplitude and the Y range of display item 0.
#pragma once

#include "demos/common/DemoWindow.h"

class QRadioButton;
class QScrollBar;
class QSpinBox;

class TForm1 : public TDemoWindow {
public:
    TForm1();

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 992, 718 };

    QScrollBar* ScrollBar1 = nullptr; //!< sample amplitude, position / 100
    QScrollBar* ScrollBar2 = nullptr; //!< Y range maximum, position / 0.1
    QPushButton* ButtonGeneratePositive = nullptr;
    QPushButton* ButtonGenerateMono = nullptr;
    QPushButton* ButtonGenerateStereo = nullptr;
    QPushButton* ButtonGenerateGradient = nullptr;
    QRadioButton* RadioGridBoth = nullptr;
    QRadioButton* RadioGridY = nullptr;
    QRadioButton* RadioGridX = nullptr;
    QRadioButton* RadioGridNone = nullptr;
    QSpinBox* SpinEdit1 = nullptr; //!< Y axis grid count
    QSpinBox* SpinEdit2 = nullptr; //!< X axis grid count
    QRadioButton* RadioYBoth = nullptr;
    QRadioButton* RadioYLeft = nullptr;
    QRadioButton* RadioYRight = nullptr;
    QCheckBox* CheckShowAxisY = nullptr;
    QRadioButton* RadioXBoth = nullptr;
    QRadioButton* RadioXBottom = nullptr;
    QRadioButton* RadioXTop = nullptr;
    QCheckBox* CheckShowAxisX = nullptr;
    QLabel* LabelMarker = nullptr;

protected:
    //! The trace gets the state of item 0 after each control's handler.
    void Handled(const char* command) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void Generate(int dataSet);
    void SetGrid(bool y, bool x);
    void SetAxisYPosition(int position);
    void SetAxisXPosition(int position);
};
