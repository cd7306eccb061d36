#include "render/SD3DRenderer.h"

#include <cstring>
#include <string>

#include "render/NewestFrame.h"
#include "render/SD3DEglTarget.h"
#include "render/SD3DGL.h"
#include "render/SD3DMatrix.h"

namespace {

const char* const rendererFailure = "Failed to initialize Direct3D 11!";

[[noreturn]] void Fail() { throw ESondrelError(QString::fromLatin1(rendererFailure)); }

bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

void RenderbufferStorage(std::uint32_t samples, GLenum format, int width, int height)
{
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

} // namespace

TDXRenderer::TDXRenderer(std::uint64_t window, int width, int height, std::uint32_t aaLevel)
    : FWidth(width), FHeight(height), FSampleCount(aaLevel)
{
    try {
        Build(window, aaLevel);
    } catch (...) {
        Release();
        throw;
    }
}

TDXRenderer::~TDXRenderer() { Release(); }

void TDXRenderer::Build(std::uint64_t window, std::uint32_t aaLevel)
{
    // 1.
    FReady = false;
    FEnableVSync = false;

    // 2. Device, context and "swap chain": the EGL context on the window.
    if (FWidth < 1 || FHeight < 1)
        Fail();
    std::string error;
    std::unique_ptr<TEglTarget> target = TEglTarget::Create(window, error);
    if (!target)
        Fail();
    FSwapchain = std::make_shared<TDXDeviceCore>(std::move(target));
    FDevice = std::make_shared<TDXDevice>(FSwapchain);
    FDeviceContext = std::make_shared<TDXDeviceContext>(FSwapchain);
    FDeviceContext->SetTargetHeight(FHeight);

    TDXContextScope scope(*FSwapchain);
    if (!scope.Current())
        Fail();
    GLint major = 0, minor = 0, maximumSamples = 0, maximumSize = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_SAMPLES, &maximumSamples);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maximumSize);
    if (major * 10 + minor < 33)
        Fail();
    FCurrentFeatureLevel = 0xb000; // what Direct3D reports for feature level 11_0
    // A sample count the device cannot give is a failure; there is no retry with fewer.
    if (aaLevel < 1 || aaLevel > static_cast<std::uint32_t>(maximumSamples) || FWidth > maximumSize
        || FHeight > maximumSize)
        Fail();
    // Direct3D clips depth to 0..w.
    if (major * 10 + minor >= 45 || HasExtension("GL_ARB_clip_control"))
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    while (glGetError() != GL_NO_ERROR) {
    }

    // 3. The back buffer and its render target.
    glGenRenderbuffers(1, &FBackBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, FBackBuffer);
    RenderbufferStorage(aaLevel, GL_RGBA8, FWidth, FHeight);
    glGenFramebuffers(1, &FRenderTargetView);
    glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FBackBuffer);

    // 4. No depth-stencil buffer: the depth test is off and the stencil test
    // always passes, so nothing ever reads one, and a software rasteriser would
    // pay for clearing it and for updating its stencil at every sample drawn.
    if (glGetError() != GL_NO_ERROR)
        Fail();

    // 5. The state all the same: depth test off; stencil on with reference 1, always passing.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(FDepthStencilState.StencilWriteMask);
    glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, static_cast<GLint>(FDepthStencilState.StencilReference),
                          FDepthStencilState.StencilReadMask);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_DECR_WRAP, GL_KEEP);

    // 6. The back buffer alone is the output.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Fail();

    // The single-sample target that Present resolves into (and frames are read from).
    glGenRenderbuffers(1, &FResolveBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, FResolveBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, FWidth, FHeight);
    glGenFramebuffers(1, &FResolveTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, FResolveTarget);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FResolveBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Fail();

    // 7. Draw into the back buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);

    // 8. Rasterizer state of creation (the component replaces it).
    TDXRasterizerDesc rasterizer;
    rasterizer.CullMode = TDXCullMode::Back;
    rasterizer.FrontCounterClockwise = false;
    rasterizer.MultisampleEnable = true;
    rasterizer.AntialiasedLineEnable = true;
    if (Failed(FDevice->CreateRasterizerState(rasterizer, FRasterizerState)))
        Fail();
    FDeviceContext->RSSetState(FRasterizerState);
    FDeviceContext->OMSetBlendState(nullptr, { 1, 1, 1, 1 }, 0xFFFFFFFF);

    // 9. Viewport over the whole back buffer.
    FViewport = { 0, 0, static_cast<float>(FWidth), static_cast<float>(FHeight), 0, 1 };
    FDeviceContext->RSSetViewport(FViewport);

    // 10. Default camera.
    FProjMatrix = MatrixPerspectiveFovLH(2 * 0.39269909262657166, static_cast<double>(FWidth) / FHeight, 1.0f, 100.0f);
    const float eye[3] = { 0, 0, -3 }, at[3] = { 0, 0, 0 }, up[3] = { 0, 1, 0 };
    FViewMatrix = MatrixLookAtLH(eye, at, up);
    FModelMatrix = TMatrix4x4::Identity();
    if (glGetError() != GL_NO_ERROR)
        Fail();

    // 11. Shader (its own message passes through unchanged), camera, ready.
    FShader = std::make_unique<TDXColorShader>();
    FShader->Create(FDevice, QStringLiteral("tutorial2.vs"), QStringLiteral("tutorial2.ps"));
    FShader->SetMatrices(*FDeviceContext, FModelMatrix, FViewMatrix, FProjMatrix);
    FShader->Activate(*FDeviceContext);
    FReady = true;
}

TDXTextureShader* TDXRenderer::TextureShader()
{
    if (FTextureShader || FTextureShaderFailed || !FReady)
        return FTextureShader.get();
    TDXContextScope scope(*FSwapchain);
    try {
        auto shader = std::make_unique<TDXTextureShader>();
        shader->Create(FDevice, QString(), QString());
        FTextureShader = std::move(shader);
    } catch (const std::exception&) {
        FTextureShaderFailed = true; // not tried again for every frame
    }
    return FTextureShader.get();
}

TDXBarShader* TDXRenderer::BarShader()
{
    if (FBarShader || FBarShaderFailed || !FReady)
        return FBarShader.get();
    FBarShaderFailed = true; // not tried again for every frame
    TDXContextScope scope(*FSwapchain);
    if (!scope.Current() || FSampleCount > TDXBarShader::MaximumSampleCount)
        return nullptr;
    // Where the back buffer's samples lie; a single-sample one has its sample at the centre.
    std::vector<std::array<float, 2>> offsets { { 0, 0 } };
    if (FSampleCount > 1) {
        glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        if (samples < 1 || static_cast<std::uint32_t>(samples) > TDXBarShader::MaximumSampleCount)
            return nullptr;
        offsets.assign(static_cast<std::size_t>(samples), { 0, 0 });
        for (GLint i = 0; i < samples; ++i) {
            GLfloat position[2] = { 0.5f, 0.5f };
            glGetMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), position);
            offsets[static_cast<std::size_t>(i)] = { position[0] - 0.5f, position[1] - 0.5f };
        }
        if (glGetError() != GL_NO_ERROR)
            return nullptr;
    }
    try {
        auto shader = std::make_unique<TDXBarShader>(std::move(offsets));
        shader->Create(FDevice, QString(), QString());
        FBarShader = std::move(shader);
        FBarShaderFailed = false;
    } catch (const std::exception&) {
    }
    return FBarShader.get();
}

void TDXRenderer::Release()
{
    FReady = false;
    if (!FSwapchain) {
        FShader.reset();
        FTextureShader.reset();
        FBarShader.reset();
        return;
    }
    TDXContextScope scope(*FSwapchain);
    FShader.reset();
    FTextureShader.reset();
    FBarShader.reset();
    FRasterizerState.reset();
    {
        std::lock_guard announceLock(FAnnounceMutex);
        FFrames.reset();
        FFrameReady = nullptr;
    }
    if (FDeviceContext)
        FDeviceContext->ClearState();
    if (scope.Current()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const GLuint framebuffers[] = { FRenderTargetView, FResolveTarget };
        glDeleteFramebuffers(2, framebuffers);
        const GLuint renderbuffers[] = { FBackBuffer, FResolveBuffer };
        glDeleteRenderbuffers(2, renderbuffers);
    }
    FRenderTargetView = FResolveTarget = FBackBuffer = FResolveBuffer = 0;
    // Buffers that outlive the renderer find the device gone and delete nothing.
    FSwapchain->Kill();
}

HRESULT TDXRenderer::Clear(const TFourSingleArray& color)
{
    if (!FReady)
        return E_FAIL;
    TDXContextScope scope(*FSwapchain);
    if (FTargetsReleased)
        RestoreTargets();
    // There is no depth buffer to clear (see Build).
    FDeviceContext->ClearRenderTarget(color);
    return S_OK;
}

HRESULT TDXRenderer::Present()
{
    if (!FReady)
        return E_FAIL;
    TDXContextScope scope(*FSwapchain);
    if (!scope.Current())
        return S_OK; // the presentation result is not examined
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FRenderTargetView);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FResolveTarget);
    glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    int windowWidth = 0, windowHeight = 0;
    if (FSwapchain->Target()->BindWindow(windowWidth, windowHeight)) {
        // The back buffer keeps its creation size; it is stretched to the window.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, FResolveTarget);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        FSwapchain->Target()->SwapBuffers();
    } else if (!FFrames) {
        glFlush();
    }
    if (FFrames)
        PublishFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);
    FDeviceContext->RSSetState(FDeviceContext->RasterizerStateInForce());
    FPresented = true;
    return S_OK;
}

void TDXRenderer::PresentInto(std::shared_ptr<TNewestFrame> frames, std::function<void()> ready, double ratio)
{
    TDXContextScope scope(*FSwapchain);
    std::lock_guard announceLock(FAnnounceMutex);
    FFrames = std::move(frames);
    FFrameReady = std::move(ready);
    FFrameRatio = ratio > 0 ? ratio : 1.0;
}

void TDXRenderer::AnnounceFrame()
{
    std::shared_ptr<TNewestFrame> frames;
    std::function<void()> ready;
    {
        std::lock_guard announceLock(FAnnounceMutex);
        frames = FFrames;
        ready = FFrameReady;
    }
    if (frames && ready && frames->TakeAnnouncement())
        ready();
}

void TDXRenderer::PublishFrame()
{
    // The frame never has transparent pixels on the screen (a window ignores
    // alpha): RGBX says so and lets the toolkit copy it without blending.
    QImage image = FFrames->Canvas(QSize(FWidth, FHeight), QImage::Format_RGBX8888);
    if (image.isNull())
        return;
    // Geometry may carry alpha below 1 (sonogram cells take theirs from the
    // data); a window ignores it, and so must the toolkit, which would copy it
    // into its window buffer and let the desktop show through.
    GLboolean mask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
    GLfloat clear[4] = { 0, 0, 0, 0 };
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FResolveTarget);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, FResolveTarget);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL's rows run bottom-up; an image that nobody shares is turned in place.
    image = std::move(image).mirrored(false, true);
    image.setDevicePixelRatio(FFrameRatio);
    // Told by AnnounceFrame, once the drawer has let go of every lock.
    FFrames->Publish(std::move(image));
}

QImage TDXRenderer::ReadFrame()
{
    if (!FReady || !FPresented)
        return {};
    TDXContextScope scope(*FSwapchain);
    if (FTargetsReleased) {
        QImage kept = FKeptFrame.convertToFormat(QImage::Format_RGBA8888);
        kept.setDevicePixelRatio(1.0);
        return kept;
    }
    if (!scope.Current())
        return {};
    QImage image(FWidth, FHeight, QImage::Format_RGBA8888);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FResolveTarget);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);
    // OpenGL's rows run bottom-up.
    return image.mirrored(false, true);
}

void TDXRenderer::ReleaseTargets()
{
    if (!FReady || FTargetsReleased)
        return;
    TDXContextScope scope(*FSwapchain);
    if (!scope.Current())
        return;
    // The last picture stays readable: the published one is shared with its slot, a window's is copied.
    {
        std::lock_guard announceLock(FAnnounceMutex);
        FKeptFrame = FFrames ? FFrames->Newest() : QImage();
    }
    if (FKeptFrame.isNull() && FPresented)
        FKeptFrame = ReadFrame();
    // A 1 x 1 storage keeps the framebuffers whole; the driver frees the view-sized one.
    glBindRenderbuffer(GL_RENDERBUFFER, FBackBuffer);
    RenderbufferStorage(FSampleCount, GL_RGBA8, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, FResolveBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glFinish();
    FTargetsReleased = true;
    ++FTargetReleases;
}

void TDXRenderer::RestoreTargets()
{
    glBindRenderbuffer(GL_RENDERBUFFER, FBackBuffer);
    RenderbufferStorage(FSampleCount, GL_RGBA8, FWidth, FHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, FResolveBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, FWidth, FHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, FRenderTargetView);
    FTargetsReleased = false;
    FKeptFrame = QImage();
}
