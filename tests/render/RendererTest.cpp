// The renderer on real OpenGL without a window system (surfaceless EGL): creation,
// the colour shader's matrix block, clip-space arithmetic read back through
// transform feedback, pixels of lines, bars and blends, buffers across threads.
#include <cmath>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "render/SD3DGL.h"
#include "render/SD3DMatrix.h"
#include "render/SD3DRenderer.h"
#include "render/SampleVertices.h"
#include "render/VertexColor.h"

namespace {

constexpr int Size = 64;
// Colours are red, green, blue and alpha in the range 0 to 1, all opaque; the pixel tests compare
// them with QColor values of 0 or 255 per channel.
const TFourSingleArray black { 0, 0, 0, 1 };
const TFourSingleArray red { 1, 0, 0, 1 };
const TFourSingleArray green { 0, 1, 0, 1 };

//! Maps pixel coordinates (origin bottom-left) to clip space, depth 0, w 1.
TMatrix4x4 PixelProjection(int width, int height)
{
    // Row 3 holds the translation, the convention that TransformOnCpu also follows. The scale
    // 2/width maps 0..width onto 0..2. For width 64: x = 0 gives -1, x = 32 gives 0 and x = 64
    // gives 1.
    TMatrix4x4 m = MatrixScaling(2.0f / width, 2.0f / height, 1);
    // Shifting by -1 in x and y moves the 0..2 range onto clip space -1..1. Pixel (0, 0) therefore
    // lands on the bottom-left corner of the target.
    m.m[3][0] = -1;
    m.m[3][1] = -1;
    return m;
}

//! The rasterizer state the component sets: no culling, lines not multisampled.
void UseComponentRasterizer(TDXRenderer& renderer)
{
    // Only the cull mode is changed from the defaults, so no triangle is dropped whichever way it
    // winds.
    TDXRasterizerDesc description;
    description.CullMode = TDXCullMode::None;
    TRasterizerStateRef state;
    // If this ASSERT fails, it returns only from this helper; the calling test then goes on with
    // whatever state was bound before.
    ASSERT_EQ(renderer.Device()->CreateRasterizerState(description, state), S_OK);
    renderer.DeviceContext()->RSSetState(state);
}

// Each call uploads its own vertex buffer and sets the matrices: the given model, an identity view
// and the pixel projection. It then draws every vertex, starting at the first one.
void Draw(TDXRenderer& renderer, const std::vector<TDXVertex>& vertices, std::uint32_t topology,
          const TMatrix4x4& model = TMatrix4x4::Identity())
{
    TVertexBufferRef buffer;
    // The buffer reference is local and goes out of scope on return. The RecordedPasses test
    // relies on the draw still being replayable after that.
    ASSERT_EQ(renderer.Device()->CreateVertexBuffer(vertices.data(), vertices.size(), buffer), S_OK);
    auto& context = *renderer.DeviceContext();
    // SetMatrices takes model, view and projection in that order;
    // ClipPositionThroughShaderAndMatrixBuffer checks that this order is the one applied.
    renderer.Shader()->SetMatrices(context, model, TMatrix4x4::Identity(), PixelProjection(renderer.Width(), renderer.Height()));
    context.IASetVertexBuffer(buffer);
    context.IASetPrimitiveTopology(topology);
    context.Draw(static_cast<std::uint32_t>(vertices.size()), 0);
}

//! Pixel at (x, y) counted from the bottom-left, as the projection above places it.
QColor PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, image.height() - 1 - y); }

// Runs one vertex through the renderer's own shader program and returns the clip position the GPU
// computes (x, y, z, w). Nothing is drawn into the target.
std::vector<float> TransformOnGpu(TDXRenderer& renderer, const float position[3], const TMatrix4x4& model,
                                  const TMatrix4x4& view, const TMatrix4x4& projection)
{
    // The raw GL calls below need the renderer's context to be current on this thread for as long
    // as the scope lives.
    TDXContextScope scope(*renderer.Device()->SharedCore());
    EXPECT_TRUE(scope.Current());
    // Capture the real program's clip position: relink it with gl_Position as a feedback output.
    const GLuint program = renderer.Shader()->Program()->Name();
    const char* varyings[] = { "gl_Position" };
    // Transform feedback outputs only take effect at link time, so the program must be relinked
    // right after this.
    glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    // The relink stays in effect on this renderer's program. Later draws through the same renderer
    // use the program with the feedback output declared.
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    // After the relink, this puts the MatrixBuffer block back on binding point 0, the point
    // SetMatrices' data is expected on; MatrixBufferHoldsProjectionViewModelIn192Bytes checks the
    // same binding.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "MatrixBuffer"), 0);
    // Activated again after the relink, so that the relinked program is the one in use for the
    // draw.
    renderer.Shader()->Activate(*renderer.DeviceContext());

    GLuint feedback = 0;
    glGenBuffers(1, &feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
    // 16 bytes hold exactly one vec4 of floats, the single captured gl_Position.
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 16, nullptr, GL_STATIC_READ);
    // Indexed binding 0 is where the one interleaved output of the relinked program is written.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);

    const std::vector<TDXVertex> point { { position[0], position[1], position[2], red } };
    TVertexBufferRef buffer;
    EXPECT_EQ(renderer.Device()->CreateVertexBuffer(point.data(), 1, buffer), S_OK);
    auto& context = *renderer.DeviceContext();
    renderer.Shader()->SetMatrices(context, model, view, projection);
    context.IASetVertexBuffer(buffer);
    context.IASetPrimitiveTopology(1);
    // Rasterizer discard keeps the point from reaching the target, so only the feedback buffer
    // receives a result.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    context.Draw(1, 0);
    glEndTransformFeedback();
    // Rasterization is switched back on so that later draws through this renderer produce pixels
    // again.
    glDisable(GL_RASTERIZER_DISCARD);

    std::vector<float> clip(4);
    // The feedback buffer is still bound to the generic GL_TRANSFORM_FEEDBACK_BUFFER target from
    // above, so this reads its four floats in the order x, y, z, w.
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 16, clip.data());
    glDeleteBuffers(1, &feedback);
    return clip;
}

// The reference computation treats the position as a row vector with w = 1 and multiplies it by
// a·b·c. Matrix a is therefore applied first; passing (model, view, projection) mirrors the order
// the shader is expected to use.
std::vector<float> TransformOnCpu(const float position[3], const TMatrix4x4& a, const TMatrix4x4& b, const TMatrix4x4& c)
{
    const TMatrix4x4 all = MatrixMultiply(MatrixMultiply(a, b), c);
    std::vector<float> r(4);
    for (int j = 0; j < 4; ++j)
        r[j] = position[0] * all.m[0][j] + position[1] * all.m[1][j] + position[2] * all.m[2][j] + all.m[3][j];
    return r;
}

} // namespace

// Checks an 800 × 400 renderer with 4 samples: it must be ready, have an 800 × 400 viewport, have
// the depth test off and use the default camera matrices.
TEST(Renderer, CreationGivesReadyDeviceAndDefaultCamera)
{
    TDXRenderer renderer(0, 800, 400, 4);
    EXPECT_TRUE(renderer.Ready());
    EXPECT_EQ(renderer.SampleCount(), 4u);
    EXPECT_EQ(renderer.CurrentFeatureLevel(), 0xb000u);
    EXPECT_EQ(renderer.Viewport().Width, 800.0f);
    EXPECT_EQ(renderer.Viewport().Height, 400.0f);
    EXPECT_FALSE(renderer.DepthStencilState().DepthEnable);

    const TMatrix4x4& projection = renderer.ProjMatrix();
    EXPECT_FLOAT_EQ(projection.m[1][1], 2.4142136f);
    EXPECT_FLOAT_EQ(projection.m[0][0], 2.4142136f / 2.0f); // y scale / aspect
    EXPECT_EQ(projection.m[2][2], 1.0101009607315063f);
    EXPECT_EQ(projection.m[3][2], -1.0101009607315063f);
    // A 1 in row 2, column 3 copies z into w, so the perspective divide is by depth. For example,
    // the point at z = 3 in the clip-position test comes out with w = 3.
    EXPECT_EQ(projection.m[2][3], 1.0f);
    EXPECT_EQ(renderer.ViewMatrix().m[3][2], 3.0f); // eye at z = -3
    EXPECT_EQ(renderer.ModelMatrix().m[0][0], 1.0f);

    // A full frame cycle must succeed, and the frame read back has the back buffer's size, not the
    // size of a window.
    EXPECT_EQ(renderer.Clear(black), S_OK);
    EXPECT_EQ(renderer.Present(), S_OK);
    EXPECT_EQ(renderer.ReadFrame().size(), QSize(800, 400));
}

// Each case must make the constructor throw ESondrelError. ADD_FAILURE is reached only if
// construction returns normally.
TEST(Renderer, CreationFailuresRaiseTheMessage)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::uint32_t samples;
    };
    // Covers zero samples, 64 samples, a zero width, a negative height and a width of 1 << 20 =
    // 1,048,576 pixels.
    const Case cases[] = {
        { "no samples", 64, 64, 0 },
        { "more samples than the device has", 64, 64, 64 },
        { "empty back buffer", 0, 64, 1 },
        { "negative height", 64, -3, 1 },
        { "beyond the largest target", 1 << 20, 64, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TDXRenderer renderer(0, c.width, c.height, c.samples);
            ADD_FAILURE() << "created";
        } catch (const ESondrelError& error) {
            // Every creation failure carries the same message; only the SCOPED_TRACE name tells
            // the cases apart in the output.
            EXPECT_EQ(error.Message(), QStringLiteral("Failed to initialize Direct3D 11!"));
        }
    }
}

TEST(Renderer, ShaderFailuresRaiseTheShaderMessage)
{
    TDXRenderer renderer(0, 16, 16, 1);
    struct Case {
        const char* name;
        std::unique_ptr<TDXAbstractShader> shader;
        std::shared_ptr<TDXDevice> device;
    };
    // The first case has a colour shader given no device. The second has a device but uses the
    // abstract shader, which defines no input layout; both must throw the shader message.
    Case cases[] = {
        { "no device", std::make_unique<TDXColorShader>(), nullptr },
        { "no input layout defined", std::make_unique<TDXAbstractShader>(), renderer.Device() },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.shader->Create(c.device, QStringLiteral("tutorial2.vs"), QStringLiteral("tutorial2.ps"));
            ADD_FAILURE() << "created";
        } catch (const ESondrelError& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Failed to initialize shader(s)."));
        }
    }
    // A second colour shader on the same device builds from the same resources.
    TDXColorShader another;
    // Empty file names are passed here, and the test expects the shader to build and activate
    // anyway on the renderer's own device.
    another.Create(renderer.Device(), QString(), QString());
    EXPECT_EQ(another.Activate(*renderer.DeviceContext()), S_OK);
}

TEST(Renderer, MatrixBufferHoldsProjectionViewModelIn192Bytes)
{
    TDXRenderer renderer(0, 32, 32, 1);
    // The scope makes the renderer's GL context current for the introspection calls below.
    TDXContextScope scope(*renderer.Device()->SharedCore());
    const GLuint program = renderer.Shader()->Program()->Name();
    const GLuint block = glGetUniformBlockIndex(program, "MatrixBuffer");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0, binding = -1;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_BINDING, &binding);
    // 192 bytes are three 4 × 4 float matrices: 3 × 16 × 4 bytes.
    EXPECT_EQ(size, 192);
    EXPECT_EQ(binding, 0);
    const char* names[] = { "ProjMatrix", "ViewMatrix", "ModelMatrix" };
    GLuint indices[3];
    glGetUniformIndices(program, 3, names, indices);
    GLint offsets[3], majors[3];
    glGetActiveUniformsiv(program, 3, indices, GL_UNIFORM_OFFSET, offsets);
    // GL_UNIFORM_IS_ROW_MAJOR is 0 for column-major storage, which the failure message ties to the
    // matrices being stored transposed.
    glGetActiveUniformsiv(program, 3, indices, GL_UNIFORM_IS_ROW_MAJOR, majors);
    for (int i = 0; i < 3; ++i) {
        // The expected offsets are 0, 64 and 128, in the order projection, view, model.
        EXPECT_EQ(offsets[i], 64 * i) << names[i];
        EXPECT_EQ(majors[i], 0) << names[i] << ": the buffer holds each matrix transposed";
    }
}

TEST(Renderer, ClipPositionThroughShaderAndMatrixBuffer)
{
    TDXRenderer renderer(0, 100, 100, 1);
    const float point[3] = { 1, 2, 3 };
    const TMatrix4x4 identity = TMatrix4x4::Identity();
    const TMatrix4x4& projection = renderer.ProjMatrix();

    // The square window's default projection: (2.4142136, 4.8284272, 2.0202019, 3).
    const std::vector<float> clip = TransformOnGpu(renderer, point, identity, identity, projection);
    // Worked through with the point (1, 2, 3) and a square target, so the aspect is 1. x =
    // 2.4142136 × 1. y = 2.4142136 × 2 = 4.8284272. z = 1.0101009607 × 3 − 1.0101009607 =
    // 2.0202019. w equals z = 3.
    const float expected[4] = { 2.4142136f, 4.8284272f, 2.0202019f, 3.0f };
    // The 1e-6 tolerance allows for float rounding between GPU and expected values; the later
    // comparisons use 1e-4 because their products are larger.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(clip[i], expected[i], 1e-6) << i;

    // Distinct matrices: the order model, view, projection is what counts.
    const TMatrix4x4 model = MatrixMultiply(MatrixScaling(2, 3, 1), MatrixTranslation(5, 0, 1));
    // The view rotates about x by 0.5 radians, then translates. The rotation makes the view not
    // commute with the other matrices.
    const TMatrix4x4 view = MatrixMultiply(MatrixRotationX(0.5f), MatrixTranslation(0, -1, 4));
    const std::vector<float> gpu = TransformOnGpu(renderer, point, model, view, projection);
    const std::vector<float> inOrder = TransformOnCpu(point, model, view, projection);
    // The reversed product serves as a control, showing that the order of the matrices changes the
    // result.
    const std::vector<float> swapped = TransformOnCpu(point, projection, view, model);
    double swappedDistance = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(gpu[i], inOrder[i], 1e-4) << i;
        swappedDistance += std::fabs(gpu[i] - swapped[i]);
    }
    // A total difference above 1 shows the control really differs. A shader applying the reversed
    // order would then fail the EXPECT_NEAR checks above instead of passing by closeness.
    EXPECT_GT(swappedDistance, 1.0);
}

// The parameter is the sample count; the instantiation below runs every test with 1 and with 4.
class RendererPixels : public testing::TestWithParam<std::uint32_t> {};

TEST_P(RendererPixels, LineStripIsSolidOnItsPixels)
{
    TDXRenderer renderer(0, Size, Size, GetParam());
    UseComponentRasterizer(renderer);
    ASSERT_EQ(renderer.Clear(black), S_OK);
    // Horizontal then vertical, through pixel centres.
    Draw(renderer, { { 4.5f, 10.5f, 0, red }, { 40.5f, 10.5f, 0, red }, { 40.5f, 50.5f, 0, red } },
         D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    // The segment runs from pixel centre 4.5 to 40.5, so only columns 5 to 39 lie strictly inside
    // it. The end pixels 4 and 40 are not checked.
    for (int x = 5; x < 40; ++x) {
        EXPECT_EQ(PixelAt(image, x, 10), QColor(255, 0, 0)) << "x " << x;
        // The line must be exactly one pixel thick and fully red at both sample counts, with no
        // partly covered neighbours.
        EXPECT_EQ(PixelAt(image, x, 11), QColor(0, 0, 0)) << "above, x " << x;
        EXPECT_EQ(PixelAt(image, x, 9), QColor(0, 0, 0)) << "below, x " << x;
    }
    // The vertical leg runs from 10.5 to 50.5; rows 11 to 49 are its interior pixels.
    for (int y = 11; y < 50; ++y) {
        EXPECT_EQ(PixelAt(image, 40, y), QColor(255, 0, 0)) << "y " << y;
        EXPECT_EQ(PixelAt(image, 41, y), QColor(0, 0, 0)) << "right of it, y " << y;
    }
}

TEST_P(RendererPixels, BarsFillTheirSpans)
{
    TDXRenderer renderer(0, Size, Size, GetParam());
    UseComponentRasterizer(renderer);
    // Three bars are drawn, with heights 20, 40 and 10 in model units.
    const std::vector<float> samples { 20, 40, 10 };
    TSampleGeometryInput input;
    input.Samples = samples.data();
    input.SampleCount = 3;
    // Top and bottom use the same colour, so every pixel of a bar is expected to be pure green.
    input.Color = 0x00FF00;
    input.BottomColor = 0x00FF00;
    // The model matrix maps x to 10x + 5 and y to y + 5. For bar k to cover pixels 5 + 10k to 15 +
    // 10k, its vertices must span x from k to k + 1 and y from 0 to its value. For example, bar 1
    // covers columns 15 to 24 and rows 5 to 44.
    const TSampleGeometry bars = BuildSampleGeometry(TSampleGeometryKind::Bars, input);
    ASSERT_EQ(renderer.Clear(black), S_OK);
    // Bar k spans pixels 5 + 10k .. 15 + 10k across and 5 .. 5 + value up.
    Draw(renderer, bars.Vertices, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         MatrixMultiply(MatrixScaling(10, 1, 1), MatrixTranslation(5, 5, 0)));
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    for (int k = 0; k < 3; ++k) {
        // For bar 1, left is 15 and top is 45. Row 44 must be green and row 46 black; row 45, on
        // the bar's edge, is not checked.
        const int left = 5 + 10 * k, top = 5 + static_cast<int>(samples[k]);
        for (int x = left; x < left + 10; ++x) {
            EXPECT_EQ(PixelAt(image, x, 5), QColor(0, 255, 0)) << "bar " << k << " x " << x;
            EXPECT_EQ(PixelAt(image, x, top - 1), QColor(0, 255, 0)) << "bar " << k << " x " << x;
            EXPECT_EQ(PixelAt(image, x, top + 1), QColor(0, 0, 0)) << "above bar " << k << " x " << x;
        }
    }
    // Column 4 is just left of the first bar. Column 35 is the first column past the last bar,
    // which covers 25 to 34.
    EXPECT_EQ(PixelAt(image, 4, 10), QColor(0, 0, 0));
    EXPECT_EQ(PixelAt(image, 35, 10), QColor(0, 0, 0));
}

TEST_P(RendererPixels, TriangleEdgesAreMultisampledWithSeveralSamples)
{
    TDXRenderer renderer(0, Size, Size, GetParam());
    UseComponentRasterizer(renderer);
    ASSERT_EQ(renderer.Clear(black), S_OK);
    // The hypotenuse runs from (64, 0) to (0, 37), a slanted edge about 74 pixels long, across
    // which many pixels are only partly covered.
    Draw(renderer, { { 0, 0, 0, red }, { 64, 0, 0, red }, { 0, 37, 0, red } }, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    // This counts pixels whose red value lies strictly between 0 and 255, that is, partly covered
    // ones.
    int partial = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const int r = PixelAt(image, x, y).red();
            partial += r > 0 && r < 255;
        }
    // With one sample each pixel is either inside or outside the triangle, so no value in between
    // may appear.
    if (GetParam() == 1)
        EXPECT_EQ(partial, 0);
    else
        EXPECT_GT(partial, 20) << "a slanted edge shows coverage between 0 and 1";
}

// The name generator turns the parameters into test names such as AALevel1 and AALevel4.
INSTANTIATE_TEST_SUITE_P(SampleCounts, RendererPixels, testing::Values(1u, 4u),
                         [](const auto& info) { return "AALevel" + std::to_string(info.param); });

TEST(Renderer, SelectionBlendBrightensWhatIsUnderIt)
{
    TDXRenderer renderer(0, Size, Size, 1);
    UseComponentRasterizer(renderer);
    ASSERT_EQ(renderer.Clear(black), S_OK);
    const TFourSingleArray dim { 0.4f, 0.4f, 0.4f, 1 }, grey { 0.5f, 0.5f, 0.5f, 1 };
    // The left half is grey 0.4, the right half stays black.
    Draw(renderer, { { 0, 0, 0, dim }, { 32, 0, 0, dim }, { 0, 64, 0, dim }, { 32, 0, 0, dim }, { 32, 64, 0, dim },
                     { 0, 64, 0, dim } },
         D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // The blend state is set after the first quad is drawn, so only the second, full-target quad
    // is blended.
    TBlendStateRef state;
    ASSERT_EQ(renderer.Device()->CreateBlendState(SelectionBlendDesc(), state), S_OK);
    // The blend factor is all ones and the sample mask has every bit set, so neither limits the
    // blend.
    renderer.DeviceContext()->OMSetBlendState(state, { 1, 1, 1, 1 }, 0xFFFFFFFF);
    Draw(renderer, { { 0, 0, 0, grey }, { 64, 0, 0, grey }, { 0, 64, 0, grey }, { 64, 0, 0, grey }, { 64, 64, 0, grey },
                     { 0, 64, 0, grey } },
         D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    // source x destination + destination: 0.5 x 0.4 + 0.4 = 0.6; black stays black.
    EXPECT_NEAR(PixelAt(image, 10, 10).red(), 153, 1);
    EXPECT_EQ(PixelAt(image, 50, 10), QColor(0, 0, 0));
}

TEST(Renderer, ViewportCountsFromTheTopAndFrameReadsTopRowFirst)
{
    TDXRenderer renderer(0, Size, Size, 4);
    UseComponentRasterizer(renderer);
    ASSERT_EQ(renderer.Clear(black), S_OK);
    // The viewport is 32 wide and 16 high at the top-left of the 64 × 64 target. The full-target
    // quad below is squeezed into that rectangle.
    renderer.DeviceContext()->RSSetViewport({ 0, 0, 32, 16, 0, 1 });
    // A quad over the whole viewport.
    Draw(renderer, { { 0, 0, 0, green }, { 64, 0, 0, green }, { 0, 64, 0, green }, { 64, 0, 0, green },
                     { 64, 64, 0, green }, { 0, 64, 0, green } },
         D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    // In image coordinates (row 0 at the top), green must cover columns 0 to 31 and rows 0 to 15.
    // Points at column 33, row 17 and row 60 lie outside it.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 255, 0)); // image row 5 is near the top
    EXPECT_EQ(image.pixelColor(31, 15), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(33, 5), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 17), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 60), QColor(0, 0, 0));
}

TEST(Renderer, ClearCoversTheWholeTargetWithTheColour)
{
    TDXRenderer renderer(0, 20, 10, 4);
    // 0x336699 is expected back as red 0x99, green 0x66, blue 0x33: the low byte becomes red and
    // the high byte blue. In the same way, 0x00FF00 elsewhere gives green.
    const TFourSingleArray colour = ColorToVertexColor(0x336699);
    ASSERT_EQ(renderer.Clear(colour), S_OK);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage image = renderer.ReadFrame();
    // The four corners of the 20 × 10 target are checked, so the clear must reach every edge.
    for (const QPoint corner : { QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9) })
        EXPECT_EQ(image.pixelColor(corner), QColor(0x99, 0x66, 0x33));
}

TEST(VertexBuffers, ZeroBytesAreRefused)
{
    TDXRenderer renderer(0, Size, Size, 1);
    const TDXVertex vertex {};
    TVertexBufferRef buffer;
    ASSERT_EQ(renderer.Device()->CreateVertexBuffer(&vertex, 1, buffer), S_OK);
    ASSERT_NE(buffer, nullptr);
    // One vertex takes 28 bytes; the buffer's byte width is the vertex count times that.
    EXPECT_EQ(buffer->ByteWidth(), 28u);
    // A request for zero vertices must fail with E_INVALIDARG. It must also leave the output
    // reference null, dropping the buffer it held before.
    EXPECT_EQ(renderer.Device()->CreateVertexBuffer(&vertex, 0, buffer), E_INVALIDARG);
    EXPECT_EQ(buffer, nullptr);
}

TEST(VertexBuffers, DrawsOnlyItsOwnDevicesVerticesWithinTheBuffer)
{
    TDXRenderer renderer(0, Size, Size, 1);
    // A second renderer has its own device; its buffer serves below as the foreign one.
    TDXRenderer other(0, Size, Size, 1);
    UseComponentRasterizer(renderer);
    const std::vector<TDXVertex> quad { { 0, 0, 0, red }, { 64, 0, 0, red }, { 0, 64, 0, red },
                                        { 64, 0, 0, red }, { 64, 64, 0, red }, { 0, 64, 0, red } };
    TVertexBufferRef foreign, own;
    ASSERT_EQ(other.Device()->CreateVertexBuffer(quad.data(), quad.size(), foreign), S_OK);
    // Only the first three vertices are uploaded: the lower-left triangle (0, 0), (64, 0), (0,
    // 64). It covers pixel (5, 5) but not (60, 60).
    ASSERT_EQ(renderer.Device()->CreateVertexBuffer(quad.data(), 3, own), S_OK);
    auto& context = *renderer.DeviceContext();
    renderer.Shader()->SetMatrices(context, TMatrix4x4::Identity(), TMatrix4x4::Identity(), PixelProjection(Size, Size));
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    struct Case {
        const char* name;
        const TVertexBufferRef* buffer;
        std::uint32_t count;
        std::uint32_t first;
        bool lowerLeftDrawn;
    };
    // A foreign buffer draws nothing, and so does a first vertex past the end of a 3-vertex
    // buffer. A count of 600 is cut to the 3 vertices present, so the triangle is drawn.
    const Case cases[] = {
        { "another device's buffer", &foreign, 6, 0, false },
        { "first vertex past the end", &own, 3, 3, false },
        { "count past the end is cut to the buffer", &own, 600, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(renderer.Clear(black), S_OK);
        context.IASetVertexBuffer(*c.buffer);
        context.Draw(c.count, c.first);
        ASSERT_EQ(renderer.Present(), S_OK);
        const QImage image = renderer.ReadFrame();
        EXPECT_EQ(PixelAt(image, 5, 5), c.lowerLeftDrawn ? QColor(255, 0, 0) : QColor(0, 0, 0));
        // Pixel (60, 60) has x + y = 120 > 64, outside the triangle, so it stays black in every
        // case.
        EXPECT_EQ(PixelAt(image, 60, 60), QColor(0, 0, 0));
    }
}

TEST(VertexBuffers, OutliveTheirRenderer)
{
    TVertexBufferRef survivor;
    {
        TDXRenderer renderer(0, Size, Size, 4);
        const TDXVertex vertex {};
        ASSERT_EQ(renderer.Device()->CreateVertexBuffer(&vertex, 1, survivor), S_OK);
        // The context still has the buffer bound when the renderer is destroyed at the end of this
        // block.
        renderer.DeviceContext()->IASetVertexBuffer(survivor);
    }
    // The buffer object still answers for its vertex count after its renderer is gone.
    EXPECT_EQ(survivor->VertexCount(), 1u);
    survivor.reset(); // nothing left to delete; must not touch the freed context
    // A new renderer can still be created and made ready after the old one and its last buffer are
    // gone.
    TDXRenderer next(0, Size, Size, 1);
    EXPECT_TRUE(next.Ready());
}

TEST(VertexBuffers, CreatedOnOneThreadDrawnOnAnother)
{
    TDXRenderer renderer(0, Size, Size, 4);
    UseComponentRasterizer(renderer);
    TVertexBufferRef buffer;
    // The buffer is created on another thread. Joining before the frame thread starts makes sure
    // the buffer is assigned before it is used.
    std::thread builder([&] {
        const std::vector<TDXVertex> line { { 2.5f, 30.5f, 0, green }, { 60.5f, 30.5f, 0, green } };
        EXPECT_EQ(renderer.Device()->CreateVertexBuffer(line.data(), line.size(), buffer), S_OK);
    });
    builder.join();
    std::thread frame([&] {
        // Clear, matrix upload, draw and Present all run inside one scope on this thread.
        TDXContextScope scope(*renderer.Device()->SharedCore()); // one scope for the whole frame
        EXPECT_EQ(renderer.Clear(black), S_OK);
        auto& context = *renderer.DeviceContext();
        renderer.Shader()->SetMatrices(context, TMatrix4x4::Identity(), TMatrix4x4::Identity(), PixelProjection(Size, Size));
        context.IASetVertexBuffer(buffer);
        context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
        context.Draw(2, 0);
        EXPECT_EQ(renderer.Present(), S_OK);
    });
    frame.join();
    const QImage image = renderer.ReadFrame();
    // The line lies at y = 30.5, so row 30 must be green and row 31 black.
    EXPECT_EQ(PixelAt(image, 30, 30), QColor(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 30, 31), QColor(0, 0, 0));
    buffer.reset(); // released on the main thread
}

TEST(RecordedPasses, DrawOnlyWhenReplayedWithTheirOwnMatricesAndBuffers)
{
    TDXRenderer renderer(0, Size, Size, 1);
    UseComponentRasterizer(renderer);
    // The target is cleared green and presented first. A frame read before the replay therefore
    // shows whether anything recorded was executed.
    ASSERT_EQ(renderer.Clear(green), S_OK);
    ASSERT_EQ(renderer.Present(), S_OK);
    auto& context = *renderer.DeviceContext();
    TDXCommandList passes;
    {
        // While the recording scope lives, calls on the context go into passes instead of being
        // executed. Leaving the scope ends the recording.
        TDXContextRecording recording(context, passes);
        ASSERT_EQ(renderer.Clear(black), S_OK);
        // The lower left quarter, then the same quad moved right by half the
        // target: two matrix uploads in one recording. Draw's buffers have no
        // owner left once it returns, as when a builder replaces them.
        const std::vector<TDXVertex> quad { { 0, 0, 0, red }, { 32, 0, 0, red }, { 0, 32, 0, red },
                                            { 32, 0, 0, red }, { 32, 32, 0, red }, { 0, 32, 0, red } };
        // Each Draw uploads its own matrices and buffer, so the command list has to keep both the
        // matrix values and the buffers for the replay.
        Draw(renderer, quad, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // The model shifts the same quad by 32 pixels, onto the lower-right quarter.
        Draw(renderer, quad, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, MatrixTranslation(32, 0, 0));
    }
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage before = renderer.ReadFrame();
    EXPECT_EQ(PixelAt(before, 10, 10), QColor(0, 255, 0)) << "nothing is drawn while recording";
    EXPECT_EQ(PixelAt(before, 50, 10), QColor(0, 255, 0));

    // The replay executes the recorded black clear and then both quads, each with the matrices
    // recorded before it.
    passes.Replay(context);
    ASSERT_EQ(renderer.Present(), S_OK);
    const QImage after = renderer.ReadFrame();
    EXPECT_EQ(PixelAt(after, 10, 10), QColor(255, 0, 0));
    EXPECT_EQ(PixelAt(after, 50, 10), QColor(255, 0, 0)) << "each draw keeps the matrices recorded before it";
    // The upper half shows the recorded black clear, not the green one from before the recording.
    EXPECT_EQ(PixelAt(after, 10, 50), QColor(0, 0, 0));
    EXPECT_EQ(PixelAt(after, 50, 50), QColor(0, 0, 0));
}
