// Regions in frames drawn with real OpenGL (surfaceless EGL) and read back: a translucent band in
// the region's colour over a waveform and over a sonogram, its name in a box at the top of the band,
// kept within the band when it is too long.
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "component/Sondrel3D.h"
#include "render/SD3DRenderer.h"

namespace {

constexpr std::uint32_t kLength = 1000;

struct RegionPixels : ::testing::Test {
    void SetUp() override
    {
        component = std::make_unique<TSondrel3D>();
        component->OffscreenRendering = true;
        component->Animate = false;
        component->resize(700, 460);
        component->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        component->D3DFree(true);
        component.reset();
    }
    TSondrelItem* AddItem(TSondrelType type)
    {
        TSondrelItem* item = component->Items()->Add();
        item->DisplayType = type;
        item->Axis->AxisY.GridVisible = false;
        item->Axis->AxisX.GridVisible = false;
        item->Axis->CenterLine = false;
        item->SetLength(kLength);
        item->SelectionStart = 0;
        item->SelectionEnd = 0;
        return item;
    }
    void AddRegion(TSondrelItem* item, double start, double end, TColor color, const char* name)
    {
        TSondrelRegionData data;
        data.Start = start;
        data.End = end;
        data.Color = color;
        data.Name = QString::fromUtf8(name);
        ASSERT_NE(item->Regions->Add(data), nullptr);
    }
    QImage Frame()
    {
        component->Render();
        return component->LastFrame().convertToFormat(QImage::Format_RGB32);
    }
    //! The first run of columns of Row, from column From on, whose red exceeds the other channels
    //! by Margin: its first and last column (-1 for none).
    static std::pair<int, int> RedRun(const QImage& image, int row, int from = 0, int margin = 25)
    {
        int first = -1, last = -1;
        for (int x = from; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, row);
            if (qRed(p) > qGreen(p) + margin && qRed(p) > qBlue(p) + margin) {
                if (first < 0)
                    first = x;
                last = x;
            } else if (first >= 0) {
                break;
            }
        }
        return { first, last };
    }
    std::unique_ptr<TSondrel3D> component;
};

TEST_F(RegionPixels, BandAndNameOverAWaveform)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Color = 0x00FF00; // green line at 0
    graph->SetSamplesLength(kLength);
    std::fill_n(static_cast<float*>(graph->Samples), kLength, 0.0f);
    ASSERT_TRUE(component->InitD3D(0));
    component->InitSamplesGeometryLines(0, 0);
    const QImage without = Frame();
    AddRegion(item, 250, 500, 0x0000FF, "Verse"); // red
    AddRegion(item, 700, 780, 0x0000FF, "A name much too long for so narrow a band");
    const QImage with = Frame();
    ASSERT_FALSE(with.isNull());
    const int w = with.width(), h = with.height();
    // Below the names, the band is a run of translucent red across about a quarter of the view.
    const int row = h * 3 / 4;
    const auto [first, last] = RedRun(with, row);
    ASSERT_GE(first, 0) << "no band";
    EXPECT_NEAR((first + last) / 2.0, w * 0.375, w * 0.06);
    EXPECT_NEAR(last - first, w * 0.25, w * 0.06);
    const QRgb inside = with.pixel((first + last) / 2, row);
    EXPECT_NEAR(qRed(inside), 255 * 0.28, 12) << "translucent over black";
    EXPECT_LT(qGreen(inside), 10);
    EXPECT_EQ(without.pixel((first + last) / 2, row), qRgb(0, 0, 0));
    // Outside the bands nothing changed.
    EXPECT_EQ(with.pixel(w / 10, row), without.pixel(w / 10, row));
    // The waveform shows through the band: green over the band's red.
    bool lineSeen = false;
    for (int y = 0; y < h; ++y) {
        const QRgb p = with.pixel((first + last) / 2, y);
        lineSeen |= qGreen(p) > 150 && qRed(p) > 40;
    }
    EXPECT_TRUE(lineSeen);
    // The name: a darker red box with white text at the band's top left, nothing of it left of the band.
    int textPixels = 0, boxPixels = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = first; x < first + 60; ++x) {
            const QRgb p = with.pixel(x, y);
            textPixels += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            boxPixels += qRed(p) > 90 && qGreen(p) < 40;
        }
    EXPECT_GT(textPixels, 15) << "white text";
    EXPECT_GT(boxPixels, 100) << "the name's box";
    for (int y = 0; y < 18; ++y)
        EXPECT_EQ(qGreen(with.pixel(first - 3, y)), qGreen(without.pixel(first - 3, y)));
    // The long name of the narrow band stays inside it: nothing of the band's colour right of it.
    const auto [narrowFirst, narrowLast] = RedRun(with, row, last + 2);
    ASSERT_GT(narrowFirst, last + 2);
    EXPECT_NEAR(narrowLast - narrowFirst, w * 0.08, 3);
    for (int y = 0; y < 18; ++y)
        for (int x = narrowLast + 1; x < narrowLast + 40; ++x)
            ASSERT_EQ(with.pixel(x, y), without.pixel(x, y)) << "a name reaches past its band at " << x << "," << y;
    int narrowText = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = narrowFirst; x <= narrowLast; ++x)
            narrowText += qRed(with.pixel(x, y)) > 200 && qGreen(with.pixel(x, y)) > 200;
    EXPECT_GT(narrowText, 3) << "the shortened name shows";
    // Hidden regions draw nothing.
    item->Regions->Visible = false;
    EXPECT_EQ(Frame(), without);
}

TEST_F(RegionPixels, BandOverASonogram)
{
    TSondrelItem* item = AddItem(TSondrelType::sdtSonogramMono);
    TSondrelGraphItem* graph = item->GraphItems->Add();
    const std::uint32_t columns = 100, rows = 16;
    graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
    graph->SonogramRowCount = rows;
    graph->SetSamplesLength(columns);
    auto* cells = static_cast<std::uint32_t*>(graph->Samples);
    std::fill_n(cells, columns * rows, 0xFF0000C0u); // opaque blue cells
    ASSERT_TRUE(component->InitD3D(0));
    ASSERT_GT(component->InitSamplesGeometrySonogramTriangles(0, 0), 0);
    const QImage without = Frame();
    AddRegion(item, 100, 300, 0x0000FF, ""); // red, no name
    const QImage with = Frame();
    const int w = with.width(), h = with.height();
    // Find a row of the sonogram: blue there without the band.
    int row = -1;
    for (int y = h / 4; y < h * 3 / 4 && row < 0; ++y)
        if (qBlue(without.pixel(w / 2, y)) > 150)
            row = y;
    ASSERT_GE(row, 0) << "no sonogram drawn";
    const int column = static_cast<int>(w * 0.2);
    const QRgb under = without.pixel(column, row), over = with.pixel(column, row);
    EXPECT_NEAR(qRed(over), qRed(under) + 255 * 0.28, 14) << "red blended in";
    EXPECT_NEAR(qBlue(over), qBlue(under) * 0.72, 14) << "the cells show through";
    EXPECT_EQ(with.pixel(w * 7 / 10, row), without.pixel(w * 7 / 10, row)) << "outside the band";
}

TEST_F(RegionPixels, BandAndNameFollowAMovedRegionAndAScrolledView)
{
    // What one frame drew (the bands' columns, the names' texture) must not be shown again once
    // the region or the view has moved.
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Color = 0x00FF00;
    graph->SetSamplesLength(kLength);
    std::fill_n(static_cast<float*>(graph->Samples), kLength, 0.0f);
    ASSERT_TRUE(component->InitD3D(0));
    component->InitSamplesGeometryLines(0, 0);
    AddRegion(item, 100, 300, 0x0000FF, "Chorus");
    const int row = 400;
    auto bandAndName = [&](const QImage& image) {
        const auto run = RedRun(image, row);
        int box = -1; // the leftmost column of the name's dark red box
        for (int x = 0; x < image.width() && box < 0; ++x)
            for (int y = 0; y < 18; ++y)
                if (qRed(image.pixel(x, y)) > 90 && qGreen(image.pixel(x, y)) < 40 && qRed(image.pixel(x, row)) < qRed(image.pixel(x, y))) {
                    box = x;
                    break;
                }
        return std::tuple { run.first, run.second, box };
    };
    const QImage before = Frame();
    const auto [first, last, text] = bandAndName(before);
    ASSERT_GE(first, 0);
    ASSERT_GE(text, first);
    const int w = before.width();
    struct Step {
        const char* what;
        std::function<void()> change;
        double shift; // of the band's left, in view widths
    };
    const Step steps[] = {
        { "region moved", [&] {
             TSondrelRegion* region = item->Regions->Items(0);
             TSondrelRegionData data = region->Data();
             data.Start += 400;
             data.End += 400;
             item->Regions->Change(region, data);
         }, 0.4 },
        { "view scrolled", [&] {
             item->Zoom = 2;
             item->FPosition = 400;
         }, -0.3 }, // from 500 / 1000 to (500 - 400) / 500
    };
    double expected = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QImage after = Frame();
        const auto [movedFirst, movedLast, movedText] = bandAndName(after);
        expected += step.shift * w;
        EXPECT_NEAR(movedFirst, expected, w * 0.03) << "the band";
        EXPECT_NEAR(movedText - movedFirst, text - first, 2) << "the name went with its band";
        EXPECT_NE(after, before);
        (void)movedLast;
    }
}

} // namespace
