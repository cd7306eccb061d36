// SondrelView: the display as a Qt Quick item. The display is a TSondrel3D kept off the screen and
// drawn for its host (frames as images, the chrome painted by its own widgets); the item copies
// the whole display into an image when its picture changed and hands that to the scene graph as a
// texture. Input from Qt Quick is forwarded to the display's widgets.
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "component/SonogramViewSettings.h"

#include <cstdint>
#include <memory>

class TSondrel3D;
class TSondrelQuickInput;
class TSondrelFileShow;
class TSondrelItem;

class TSondrelView : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SondrelView)
    Q_PROPERTY(QUrl source READ Source WRITE SetSource NOTIFY sourceChanged)
    Q_PROPERTY(DetailMode detailMode READ GetDetailMode WRITE SetDetailMode NOTIFY detailModeChanged)
    Q_PROPERTY(bool sonogram READ Sonogram WRITE SetSonogram NOTIFY sonogramChanged)
    Q_PROPERTY(int sonogramWindowSize READ SonogramWindowSize WRITE SetSonogramWindowSize NOTIFY sonogramWindowChanged)
    // The sonogram's view: applied to the shown sonogram from the spectra its reading kept.
    Q_PROPERTY(FrequencyScale sonogramScale READ SonogramScale WRITE SetSonogramScale NOTIFY sonogramViewChanged)
    Q_PROPERTY(double sonogramMinimumHz READ SonogramMinimumHz WRITE SetSonogramMinimumHz NOTIFY sonogramViewChanged)
    Q_PROPERTY(double sonogramMaximumHz READ SonogramMaximumHz WRITE SetSonogramMaximumHz NOTIFY sonogramViewChanged)
    Q_PROPERTY(SonogramLevel sonogramLevel READ GetSonogramLevel WRITE SetSonogramLevel NOTIFY sonogramViewChanged)
    Q_PROPERTY(double sonogramFloorDb READ SonogramFloorDb WRITE SetSonogramFloorDb NOTIFY sonogramViewChanged)
    Q_PROPERTY(double sonogramGainDb READ SonogramGainDb WRITE SetSonogramGainDb NOTIFY sonogramViewChanged)
    Q_PROPERTY(ColorMap sonogramColorMap READ SonogramColorMap WRITE SetSonogramColorMap NOTIFY sonogramViewChanged)
    Q_PROPERTY(double selectionStart READ SelectionStart WRITE SetSelectionStart NOTIFY selectionChanged)
    Q_PROPERTY(double selectionEnd READ SelectionEnd WRITE SetSelectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(double length READ Length NOTIFY lengthChanged)
    Q_PROPERTY(double visibleStart READ VisibleStart NOTIFY visibleRangeChanged)
    Q_PROPERTY(double visibleLength READ VisibleLength NOTIFY visibleRangeChanged)
    Q_PROPERTY(double zoom READ Zoom NOTIFY visibleRangeChanged)
    Q_PROPERTY(bool loading READ Loading NOTIFY loadingChanged)
    Q_PROPERTY(double progress READ Progress NOTIFY progressChanged)
    Q_PROPERTY(QString error READ Error NOTIFY errorChanged)
    Q_PROPERTY(bool showControls READ ShowControls WRITE SetShowControls NOTIFY showControlsChanged)
    // The strip of the whole file below the view, and the readout next to the pointer.
    Q_PROPERTY(bool showOverview READ ShowOverview WRITE SetShowOverview NOTIFY showOverviewChanged)
    Q_PROPERTY(bool showReadout READ ShowReadout WRITE SetShowReadout NOTIFY showReadoutChanged)
    Q_PROPERTY(QColor backgroundColor READ BackgroundColor WRITE SetBackgroundColor NOTIFY backgroundColorChanged)

public:
    enum DetailMode { Decimated, Peaks };
    Q_ENUM(DetailMode)
    enum FrequencyScale { Linear, Logarithmic, Mel };
    Q_ENUM(FrequencyScale)
    //! Formula: the fourth root of the magnitude; Decibels: from sonogramFloorDb (plus the gain) to 0 dB.
    enum SonogramLevel { Formula, Decibels };
    Q_ENUM(SonogramLevel)
    enum ColorMap { HSL, Viridis, Magma, Inferno, Grey };
    Q_ENUM(ColorMap)

    explicit TSondrelView(QQuickItem* parent = nullptr);
    ~TSondrelView() override;

    QUrl Source() const { return FSource; }
    void SetSource(const QUrl& source);
    DetailMode GetDetailMode() const { return FDetailMode; }
    void SetDetailMode(DetailMode mode);
    bool Sonogram() const { return FSonogram; }
    void SetSonogram(bool sonogram);
    int SonogramWindowSize() const { return FSonogramWindowSize; }
    void SetSonogramWindowSize(int size);
    FrequencyScale SonogramScale() const;
    void SetSonogramScale(FrequencyScale scale);
    double SonogramMinimumHz() const { return FSonogramView.MinimumHz; }
    void SetSonogramMinimumHz(double hertz);
    double SonogramMaximumHz() const { return FSonogramView.MaximumHz; }
    void SetSonogramMaximumHz(double hertz);
    SonogramLevel GetSonogramLevel() const;
    void SetSonogramLevel(SonogramLevel level);
    double SonogramFloorDb() const { return FSonogramView.FloorDb; }
    void SetSonogramFloorDb(double floor);
    double SonogramGainDb() const { return FSonogramView.GainDb; }
    void SetSonogramGainDb(double gain);
    ColorMap SonogramColorMap() const;
    void SetSonogramColorMap(ColorMap map);
    double SelectionStart() const;
    void SetSelectionStart(double value);
    double SelectionEnd() const;
    void SetSelectionEnd(double value);
    double Length() const;
    double VisibleStart() const;
    double VisibleLength() const;
    double Zoom() const;
    bool Loading() const { return FLoading; }
    double Progress() const { return FProgress; }
    QString Error() const { return FError; }
    bool ShowControls() const;
    void SetShowControls(bool show);
    bool ShowOverview() const;
    void SetShowOverview(bool show);
    bool ShowReadout() const;
    void SetShowReadout(bool show);
    QColor BackgroundColor() const { return FBackground; }
    void SetBackgroundColor(const QColor& color);

    //! Shows the whole length again.
    Q_INVOKABLE void showAll();
    //! Zooms to the selection.
    Q_INVOKABLE void zoomToSelection();
    Q_INVOKABLE void selectAll();

    //! The display behind the item (null without a QApplication). For C++ hosts that fill it
    //! themselves: after changing its items call DisplayChanged().
    TSondrel3D* Display() const { return FDisplay; }
    //! Re-reads what the properties report from the display and asks for a new picture.
    void DisplayChanged();
    //! Pictures handed to the scene graph so far.
    std::uint64_t PicturesShown() const { return FPicturesShown; }
    //! The last copy of the display (device pixels).
    QImage Picture() const { return FPicture; }

signals:
    void sourceChanged();
    void detailModeChanged();
    void sonogramChanged();
    void sonogramWindowChanged();
    void sonogramViewChanged();
    void selectionChanged();
    void lengthChanged();
    void visibleRangeChanged();
    void loadingChanged();
    void progressChanged();
    void errorChanged();
    void showControlsChanged();
    void showOverviewChanged();
    void showReadoutChanged();
    void backgroundColorChanged();
    //! A marker was added (0), deleted (1) or moved (2) at position (positions: the display's units).
    void markerChanged(int change, double position);
    //! The user asked for playback from position (a click on the play symbol, a quick play).
    void playRequested(double position);
    void pauseRequested();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void releaseResources() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Q_INVOKABLE void FrameAnnounced();
    //! The picture changed: copy it before the next scene-graph frame.
    void PictureChanged();
    void FitDisplay();
    double Ratio() const;
    TSondrelItem* ActiveItem() const;
    void SetError(const QString& error);
    void SetLoading(bool loading);
    void SetProgress(double progress);
    void AttachHandlers();
    //! Emits the change signals of what the display shows now against what was reported last.
    void Sync();
    void AfterInput();
    void Load();
    //! Shows the read file (or, with a problem, nothing and the problem as the error).
    void LoadFinished(const QString& problem);
    //! Takes everything off the display.
    void Empty();
    //! Takes a changed sonogram view and shows it when a sonogram is shown.
    void SetSonogramView(const TSonogramViewSettings& view);
    //! Re-colours the shown sonogram with the view; a refusal becomes the error.
    void ApplySonogramView();

    TSondrel3D* FDisplay = nullptr; //!< a top-level widget kept off the screen, deleted with the item
    std::unique_ptr<TSondrelQuickInput> FInput;
    std::unique_ptr<TSondrelFileShow> FShow; //!< the reading under way (a child of the display)
    QUrl FSource;
    DetailMode FDetailMode = Decimated;
    bool FSonogram = false;
    int FSonogramWindowSize = 0;
    TSonogramViewSettings FSonogramView;
    TSonogramViewSettings FReadView; //!< the view the shown sonogram was read or last re-coloured with
    bool FViewRefused = false; //!< the error is a refused view, cleared by the next view shown
    bool FReadRefused = false; //!< the last reading was refused (settings that cannot be shown)
    bool FLoading = false;
    double FProgress = 0;
    QString FError;
    QColor FBackground { Qt::black };
    QImage FPicture; //!< the display's copy for the next upload
    bool FPictureNew = false;
    std::uint64_t FPicturesShown = 0;
    // What the signals reported last.
    double FLastSelectionStart = -1, FLastSelectionEnd = -1, FLastVisibleStart = -1, FLastVisibleLength = -1,
           FLastLength = -1;
};
