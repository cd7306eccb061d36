// The Detailed demo's main window: four buttons build synthetic data sets whose
// samples the display asks for; the controls below the view switch grids and
// axes, grid counts, the sample amplitude and the Y range of display item 0.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class TAnchorPlacer;
class TSondrel3D;
class TSondrelItem;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    //! Client size the places of the controls refer to.
    static constexpr QSize DesignSize { 992, 718 };

    TSondrel3D* Sondrel3D1 = nullptr;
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
    QCheckBox* CheckExactPeaks = nullptr;
    QPushButton* ButtonZoom = nullptr;
    QPushButton* ButtonShowAll = nullptr;
    QPushButton* ButtonSelectAll = nullptr;
    QPushButton* ButtonAddMarker = nullptr;
    QLabel* LabelMarker = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void CreateControls();
    void ConnectHandlers();
    //! Display item 0, or null before the first data set.
    TSondrelItem* Item0() const;
    //! Runs a control's handler: failures go to an error box, the trace gets the state after it.
    template <class Body>
    void Handle(const char* name, Body&& body);
    void Generate(int dataSet);
    void SetGrid(bool y, bool x);
    void SetAxisYPosition(int position);
    void SetAxisXPosition(int position);
    void AddMarker();
    void TraceState(const QString& event) const;
    void TimerTick();

    TAnchorPlacer* FPlacer = nullptr;
};
