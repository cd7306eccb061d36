// The bar shader of the peaks mode against the thin quads it replaces: both
// drawn with real OpenGL (surfaceless EGL), read back and compared pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
