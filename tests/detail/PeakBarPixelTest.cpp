// The bar shader of the peaks mode against the thin quads it replaces: both
// drawn with real OpenGL (surfaceless EGL), read back and compared pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "component/Sondrel3D.h"

#include "render/FrameBands.h"
#include "render/PeakGeometry.h"
#include "render/SD3DMatrix.h"
#include "render/SD3DRenderer.h"
#include "render/SD3DShader.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 160;

struct PixelCase {
    const char* name;
    double modelPerSample;
    double offset; //!< pixel x of model x 0
    std::uint32_t samples; //!< multisampling of the back buffer
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.name << ", " << c.samples << " samples"; }

class PeakBarPixels : public ::testing::TestWithParam<PixelCase> { };

// Model x is pixel x less Offset; model y 1 is 100 pixels, 0 at row 80 from the bottom.
TMatrix4x4 Placement(double offset)
{
    TMatrix4x4 model = MatrixScaling(1, 100, 1);
    model.m[3][0] = static_cast<float>(offset);
    model.m[3][1] = 80;
    return model;
}

TMatrix4x4 PixelProjection()
{
    TMatrix4x4 m = MatrixScaling(2.0f / kWidth, 2.0f / kHeight, 1);
    m.m[3][0] = -1;
    m.m[3][1] = -1;
    return m;
}

template <class DrawGraph>
QImage DrawFrame(TDXRenderer& renderer, double offset, DrawGraph&& draw)
{
    {
        TDXContextScope scope(*renderer.Device()->SharedCore());
        EXPECT_EQ(renderer.Clear({ 0, 0, 0, 1 }), S_OK);
        renderer.Shader()->Activate(*renderer.DeviceContext());
        renderer.Shader()->SetMatrices(*renderer.DeviceContext(), Placement(offset), TMatrix4x4::Identity(), PixelProjection());
        draw();
    }
    EXPECT_EQ(renderer.Present(), S_OK);
    return renderer.ReadFrame();
}

int Difference(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

} // namespace

TEST_P(PeakBarPixels, MatchTheThinQuadsTheyReplace)
{
    const PixelCase& c = GetParam();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.7f, 0.7f);
    std::vector<float> values(30'000);
    // Noise under a slowly changing envelope, so that neighbouring bars differ in height.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = value(random) * (0.3f + 0.7f * std::abs(std::sin(static_cast<float>(i) * 0.001f)));
    values[17'017] = 0.79f;
    const TSampleValues samples { values.data(), sizeof(float), values.size() };
    const TPeakSummary summary(samples);
    TPeakVertexInput input;
    input.Mapping.ModelPerSample = c.modelPerSample;
    input.Mapping.PixelOffset = c.offset;
    input.Mapping.PixelPerModel = 1;
    input.Mapping.ViewWidth = kWidth;
    input.Summary = &summary;
    input.Samples = &samples;
    input.Bars = true;
    input.Color = { 0.1f, 0.9f, 0.2f, 1 };
    input.BottomColor = { 0.7f, 0.1f, 0.5f, 1 };

    TDXRenderer renderer(0, kWidth, kHeight, c.samples);
    SetFrameRasterizerState(renderer);
    ASSERT_NE(renderer.BarShader(), nullptr);
    const TPeakVertices quads = BuildPeakVertices(input);
    const TPeakBars bars = BuildPeakBars(input);
    ASSERT_FALSE(quads.PlainSamples);
    ASSERT_FALSE(bars.PlainSamples);
    ASSERT_FALSE(bars.Quads.empty());
    const QImage expected = DrawFrame(renderer, c.offset, [&] {
        TVertexBufferRef buffer;
        ASSERT_EQ(renderer.Device()->CreateVertexBuffer(quads.Vertices.data(), quads.Vertices.size(), buffer), S_OK);
        auto& context = *renderer.DeviceContext();
        context.IASetVertexBuffer(buffer);
        context.IASetPrimitiveTopology(quads.Topology);
        context.Draw(static_cast<std::uint32_t>(quads.Vertices.size()), 0);
    });
    const QImage actual = DrawFrame(renderer, c.offset, [&] {
        ASSERT_TRUE(DrawPeakBars(renderer, bars, input.Color, input.BottomColor));
    });
    ASSERT_EQ(actual.size(), expected.size());

    // The rasteriser snaps the quads' corners to a fraction of a pixel where
    // the shader compares exact values: a bar's end within that fraction of a
    // sample's position may cover it in one picture and not in the other. Such
    // a pixel lies at a bar's end and differs by one sample's share at most.
    const int oneSample = 255 / static_cast<int>(c.samples) + 3;
    int drawn = 0, ties = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            drawn += qRed(e) + qGreen(e) + qBlue(e) > 0;
            const int difference = Difference(a, e);
            if (difference <= 2)
                continue; // rounding of the colour
            const bool atAnEnd = (y > 0 && Difference(expected.pixel(x, y - 1), e) > 2)
                || (y + 1 < kHeight && Difference(expected.pixel(x, y + 1), e) > 2);
            EXPECT_TRUE(atAnEnd && difference <= oneSample)
                << "pixel " << x << ", " << y << ": " << std::hex << a << " instead of " << e;
            ++ties;
        }
    EXPECT_GT(drawn, kWidth * kHeight / 5);
    // Two ends a column; a tie needs the end within about 1/256 pixel of a sample.
    EXPECT_LE(ties, kWidth * 2 / 20);
}

INSTANTIATE_TEST_SUITE_P(Views, PeakBarPixels,
                         ::testing::Values(PixelCase { "columns, all in view", kWidth / 30'000.0, 0, 1 },
                                           PixelCase { "columns, all in view", kWidth / 30'000.0, 0, 4 },
                                           PixelCase { "columns, zoomed and shifted", 0.137, -1'234.56, 1 },
                                           PixelCase { "columns, zoomed and shifted", 0.137, -1'234.56, 4 },
                                           PixelCase { "columns, data ending inside the view", 0.0131, -151.7, 4 }));

// Through the component, whose frame records its draws and replays them later:
// each graph's bars keep their own colours and ends.
TEST(PeakBarFrames, EachGraphKeepsItsOwnColoursInARecordedFrame)
{
    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Animate = false;
    component.Antialiasing = 1;
    component.ShowSelection = false;
    component.ShowMarkers = false;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    component.resize(500, 300);
    component.show();
    QCoreApplication::processEvents();
    TSondrelItem* item = component.Items()->Add();
    item->DisplayType = TSondrelType::sdtPositive;
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMinimum = 0.0;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    item->Axis->AxisY.GridVisible = false;
    item->Axis->AxisX.GridVisible = false;
    item->Axis->CenterLine = false;
    constexpr std::uint32_t samples = 100'000;
    item->SetLength(samples);
    // A tall red graph, then a low green one over it.
    for (const auto& [colour, level] : { std::pair { TColor(0x0000FF), 0.8f }, std::pair { TColor(0x00FF00), 0.4f } }) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = colour;
        graph->BottomColor = colour;
        graph->D3DVertexType = 4;
        graph->SetSamplesLength(samples);
        std::fill_n(static_cast<float*>(graph->Samples), samples, level);
    }
    ASSERT_TRUE(component.InitD3D(0));
    component.CreateVertexesFromSamples(0, 0);
    component.CreateVertexesFromSamples(0, 1);
    component.Render();
    const QImage frame = component.LastFrame();
    ASSERT_FALSE(frame.isNull());
    int red = 0, green = 0;
    const int x = frame.width() / 2;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb p = frame.pixel(x, y);
        red += qRed(p) > 200 && qGreen(p) < 60;
        green += qGreen(p) > 200 && qRed(p) < 60;
    }
    // Both show, the red one above the green, about as tall as each other.
    EXPECT_GT(red, frame.height() / 5);
    EXPECT_GT(green, frame.height() / 5);
    component.D3DFree(true);
}

// Filled graphs in one band hide much of each other, and each graph's bars
// leave out what the graphs after it cover: the picture stays that of the
// whole bars (a handler before the samples turns the cutting off).
TEST(PeakBarFrames, BarsHiddenByLaterGraphsAreLeftOutWithoutChangingThePicture)
{
    TSondrel3D component;
    component.OffscreenRendering = true;
    component.Animate = false;
    component.Antialiasing = 4;
    component.ShowSelection = false;
    component.DetailMode = TSondrelDetailMode::sddmPeaks;
    component.resize(600, 300);
    component.show();
    QCoreApplication::processEvents();
    TSondrelItem* item = component.Items()->Add();
    item->DisplayType = TSondrelType::sdtMono;
    item->Axis->AxisY.RangeType = TSondrelItemAxisRangeType::sdiartCustom;
    item->Axis->AxisY.CustomRangeMinimum = -1.0;
    item->Axis->AxisY.CustomRangeMaximum = 1.0;
    constexpr std::uint32_t samples = 200'000;
    item->SetLength(samples);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // Three noisy graphs of different reach, each with a gradient, the lowest last.
    const std::pair<TColor, float> graphs[] = { { 0x3050F0, 0.9f }, { 0x20C040, 0.6f }, { 0xE0E020, 0.35f } };
    for (const auto& [colour, reach] : graphs) {
        TSondrelGraphItem* graph = item->GraphItems->Add();
        graph->Color = colour;
        graph->BottomColor = 0x402010;
        graph->D3DVertexType = 4;
        graph->SetSamplesLength(samples);
        auto* values = static_cast<float*>(graph->Samples);
        for (std::uint32_t i = 0; i < samples; ++i)
            values[i] = reach * noise(random) * (0.5f + 0.5f * std::abs(std::sin(static_cast<float>(i) * 3e-5f)));
    }
    ASSERT_TRUE(component.InitD3D(0));
    for (std::int32_t g = 0; g < 3; ++g)
        component.CreateVertexesFromSamples(0, g);

    // Zoomed in past one sample a pixel, the bars are plain samples' quads.
    for (const double zoom : { 1.0, 13.7, 1'500.0 }) {
        SCOPED_TRACE(zoom);
        item->Zoom = zoom;
        item->FPosition = samples * (1 - 1 / zoom) / 3;
        // The cut bars reach over less than the whole ones.
        TDXRenderer& renderer = *component.RendererObject();
        // Both kinds of quads have their first corner at the far end, the second at the base side, the third across.
        auto area = [](const std::vector<TDXVertex>& quads) {
            double sum = 0;
            for (std::size_t q = 0; q + 6 <= quads.size(); q += 6)
                sum += std::abs(double(quads[q + 2].x - quads[q].x) * double(quads[q].y - quads[q + 1].y));
            return sum;
        };
        auto quadArea = [&area](const TPeakBars& bars) { return area(bars.Quads); };
        double whole = 0, cut = 0;
        {
            TDXContextScope scope(*renderer.Device()->SharedCore());
            const std::vector<std::optional<TPreparedPeakBars>> prepared = BuildCoveredPeakBars(component, renderer, 0);
            ASSERT_EQ(prepared.size(), 3u);
            for (std::int32_t g = 0; g < 3; ++g) {
                const auto& bars = prepared[static_cast<std::size_t>(g)];
                ASSERT_TRUE(bars.has_value());
                EXPECT_EQ(bars->Bars.PlainSamples, zoom > 100);
                cut += bars->Bars.PlainSamples ? area(bars->Plain.Vertices) : quadArea(bars->Bars);
            }
            // The last graph has nothing after it: whole.
            for (std::int32_t g = 0; g < 3; ++g) {
                const TSondrelGraphItem* graph = item->GraphItems->Items(g);
                TPeakVertexInput input;
                input.Mapping = PeakColumnMapping(component, renderer.Width(), 0, g, 1.0 / graph->PeakState->Step);
                input.Summary = &graph->PeakState->Summary;
                const TSampleValues values { graph->Samples, sizeof(float), samples };
                input.Samples = &values;
                input.Bars = true;
                input.Minimum = graph->PeakState->Minimum;
                whole += zoom > 100 ? area(BuildPeakVertices(input).Vertices) : quadArea(BuildPeakBars(input));
            }
        }
        EXPECT_LT(cut, whole * 0.8);

        component.Render();
        const QImage cutFrame = component.LastFrame();
        component.BeforeD3DSamplesRender = [](QObject*, TSondrelItem*) { };
        component.Render();
        const QImage wholeFrame = component.LastFrame();
        component.BeforeD3DSamplesRender = nullptr;
        ASSERT_FALSE(cutFrame.isNull());
        ASSERT_EQ(cutFrame.size(), wholeFrame.size());
        int differing = 0;
        for (int y = 0; y < cutFrame.height(); ++y)
            for (int x = 0; x < cutFrame.width(); ++x)
                if (Difference(cutFrame.pixel(x, y), wholeFrame.pixel(x, y)) > 1) {
                    if (++differing <= 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << cutFrame.pixel(x, y)
                                      << " instead of " << wholeFrame.pixel(x, y);
                }
        EXPECT_EQ(differing, 0);
    }
    component.D3DFree(true);
}
