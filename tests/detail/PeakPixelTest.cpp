// The peaks drawing mode through the component: real frames (surfaceless EGL)
// read back and compared with a brute-force scan of the samples behind every
// pixel column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "component/Sondrel3D.h"
#include "render/SD3DRenderer.h"
#include "render/SceneTransforms.h"

namespace {

constexpr std::uint32_t kSamples = 200'000;
constexpr float kSpike = 0.95f;

bool IsGraphColour(QRgb p) { return qGreen(p) > 100 && qRed(p) < 60 && qBlue(p) < 60; }
bool IsBright(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }

class PeakPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        component = std::make_unique<TSondrel3D>();
        component->OffscreenRendering = true;
        component->Animate = false;
        component->Antialiasing = 1; // crisp edges: every pixel is in or out
        component->ShowSelection = false;
        component->ShowMarkers = false;
        component->DetailMode = TSondrelDetailMode::sddmPeaks;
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
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
        item->Axis->AxisY.CustomRangeMaximum = 1.0;
        item->Axis->AxisY.CustomRangeMinimum = 0.0;
        item->Axis->AxisY.GridVisible = false;
        item->Axis->AxisX.GridVisible = false;
        item->Axis->CenterLine = false;
        return item;
    }

    QImage Frame()
    {
        component->Render();
        return component->LastFrame();
    }

    // A sonogram item of Columns quiet columns (grey cells) but column Loud (white), its rows filling the band.
    TSondrelItem* AddSonogramWithOneLoudColumn(std::uint32_t rows, std::uint32_t columns, std::uint32_t loud)
    {
        TSondrelItem* item = AddItem(TSondrelType::sdtSonogramMono);
        item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartAutomaticMaximum;
        item->SetLength(columns);
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->D3DVertexType = 4;
        graph->GraphDataType = TGraphDataType::sdgdtSampleSonogram;
        graph->SonogramRowCount = rows;
        graph->SetSamplesLength(columns);
        auto* cells = static_cast<std::uint32_t*>(graph->Samples);
        std::fill(cells, cells + std::size_t(columns) * rows, 0xFF202020u);
        std::fill(cells + std::size_t(loud) * rows, cells + std::size_t(loud + 1) * rows, 0xFFFFFFFFu);
        return item;
    }

    // The samples transform of graph 0.
    TBandTransformTerms SamplesTerms(const TSondrelItem* item) const
    {
        const TSondrelGraphItem* g = item->GraphItems->Items(0);
        const double width = component->RendererObject()->Width();
        TBandTransformInput in;
        in.ViewWidth = width;
        in.Zoom = item->Zoom;
        in.MaximumVertexCount = item->MaximumVertexCount();
        in.GraphAmplitude = g->SampleAmplitude;
        in.ItemAmplitude = item->SampleAmplitude;
        in.DisplayType = ResolveDisplayType(g->DisplayType, item->DisplayType);
        in.SonogramRowCount = g->SonogramRowCount;
        // As the frame shifts the band: the window start at the left edge.
        in.ItemPosition = WindowStartItemPosition(item->FPosition / item->Length(), in.Zoom, in.ViewWidth);
        return BandTransformTerms(in, TBandTransformKind::Samples);
    }

    // Where the samples transform and the camera put model point (X, Y) of graph 0.
    QPointF ModelToPixel(const TSondrelItem* item, double x, double y) const
    {
        const double width = component->RendererObject()->Width();
        const double height = component->RendererObject()->Height();
        const TMatrix4x4 all = MatrixMultiply(BandWorldMatrix(SamplesTerms(item)),
                                              MatrixMultiply(CameraView(width, 0), CameraProjection()));
        const auto clip = TransformPoint(all, static_cast<float>(x), static_cast<float>(y), 0);
        return { (clip[0] / clip[3] + 1) / 2 * width, (1 - clip[1] / clip[3]) / 2 * height };
    }

    std::unique_ptr<TSondrel3D> component;
};

struct WaveCase {
    double zoom;
    double start; //!< fraction of the scrollable length
    bool bars;
};

std::ostream& operator<<(std::ostream& out, const WaveCase& c)
{
    return out << (c.bars ? "bars" : "lines") << " zoom " << c.zoom << " start " << c.start;
}

class PeakWaveform : public PeakPixels, public ::testing::WithParamInterface<WaveCase> { };

TEST_P(PeakWaveform, EveryColumnSpansItsSamplesAndTheSpikeShows)
{
    const WaveCase& c = GetParam();
    // A budget below the sample count: the decimated geometry keeps one sample
    // in four, while the peaks must still show every one.
    component->MaximumVertexCount = c.bars ? 150'000 : 50'000;
    TSondrelItem* item = AddItem(TSondrelType::sdtMono);
    item->SetLength(kSamples);
    TSondrelGraphItem* graph = item->GraphItems->Add();
    graph->Color = 0x00FF00;
    graph->BottomColor = 0x00FF00;
    if (c.bars)
        graph->D3DVertexType = 4;
    graph->SetSamplesLength(kSamples);
    auto* samples = static_cast<float*>(graph->Samples);
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-0.4f, 0.4f);
    for (std::uint32_t i = 0; i < kSamples; ++i)
        samples[i] = value(random);
    item->Zoom = c.zoom;
    item->FPosition = c.start * (kSamples - kSamples / c.zoom);

    ASSERT_TRUE(component->InitD3D(0));
    const int width = component->RendererObject()->Width();
    const int height = component->RendererObject()->Height();
    // A first build fixes the transform; then plant a spike at the view's middle
    // (between two kept samples of the decimated geometry) and build again.
    component->CreateVertexesFromSamples(0, 0);
    const double step = std::max(1.0f, static_cast<float>(double(kSamples) / component->MaximumVertexCount));
    const double unit = (c.bars ? 1.0 : 0.5) / step;
    auto pixelOfSample = [&](double s) { return ModelToPixel(item, s * unit, 0).x(); };
    const double left = pixelOfSample(0), perSample = pixelOfSample(1'000) / 1'000 - left / 1'000;
    const auto spikeAt = static_cast<std::uint32_t>((width / 2.0 + 0.5 - left) / perSample) | 1u;
    ASSERT_LT(spikeAt, kSamples);
    samples[spikeAt] = kSpike;
    component->CreateVertexesFromSamples(0, 0);
    const QImage image = Frame();
    ASSERT_EQ(image.width(), width);

    auto rowOf = [&](double v) { return ModelToPixel(item, 0, v).y(); };
    // The drawing and this test each place a sample through single-precision
    // matrices, whose world x near the window (up to |ShiftX| plus twice the
    // band's width) keeps only so many bits: each may put it about one unit in
    // the last place of that x away from where doubles would, so the two may
    // disagree by two; the rasteriser then snaps a vertex to 1/256 pixel. A
    // sample closer than Slack to a column's side may land on either side of it.
    const TBandTransformTerms terms = SamplesTerms(item);
    const auto worldReach = static_cast<float>(std::fabs(terms.ShiftX) + 1200);
    const double pixelsPerWorld = perSample / (unit * terms.ScaleX);
    const double slack = 2 * (std::nextafter(worldReach, INFINITY) - worldReach) * pixelsPerWorld + 1.0 / 256;
    // The cases keep to windows where that is a small part of a pixel (deeper,
    // both placements stray by pixels and this check would no longer tell).
    ASSERT_LT(slack, 0.25);
    // Brute force: the extremes of the samples every column surely holds, and
    // of those it may hold.
    std::vector<float> low(width, 1e9f), high(width, -1e9f), mayLow(width, 1e9f), mayHigh(width, -1e9f);
    for (std::uint32_t s = 0; s < kSamples; ++s) {
        const double at = pixelOfSample(s);
        const int column = static_cast<int>(std::floor(at));
        if (column >= 0 && column < width && at - column >= slack && column + 1 - at >= slack) {
            low[column] = std::min(low[column], samples[s]);
            high[column] = std::max(high[column], samples[s]);
        }
        for (int c = static_cast<int>(std::floor(at - slack)); c <= static_cast<int>(std::floor(at + slack)); ++c)
            if (c >= 0 && c < width) {
                mayLow[c] = std::min(mayLow[c], samples[s]);
                mayHigh[c] = std::max(mayHigh[c], samples[s]);
            }
    }
    const bool plain = perSample > 1.0;
    if (plain && c.bars) {
        // Zoomed in, each sample is a bar of its own from its x to the next
        // sample's: a column shows the bar over its centre (left out when a
        // side lies within Slack of the centre). Each sample is placed on its
        // own: stepping from sample 0 by a slope measured in single precision
        // drifts by pixels over a hundred thousand samples.
        std::fill(low.begin(), low.end(), 1e9f);
        std::fill(high.begin(), high.end(), -1e9f);
        double side = pixelOfSample(0);
        for (std::uint32_t s = 0; s < kSamples && side < width; ++s) {
            const double next = pixelOfSample(s + 1);
            const int from = std::max(0, static_cast<int>(std::ceil(side + slack - 0.5)));
            const int to = std::min(width, static_cast<int>(std::ceil(next - slack - 0.5)));
            for (int x = from; x < to; ++x)
                low[x] = high[x] = samples[s];
            side = next;
        }
    }
    int checked = 0;
    for (int x = 2; x < width - 2; ++x) {
        if (low[x] > high[x] || (!plain && (low[x - 1] > high[x - 1] || low[x + 1] > high[x + 1])))
            continue; // a column without a sample (zoomed in), or next to the data's edge
        int top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            if (IsGraphColour(image.pixel(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        const float lowest = c.bars ? std::min(low[x], 0.0f) : low[x];
        const float highest = c.bars ? std::max(high[x], 0.0f) : high[x];
        if (c.bars && rowOf(lowest) - rowOf(highest) < 1.5)
            continue; // a bar too low to cover a pixel's centre
        ASSERT_GE(bottom, 0) << "nothing drawn in column " << x;
        // Covers the extremes (rows grow downwards; one pixel for rasterisation).
        EXPECT_LE(top, rowOf(highest) + 1.5) << "column " << x;
        EXPECT_GE(bottom, rowOf(lowest) - 1.5) << "column " << x;
        if (!plain) {
            // And no more: bars exactly, lines at most half-way to the neighbours (the joins).
            const float allowedHigh = c.bars ? std::max(mayHigh[x], 0.0f)
                                             : std::max({ mayHigh[x], (mayHigh[x] + mayHigh[x - 1]) / 2, (mayHigh[x] + mayHigh[x + 1]) / 2 });
            const float allowedLow = c.bars ? std::min(mayLow[x], 0.0f)
                                            : std::min({ mayLow[x], (mayLow[x] + mayLow[x - 1]) / 2, (mayLow[x] + mayLow[x + 1]) / 2 });
            EXPECT_GE(top, rowOf(allowedHigh) - 1.5) << "column " << x;
            EXPECT_LE(bottom, rowOf(allowedLow) + 1.5) << "column " << x;
        }
        ++checked;
    }
    EXPECT_GT(checked, plain ? 100 : width / 2);
    // The spike: its column reaches its height.
    const auto spikeColumn = static_cast<int>(std::floor(pixelOfSample(spikeAt)));
    ASSERT_GE(spikeColumn, 0);
    ASSERT_LT(spikeColumn, width);
    bool spikeShown = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int y = static_cast<int>(rowOf(kSpike)) + dy;
            spikeShown = spikeShown || IsGraphColour(image.pixel(spikeColumn + dx, y));
        }
    EXPECT_TRUE(spikeShown) << "spike at sample " << spikeAt << ", column " << spikeColumn;
}

INSTANTIATE_TEST_SUITE_P(Zooms, PeakWaveform,
                         ::testing::Values(WaveCase { 1, 0, false }, WaveCase { 7.3, 0, false }, WaveCase { 7.3, 0.61, false },
                                           WaveCase { 7.3, 1, false }, WaveCase { 1000, 0.25, false },
                                           WaveCase { 1000, 0.93, false }, WaveCase { 1, 0, true },
                                           WaveCase { 7.3, 0.42, true }, WaveCase { 1000, 0.5, true }));

TEST_F(PeakPixels, OneLoudSonogramColumnAmongAHundredThousandShowsAtZoomOne)
{
    constexpr std::uint32_t rows = 8, columns = 100'000, loud = 61'234;
    for (const TSondrelDetailMode mode : { TSondrelDetailMode::sddmPeaks, TSondrelDetailMode::sddmDecimated }) {
        SCOPED_TRACE(mode == TSondrelDetailMode::sddmPeaks ? "peaks" : "decimated");
        component->DetailMode = mode;
        component->Items()->Clear();
        TSondrelItem* item = AddSonogramWithOneLoudColumn(rows, columns, loud);
        ASSERT_TRUE(component->InitD3D(0));
        component->CreateVertexesFromSamples(0, 0);
        const QImage image = Frame();
        // The decimated geometry keeps columns 0, 3.2, 6.4, ... and so skips this one.
        const double step = 2.0 * columns * rows / component->MaximumVertexCount;
        const double x = ModelToPixel(item, (loud + 0.5) / step, rows / 2.0).x();
        const int y = static_cast<int>(ModelToPixel(item, (loud + 0.5) / step, rows / 2.0).y());
        bool bright = false;
        for (int dx = -1; dx <= 1; ++dx)
            bright = bright || IsBright(image.pixel(static_cast<int>(x) + dx, y));
        EXPECT_EQ(bright, mode == TSondrelDetailMode::sddmPeaks) << "column " << x << " row " << y;
        // Away from it, the quiet cells.
        const QRgb quiet = image.pixel(static_cast<int>(x) - 40, y);
        EXPECT_NEAR(qRed(quiet), 0x20, 2);
        component->D3DFree(true);
    }
}

TEST_F(PeakPixels, ScrolledSonogramFramesEachShowTheirOwnColumns)
{
    // Frame after frame the sonogram's texture memory is reused: each frame
    // must show the loud column where it now is, and nothing where it was.
    constexpr std::uint32_t rows = 8, columns = 100'000, loud = 40'000;
    TSondrelItem* item = AddSonogramWithOneLoudColumn(rows, columns, loud);
    item->Zoom = 10;
    ASSERT_TRUE(component->InitD3D(0));
    component->CreateVertexesFromSamples(0, 0);
    const double step = 2.0 * columns * rows / component->MaximumVertexCount;
    // The loud column's pixel moves linearly with the position: place it at fractions of the width.
    auto columnAt = [&](double position) {
        item->FPosition = position;
        return ModelToPixel(item, (loud + 0.5) / step, rows / 2.0).x();
    };
    const double at0 = columnAt(loud), at1 = columnAt(loud + 100.0);
    const double width = component->RendererObject()->Width();
    std::vector<int> earlier;
    for (const double fraction : { 0.2, 0.4, 0.6, 0.8, 0.3 }) {
        SCOPED_TRACE(fraction);
        item->FPosition = loud + 100.0 * (fraction * width - at0) / (at1 - at0);
        const QImage image = Frame();
        const QPointF at = ModelToPixel(item, (loud + 0.5) / step, rows / 2.0);
        const int x = static_cast<int>(at.x()), y = static_cast<int>(at.y());
        ASSERT_GT(x, 1);
        ASSERT_LT(x, image.width() - 2);
        bool bright = false;
        for (int dx = -1; dx <= 1; ++dx)
            bright = bright || IsBright(image.pixel(x + dx, y));
        EXPECT_TRUE(bright) << "column " << x << " row " << y;
        for (const int before : earlier) {
            if (std::abs(before - x) > 3) {
                EXPECT_NEAR(qRed(image.pixel(before, y)), 0x20, 2) << "earlier column " << before;
            }
        }
        earlier.push_back(x);
    }
}

TEST_F(PeakPixels, FramesLeaveTheSamplesAloneWhileTheHostHasThem)
{
    // OnNeedSamples hands the samples to the host, who refills them in place or puts a buffer of
    // its own there. A frame drawn meanwhile (here from inside the handler, as the render thread
    // may at any moment) must not read them: it draws the blocks of the summary it has, and the
    // new values only once the geometry was built from them.
    constexpr float before = 0.1f, after = 0.9f;
    const struct {
        const char* name;
        bool ownBuffer; //!< a shorter one, malloc'd as the samples are
    } cases[] = { { "refilled in place", false }, { "a shorter buffer of the host's", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        component->OnNeedSamples = nullptr;
        component->D3DFree(true);
        component->Items()->Clear();
        TSondrelItem* item = AddItem(TSondrelType::sdtMono);
        item->SetLength(kSamples);
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = 0x00FF00;
        graph->SetSamplesLength(kSamples);
        std::fill_n(static_cast<float*>(graph->Samples), kSamples, before);
        // Fewer samples in view than columns: a frame that reads them draws each one.
        item->Zoom = 1000;
        item->FPosition = kSamples / 2;
        ASSERT_TRUE(component->InitD3D(0));
        component->CreateVertexesFromSamples(0, 0);

        auto pixelsAt = [&](const QImage& image, float value) {
            const int row = static_cast<int>(ModelToPixel(item, 0, value).y());
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                for (int y = std::max(0, row - 2); y <= std::min(image.height() - 1, row + 2); ++y)
                    count += IsGraphColour(image.pixel(x, y));
            return count;
        };
        const QImage first = Frame();
        ASSERT_GT(pixelsAt(first, before), first.width() / 2);
        ASSERT_EQ(pixelsAt(first, after), 0);

        int newValuesDrawn = -1, oldValuesDrawn = -1;
        component->OnNeedSamples = [&](QObject*, TSondrelItem*, TSondrelGraphItem* g) {
            if (c.ownBuffer) {
                auto* mine = static_cast<float*>(std::malloc(1000 * sizeof(float)));
                std::fill_n(mine, 1000, after);
                std::free(g->Samples);
                g->Samples = mine;
                g->SampleCount = 1000;
            } else {
                std::fill_n(static_cast<float*>(g->Samples), kSamples, after);
            }
            const QImage during = Frame();
            newValuesDrawn = pixelsAt(during, after);
            oldValuesDrawn = pixelsAt(during, before);
        };
        component->CreateVertexesFromSamples(0, 0);
        EXPECT_EQ(newValuesDrawn, 0) << "a frame read the samples while the host had them";
        EXPECT_GT(oldValuesDrawn, first.width() / 2) << "the summary's blocks";
        if (!c.ownBuffer) {
            const QImage rebuilt = Frame();
            EXPECT_GT(pixelsAt(rebuilt, after), rebuilt.width() / 2);
        }
    }
    component->OnNeedSamples = nullptr;
}

} // namespace
