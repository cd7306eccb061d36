// The controls bar: an optional strip of clickable texts above the view that
// runs the view commands and shows position and selection times.
#pragma once

#include <QList>

#include "component/ControlLabel.h"
#include "component/SondrelPanel.h"

class QFont;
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
    //! Writes the three selection texts into their labels (main thread).
    void SetSelectionTexts(const QString& selectionStart, const QString& selectionEnd, const QString& selectionLength);
    //! Writes the mouse position text into its label (main thread).
    void SetPositionText(const QString& position);

    // Label handlers; Sender is the label.
    void LabelMouseEnter(QObject* sender);
    void LabelMouseLeave(QObject* sender);
    void LabelScrollMouseEnter(QObject* sender);
    void LabelScrollMouseLeave(QObject* sender);
    void LabelZoomClick(QObject* sender);
    void LabelShowAllClick(QObject* sender);
    void LabelSelectAllClick(QObject* sender);
    void LabelScrollClick(QObject* sender);
    void LabelSelectFromStartClick(QObject* sender);
    void LabelSelectToEndClick(QObject* sender);
    void LabelPlayPauseClick(QObject* sender);
    void LabelCustomClick(QObject* sender);

    TSondrel3D* ParentSondrel3D = nullptr; //!< the component that owns the bar
    TControlLabel* LabelZoom = nullptr;
    TControlLabel* LabelShowAll = nullptr;
    TControlLabel* LabelSelectAll = nullptr;
    TControlLabel* LabelScrollCheck = nullptr;
    TControlLabel* LabelScroll = nullptr;
    TControlLabel* LabelSelectFromStart = nullptr;
    TControlLabel* LabelSelectToEnd = nullptr;
    TControlLabel* LabelPlayPause = nullptr;
    TControlLabel* LabelPosition = nullptr;
    TControlLabel* LabelSelection = nullptr;
    TControlLabel* LabelStart = nullptr;
    TControlLabel* LabelEnd = nullptr;
    QList<TControlLabel*> LabelsCustom;

protected:
    //! Labels are auto-sized: a text written from anywhere resizes its label.
    bool event(QEvent* e) override;
    //! A new width shows or hides the labels that fit it (they are not moved).
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class THover { Single, ScrollPair, None };
    TControlLabel* CreateLabel(const QString& text, const QFont& font, int left, int top, THover hover);
    //! The host's play status (stopped without OnNeedPlayStatus); false when
    //! the host must be asked and no item is active.
    bool PlayStatus(TSondrelPlayStatus& status) const;
    void SetTextColor(QWidget* label, std::uint32_t color);
    //! The labels of the row on the left that are shown, left to right.
    QList<TControlLabel*> RowLabels() const;
    int RowRightEdge() const;
    //! Custom labels in a row after the last symbol that is shown.
    void PlaceCustomLabels();
    //! Hides what does not fit the bar's width and shows what does.
    void FitControls();
    int FSpacing = 0; //!< ControlsSpacing at the build
};
