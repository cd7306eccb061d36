// The Qt Quick item in a real QQuickView: the display's picture reaches the window where the
// display lays it out, at the window's device pixel ratio; a drag selects, a wheel turn zooms, keys
// move the view, a resize draws at the new size, a source is shown or says why not, and an idle item
// makes Qt Quick draw nothing. The program runs on offscreen, xcb and wayland, at QT_SCALE_FACTOR 1
// and 2.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <map>

#include <QApplication>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QCursor>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sndfile.h>

#include "AudioTestFiles.h"
#include "SondrelView.h"
#include "component/PanelSample.h"
#include "component/Sondrel3D.h"

namespace {

using TClock = std::chrono::steady_clock;

bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = TClock::now() + std::chrono::milliseconds(milliseconds);
    while (TClock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
    }
    return done();
}

//! The colour the display draws the wave in: the most frequent colour of its frame that is no grey.
QRgb WaveColour(const QImage& frame)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (!(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)))
                ++counts[p];
        }
    QRgb best = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            best = colour;
            most = count;
        }
    return best;
}
QRgb gWave = 0;
bool IsWave(QRgb p)
{
    return (p | 0xFF000000u) == (gWave | 0xFF000000u);
}

//! Pixels of the wave's colour inside and outside rect (device pixels).
struct TCounts {
    int Inside = 0, Outside = 0;
};
TCounts CountWave(const QImage& image, const QRect& rect)
{
    TCounts c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsWave(image.pixel(x, y)))
                ++(rect.contains(x, y) ? c.Inside : c.Outside);
    return c;
}

//! Pixels of the green files are drawn in, inside rect.
int CountGreen(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60 ? 1 : 0;
        }
    return n;
}

class QuickView : public testing::Test {
protected:
    static void SetUpTestSuite() { qmlRegisterType<TSondrelView>("Sondrel3D", 1, 0, "SondrelView"); }

    void SetUp() override
    {
        // The item's QML, written as an application would ship it.
        ASSERT_TRUE(Dir.isValid());
        const QString path = Dir.filePath(QStringLiteral("main.qml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The item inside a frame of the scene's own, so that its place in the window is tested too.
        file.write("import QtQuick\nimport Sondrel3D\n"
                   "Rectangle { width: 560; height: 340; color: \"#203040\"\n"
                   "  SondrelView { objectName: \"view\"; anchors.fill: parent; anchors.margins: 8 } }\n");
        file.close();
        View = std::make_unique<QQuickView>();
        View->setResizeMode(QQuickView::SizeRootObjectToView);
        View->setSource(QUrl::fromLocalFile(path));
        ASSERT_EQ(View->status(), QQuickView::Ready);
        View->resize(560, 340);
        View->show();
        Item = View->rootObject() ? View->rootObject()->findChild<TSondrelView*>("view") : nullptr;
        ASSERT_NE(Item, nullptr);
        ASSERT_NE(Item->Display(), nullptr);
        QObject::connect(View.get(), &QQuickWindow::frameSwapped, View.get(), [this] { ++Swapped; });
        Fill();
        ASSERT_TRUE(PumpUntil([&] { return Display().FramesDrawn() > 0 && Item->PicturesShown() > 0; }, 20000));
        ASSERT_TRUE(Settle());
        gWave = WaveColour(Display().LastFrame());
        ASSERT_NE(gWave, 0u);
    }
    void TearDown() override
    {
        View.reset();
    }

    //! A sine of 4000 samples in the wave's colour, put into the display directly.
    void Fill()
    {
        TSondrel3D& d = Display();
        d.Animate = false;
        d.Antialiasing = 1;
        TSondrelItem* item = d.Items()->Add();
        TSondrelGraphItem* graph = item->GraphItems->Add();
        // Orange (red FF, green 80), a colour of no part of the chrome.
        graph->Color = 0x0080FF;
        graph->BottomColor = 0x0080FF;
        graph->SetSamplesLength(4000);
        auto* samples = static_cast<float*>(graph->Samples);
        for (int i = 0; i < 4000; ++i)
            samples[i] = static_cast<float>(0.6 * std::sin(i * 0.05));
        item->SetLength(4000);
        d.Initialize(0);
        d.StartRendering();
        Item->DisplayChanged();
    }

    TSondrel3D& Display() { return *Item->Display(); }
    //! Pumps until neither the display nor the window drew for a second (bounded).
    bool Settle()
    {
        auto last = std::make_pair(Display().FramesDrawn(), Swapped);
        auto quietSince = TClock::now();
        const auto end = TClock::now() + std::chrono::seconds(30);
        while (TClock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            const auto now = std::make_pair(Display().FramesDrawn(), Swapped);
            if (now != last) {
                last = now;
                quietSince = TClock::now();
            } else if (TClock::now() - quietSince > std::chrono::milliseconds(1000)) {
                return true;
            }
        }
        return false;
    }
    //! The view panel's place in the window, in device pixels.
    QRect PanelRect()
    {
        const QWidget* panel = Display().PanelSample;
        const double ratio = View->effectiveDevicePixelRatio();
        const QPointF topLeft = Item->mapToScene(QPointF(panel->mapTo(&Display(), QPoint(0, 0))));
        return QRect(QPoint(std::lround(topLeft.x() * ratio), std::lround(topLeft.y() * ratio)),
                     QSize(std::lround(panel->width() * ratio), std::lround(panel->height() * ratio)));
    }
    QPoint PanelPoint(double fx, double fy)
    {
        const QWidget* panel = Display().PanelSample;
        const QPoint local = panel->mapTo(&Display(), QPoint(std::lround(panel->width() * fx), std::lround(panel->height() * fy)));
        return Item->mapToScene(QPointF(local)).toPoint();
    }

    QTemporaryDir Dir;
    std::unique_ptr<QQuickView> View;
    TSondrelView* Item = nullptr;
    int Swapped = 0;
};

TEST_F(QuickView, TheWaveformReachesTheWindowInsideTheViewAtTheWindowsRatio)
{
    const double ratio = View->effectiveDevicePixelRatio();
    EXPECT_DOUBLE_EQ(ratio, qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0);
    const QImage picture = View->grabWindow();
    // (A Wayland window may come out a pixel larger than asked.)
    EXPECT_EQ(picture.size(), View->size() * ratio);
    // The display's frames are drawn at the device size.
    EXPECT_EQ(Display().LastFrame().size(), Display().PanelSample->size() * ratio);
    const QRect panel = PanelRect();
    ASSERT_TRUE(QRect(QPoint(0, 0), picture.size()).contains(panel));
    const TCounts counts = CountWave(picture, panel);
    // A sine over the whole view: the wave crosses most of the view's width.
    EXPECT_GT(counts.Inside, panel.width() / 2);
    EXPECT_EQ(counts.Outside, 0);
    // The chrome is there too: the captions and the controls bar are outside the view and not all background.
    int chrome = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!panel.contains(x, y) && qGray(picture.pixel(x, y)) > 128)
                ++chrome;
    EXPECT_GT(chrome, 50);
}

TEST_F(QuickView, ADragSelectsAndTheSelectionFollows)
{
    // The view's gestures: the left button sets and drags the selection's start, the right its end.
    QSignalSpy spy(Item, &TSondrelView::selectionChanged);
    const double length = Item->Length();
    const QPoint from = PanelPoint(0.1, 0.5), to = PanelPoint(0.3, 0.5), end = PanelPoint(0.7, 0.5);
    QTest::mouseMove(View.get(), from);
    QTest::mousePress(View.get(), Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_TRUE(PumpUntil([&] { return spy.count() > 0; }, 5000));
    EXPECT_NEAR(Item->SelectionStart(), length * 0.1, length * 0.02);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(View.get(), from + (to - from) * i / 10, 5);
    QTest::mouseRelease(View.get(), Qt::LeftButton, Qt::NoModifier, to, 5);
    EXPECT_NEAR(Item->SelectionStart(), length * 0.3, length * 0.02);
    const int afterDrag = spy.count();
    EXPECT_GT(afterDrag, 1);
    ASSERT_TRUE(Settle());
    const QImage before = View->grabWindow();
    QTest::mouseClick(View.get(), Qt::RightButton, Qt::NoModifier, end, 5);
    ASSERT_TRUE(PumpUntil([&] { return spy.count() > afterDrag; }, 5000));
    EXPECT_NEAR(Item->SelectionStart(), length * 0.3, length * 0.02);
    EXPECT_NEAR(Item->SelectionEnd(), length * 0.7, length * 0.02);
    // QML reads the same through the properties.
    EXPECT_DOUBLE_EQ(Item->property("selectionStart").toDouble(), Item->SelectionStart());
    EXPECT_DOUBLE_EQ(Item->property("selectionEnd").toDouble(), Item->SelectionEnd());
    // The new end is drawn in the window: the part after it is no longer shown selected.
    ASSERT_TRUE(Settle());
    const QImage after = View->grabWindow();
    ASSERT_EQ(after.size(), before.size());
    const QRect panel = PanelRect();
    int changed = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left() + panel.width() * 75 / 100; x < panel.left() + panel.width() * 95 / 100; ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, panel.height());
}

TEST_F(QuickView, AWheelTurnZooms)
{
    QSignalSpy spy(Item, &TSondrelView::visibleRangeChanged);
    ASSERT_DOUBLE_EQ(Item->Zoom(), 1.0);
    const QPointF at = PanelPoint(0.5, 0.5);
    QWheelEvent wheel(at, View->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.get(), &wheel);
    ASSERT_TRUE(PumpUntil([&] { return Item->Zoom() > 1.0; }, 5000));
    EXPECT_GT(spy.count(), 0);
    EXPECT_LT(Item->VisibleLength(), Item->Length());
}

TEST_F(QuickView, KeysReachTheDisplayWhenTheItemHasTheFocus)
{
    const QPointF at = PanelPoint(0.5, 0.5);
    QWheelEvent wheel(at, View->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.get(), &wheel);
    ASSERT_TRUE(PumpUntil([&] { return Item->Zoom() > 1.0; }, 5000));
    ASSERT_TRUE(Settle());
    // As in a window: the hover over the view gives the keys to its scroll bar.
    QTest::mouseMove(View.get(), at.toPoint());
    Item->forceActiveFocus();
    ASSERT_TRUE(Item->hasActiveFocus());
    const double start = Item->VisibleStart();
    QSignalSpy spy(Item, &TSondrelView::visibleRangeChanged);
    QTest::keyClick(View.get(), Qt::Key_Right);
    ASSERT_TRUE(PumpUntil([&] { return Item->VisibleStart() > start; }, 5000));
    EXPECT_GT(spy.count(), 0);
    const double moved = Item->VisibleStart();
    QTest::keyClick(View.get(), Qt::Key_Left);
    EXPECT_TRUE(PumpUntil([&] { return Item->VisibleStart() < moved; }, 5000));
}

TEST_F(QuickView, AResizeDrawsAtTheNewSize)
{
    const double ratio = View->effectiveDevicePixelRatio();
    const int shown = static_cast<int>(Item->PicturesShown());
    View->resize(700, 420);
    ASSERT_TRUE(PumpUntil([&] {
        return Display().LastFrame().size() == Display().PanelSample->size() * ratio && Item->width() >= 700 - 16 &&
               Display().width() == std::lround(Item->width());
    }, 10000));
    ASSERT_TRUE(Settle());
    EXPECT_GT(static_cast<int>(Item->PicturesShown()), shown);
    const QImage picture = View->grabWindow();
    EXPECT_EQ(picture.size(), View->size() * ratio);
    const QRect panel = PanelRect();
    EXPECT_GT(panel.right(), 560 * ratio); // the view grew with the window
    const TCounts counts = CountWave(picture, panel);
    EXPECT_EQ(counts.Outside, 0);
    // The wave reaches into the added width.
    int added = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = static_cast<int>(560 * ratio); x <= panel.right(); ++x)
            added += IsWave(picture.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(added, 0);
}

TEST_F(QuickView, AnIdleItemDrawsNothing)
{
    // Nothing happens: the pointer, which an earlier test may have left over the window (its moves
    // warp the X pointer), goes away from it first, and what its leaving draws is drawn.
    QCursor::setPos(View->screen()->geometry().bottomRight() - QPoint(2, 2));
    ASSERT_TRUE(Settle());
    const std::uint64_t frames = Display().FramesDrawn(), shown = Item->PicturesShown();
    const int swapped = Swapped;
    PumpUntil([] { return false; }, 3000);
    EXPECT_EQ(Display().FramesDrawn(), frames);
    EXPECT_EQ(Item->PicturesShown(), shown);
    EXPECT_EQ(Swapped, swapped);
    // A change draws once more and the window shows it.
    Item->selectAll();
    ASSERT_TRUE(PumpUntil([&] { return Swapped > swapped && Item->PicturesShown() > shown; }, 5000));
}

TEST_F(QuickView, ASourceIsReadAndShownOrSaysWhyNot)
{
    using namespace sondrel::audio::test;
    ScratchDirectory scratch;
    const std::string good = scratch.file("tone.wav");
    ASSERT_TRUE(writeSoundFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, makeSignal(2, 44100, 44100 * 2, 220, 0.6)));
    const std::string empty = scratch.file("empty.wav");
    QFile(QString::fromStdString(empty)).open(QIODevice::WriteOnly);
    const std::string text = scratch.file("notes.wav");
    {
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("these are no samples\n").repeated(200));
    }
    const struct {
        const char* name;
        QUrl source;
        const char* problem; //!< in the error; null: shown
        bool sonogram = false;
    } cases[] = {
        { "a WAV file as a URL", QUrl::fromLocalFile(QString::fromStdString(good)), nullptr },
        { "a WAV file as a sonogram", QUrl::fromLocalFile(QString::fromStdString(good)), nullptr, true },
        { "a missing file", QUrl::fromLocalFile(QString::fromStdString(scratch.file("missing.wav"))), "no such file" },
        { "an empty file", QUrl::fromLocalFile(QString::fromStdString(empty)), "empty" },
        { "a text file", QUrl::fromLocalFile(QString::fromStdString(text)), "no decoder" },
        { "a WAV file as a plain path", QUrl(QString::fromStdString(good)), nullptr },
        { "a remote URL", QUrl("https://example.org/tone.wav"), "only local files" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy loading(Item, &TSondrelView::loadingChanged);
        Item->setProperty("sonogram", c.sonogram);
        Item->setProperty("source", c.source);
        ASSERT_TRUE(PumpUntil([&] { return !Item->Loading(); }, 30000));
        ASSERT_TRUE(Settle());
        const QImage picture = View->grabWindow();
        if (!c.problem) {
            EXPECT_TRUE(Item->Error().isEmpty()) << qPrintable(Item->Error());
            EXPECT_EQ(loading.count(), 2); // on, then off
            EXPECT_DOUBLE_EQ(Item->Progress(), 1.0);
            // In the display's units: bytes of the decoded 32-bit samples, both channels.
            EXPECT_DOUBLE_EQ(Item->Length(), 44100.0 * 2 * 2 * sizeof(float));
            const QRect panel = PanelRect();
            if (!c.sonogram) {
                EXPECT_GT(CountGreen(picture, panel), panel.width() / 2);
            } else {
                // A sonogram fills the view with the colours of its levels.
                std::map<QRgb, int> colours;
                for (int y = panel.top(); y <= panel.bottom(); ++y)
                    for (int x = panel.left(); x <= panel.right(); ++x)
                        ++colours[picture.pixel(x, y)];
                EXPECT_GT(colours.size(), 20u);
                EXPECT_EQ(Display().Items()->Items(0)->DisplayType, TSondrelType::sdtSonogramMono);
            }
        } else {
            EXPECT_TRUE(Item->Error().contains(c.problem)) << qPrintable(Item->Error());
            EXPECT_EQ(Display().Items()->Count(), 0);
            EXPECT_DOUBLE_EQ(Item->Length(), 0.0);
            // Nothing of the earlier file stays in the view.
            EXPECT_EQ(CountGreen(picture, PanelRect()), 0);
        }
    }
}

//! Pixels of the rect whose red, green and blue differ (a grey map shows none).
int CountColoured(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) ? 1 : 0;
        }
    return n;
}

int CountDifferent(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(a.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(a.width() - 1, rect.right()); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST_F(QuickView, TheSonogramViewChangesThePictureWithoutReadingAgainAndRefusalsAreReported)
{
    using namespace sondrel::audio::test;
    ScratchDirectory scratch;
    // Noise over a rising tone: every row of the spectrum has levels of its own.
    std::vector<float> samples(44100 * 2);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 0.3;
        samples[i] = static_cast<float>(noise + 0.5 * std::sin(i * (0.01 + i * 2e-7)));
    }
    const std::string path = scratch.file("noise.wav");
    ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, samples));

    // A view set before the source is the one the file is read with.
    ASSERT_TRUE(Item->setProperty("sonogramColorMap", TSondrelView::Grey));
    ASSERT_TRUE(Item->setProperty("sonogram", true));
    ASSERT_TRUE(Item->setProperty("source", QUrl::fromLocalFile(QString::fromStdString(path))));
    ASSERT_TRUE(PumpUntil([&] { return !Item->Loading(); }, 30000));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Item->Error().isEmpty()) << qPrintable(Item->Error());
    const QRect panel = PanelRect();
    const int area = panel.width() * panel.height();
    const QImage grey = View->grabWindow();
    EXPECT_LT(CountColoured(grey, panel), area / 50);

    TSondrelGraphItem* graph = Display().Items()->Items(0)->GraphItems->Items(0);
    const TSonogramSpectra* spectra = graph->SonogramSpectra.get();
    ASSERT_NE(spectra, nullptr);
    QSignalSpy loading(Item, &TSondrelView::loadingChanged);
    QSignalSpy viewChanged(Item, &TSondrelView::sonogramViewChanged);

    // Each change re-colours the shown sonogram: the picture changes, the reading does not run again.
    QImage before = grey;
    const struct {
        const char* name;
        const char* property;
        QVariant value;
        bool coloured; //!< the map gives colours, not greys
    } changes[] = {
        { "the HSL map", "sonogramColorMap", QVariant::fromValue(TSondrelView::HSL), true },
        { "the magma map", "sonogramColorMap", QVariant::fromValue(TSondrelView::Magma), true },
        { "levels in decibels", "sonogramLevel", QVariant::fromValue(TSondrelView::Decibels), true },
        { "a higher floor", "sonogramFloorDb", -30.0, true },
        { "a gain", "sonogramGainDb", 20.0, true },
        { "a log scale", "sonogramScale", QVariant::fromValue(TSondrelView::Logarithmic), true },
        { "half the range", "sonogramMaximumHz", 11025.0, true },
        { "the grey map", "sonogramColorMap", QVariant::fromValue(TSondrelView::Grey), false },
    };
    int viewSignals = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Item->setProperty(c.property, c.value));
        EXPECT_EQ(viewChanged.count(), ++viewSignals);
        EXPECT_EQ(Item->property(c.property), c.value);
        ASSERT_TRUE(Settle());
        const QImage after = View->grabWindow();
        EXPECT_TRUE(Item->Error().isEmpty()) << qPrintable(Item->Error());
        EXPECT_GT(CountDifferent(before, after, panel), area / 20);
        if (c.coloured)
            EXPECT_GT(CountColoured(after, panel), area / 4);
        else
            EXPECT_LT(CountColoured(after, panel), area / 50);
        before = after;
    }
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(graph->SonogramSpectra.get(), spectra);
    EXPECT_EQ(Display().SonogramView(0, 0).ColourMap, TSonogramColourMap::Grey);
    EXPECT_DOUBLE_EQ(Display().SonogramView(0, 0).MaximumHz, 11025.0);

    // A view that cannot be shown says why; the picture keeps the last view shown, and the next view
    // that can be shown clears the error.
    const struct {
        const char* name;
        const char* property;
        QVariant value;
        const char* problem;
    } refusals[] = {
        { "a floor above 0 dB", "sonogramFloorDb", 6.0, "floor" },
        { "a range upside down", "sonogramMinimumHz", 15000.0, "lowest frequency" },
        { "an unknown colour map", "sonogramColorMap", 9, "Unknown sonogram colour map" },
        { "an unknown level", "sonogramLevel", 7, "Unknown sonogram level" },
        { "an unknown scale", "sonogramScale", 5, "Unknown sonogram frequency scale" },
    };
    const TSonogramViewSettings shown = Display().SonogramView(0, 0);
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        QSignalSpy error(Item, &TSondrelView::errorChanged);
        const QVariant old = Item->property(r.property);
        ASSERT_TRUE(Item->setProperty(r.property, r.value));
        EXPECT_TRUE(Item->Error().contains(QLatin1String(r.problem), Qt::CaseInsensitive)) << qPrintable(Item->Error());
        EXPECT_GE(error.count(), 1);
        EXPECT_TRUE(Display().SonogramView(0, 0) == shown);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(CountDifferent(before, View->grabWindow(), panel), 0);
        // Back to a view that can be shown.
        ASSERT_TRUE(Item->setProperty(r.property, old));
        EXPECT_TRUE(Item->Error().isEmpty()) << qPrintable(Item->Error());
        EXPECT_TRUE(Display().SonogramView(0, 0) == shown);
    }
    EXPECT_EQ(loading.count(), 0);
}

} // namespace

TEST_F(QuickView, TheOverviewStripTakesRoomFromTheViewAndTheReadoutIsASwitch)
{
    const QRect before = PanelRect();
    const QImage pictureBefore = View->grabWindow();
    QSignalSpy overviewSpy(Item, &TSondrelView::showOverviewChanged);
    ASSERT_FALSE(Item->property("showOverview").toBool());
    ASSERT_TRUE(Item->setProperty("showOverview", true));
    EXPECT_EQ(overviewSpy.count(), 1);
    EXPECT_TRUE(Display().ShowOverview());
    ASSERT_TRUE(PumpUntil([&] { return PanelRect().height() < before.height(); }, 5000));
    ASSERT_TRUE(Settle());
    const QRect after = PanelRect();
    // The strip took the view's lower part: the window shows something else there now.
    const QRect taken(before.left(), after.bottom() + 1, before.width(), before.bottom() - after.bottom());
    EXPECT_GT(CountDifferent(pictureBefore, View->grabWindow(), taken), taken.width());

    QSignalSpy readoutSpy(Item, &TSondrelView::showReadoutChanged);
    EXPECT_FALSE(Display().ShowReadout());
    ASSERT_TRUE(Item->setProperty("showReadout", true));
    EXPECT_TRUE(Display().ShowReadout());
    ASSERT_TRUE(Item->setProperty("showReadout", true)); // no change, no signal
    EXPECT_EQ(readoutSpy.count(), 1);
}
