// TDXRenderer: everything the display needs from the graphics device for one
// window (or for no window): the device and its context, the back buffer with
// its depth-stencil buffer, the states, the viewport, a default camera and the
// colour shader.
//
// Threads: the renderer is created and destroyed on the main thread and used
// for frames on the render thread. Each operation makes the OpenGL context
// current on the calling thread under the device's lock and releases it after
// (see SD3DDevice.h); hold a TDXContextScope around a whole frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QImage>

#include "component/SondrelTypes.h"
#include "render/SD3DDevice.h"
#include "render/SD3DShader.h"
#include "render/SD3DTypes.h"

class TNewestFrame;

//! Depth-stencil state: depth test off, stencil always passing.
struct TDXDepthStencilDesc {
    bool DepthEnable { false };
    bool DepthWrite { false };
    bool StencilEnable { true };
    std::uint8_t StencilReadMask { 0xFF };
    std::uint8_t StencilWriteMask { 0xFF };
    std::uint32_t StencilReference { 1 };
};

class TDXRenderer {
public:
    //! Creates everything for the X11 window Window (0: no window system) with a
    //! back buffer of Width x Height pixels and AALevel samples per pixel.
    //! Raises ESondrelError "Failed to initialize Direct3D 11!" when a step
    //! fails, or the shader's "Failed to initialize shader(s).".
    TDXRenderer(std::uint64_t window, int width, int height, std::uint32_t aaLevel);
    //! Frees the shader, the states, the buffers, the context and the device.
    ~TDXRenderer();
    TDXRenderer(const TDXRenderer&) = delete;
    TDXRenderer& operator=(const TDXRenderer&) = delete;

    //! Clears the back buffer to Color (there is no depth buffer); E_FAIL when not ready.
    HRESULT Clear(const TFourSingleArray& color);
    //! Resolves the back buffer and shows it (no vertical-blank wait); E_FAIL when not ready.
    HRESULT Present();
    //! The last presented frame, top row first (null image when not ready).
    QImage ReadFrame();
    //! From now on every presented frame is also read back into Frames (top row
    //! first, device pixel ratio Ratio), replacing a frame not taken yet; Ready is
    //! called by AnnounceFrame whenever Frames has a frame its consumer has not
    //! been told of. Null Frames stops it. This is how a frame drawn without a
    //! window reaches the screen through the toolkit.
    void PresentInto(std::shared_ptr<TNewestFrame> frames, std::function<void()> ready, double ratio = 1.0);
    //! Calls Ready when a presented frame is still to be told of. The drawer calls
    //! it once it holds no lock: Ready reaches the host, whose own locks must not
    //! nest inside ours.
    void AnnounceFrame();
    //! Gives back the storage of the view-sized targets (multisampled and resolved) while the display
    //! is idle; the next Clear makes them again. ReadFrame meanwhile answers the last frame kept.
    void ReleaseTargets();
    //! True while the targets' storage is given back.
    bool TargetsReleased() const { return FTargetsReleased; }
    //! How often the targets were given back (tests).
    std::uint64_t TargetReleases() const { return FTargetReleases.load(); }

    const std::shared_ptr<TDXDevice>& Device() const { return FDevice; }
    TDXDeviceContext* DeviceContext() const { return FDeviceContext.get(); }
    TDXColorShader* Shader() const { return FShader.get(); }
    //! The texture shader, created on first use; null when it cannot be built.
    TDXTextureShader* TextureShader();
    //! The bar shader, created on first use with the back buffer's sample
    //! positions; null when it cannot be built (the caller draws quads instead).
    TDXBarShader* BarShader();
    bool Ready() const { return FReady; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::uint32_t SampleCount() const { return FSampleCount; }
    std::uint32_t CurrentFeatureLevel() const { return FCurrentFeatureLevel; }
    const TDXViewport& Viewport() const { return FViewport; }
    const TDXDepthStencilDesc& DepthStencilState() const { return FDepthStencilState; }
    //! The default camera loaded at creation.
    const TMatrix4x4& ProjMatrix() const { return FProjMatrix; }
    const TMatrix4x4& ViewMatrix() const { return FViewMatrix; }
    const TMatrix4x4& ModelMatrix() const { return FModelMatrix; }

private:
    void Build(std::uint64_t window, std::uint32_t aaLevel);
    void Release();
    //! Reads the resolved frame into FFrames (with the scope held).
    void PublishFrame();
    //! Gives the targets their storage again (with the scope held).
    void RestoreTargets();

    std::shared_ptr<TDXDevice> FDevice;
    std::shared_ptr<TDXDeviceContext> FDeviceContext;
    std::uint32_t FCurrentFeatureLevel = 0;
    std::shared_ptr<TDXDeviceCore> FSwapchain; //!< the context and its window surface
    std::uint32_t FRenderTargetView = 0; //!< framebuffer of the multisampled back buffer
    std::uint32_t FBackBuffer = 0; //!< its colour renderbuffer (RGBA8)
    TDXDepthStencilDesc FDepthStencilState;
    std::uint32_t FResolveTarget = 0; //!< single-sample framebuffer that Present resolves into
    std::uint32_t FResolveBuffer = 0;
    TRasterizerStateRef FRasterizerState;
    TDXViewport FViewport;
    TMatrix4x4 FProjMatrix;
    TMatrix4x4 FViewMatrix;
    TMatrix4x4 FModelMatrix;
    bool FReady = false;
    bool FEnableVSync = false;
    bool FPresented = false;
    std::shared_ptr<TNewestFrame> FFrames; //!< guarded by the device's scope and, for writes, FAnnounceMutex
    std::function<void()> FFrameReady; //!< as FFrames
    std::mutex FAnnounceMutex; //!< lets AnnounceFrame read the two above without the device's scope
    double FFrameRatio = 1.0;
    std::unique_ptr<TDXColorShader> FShader;
    std::unique_ptr<TDXTextureShader> FTextureShader;
    bool FTextureShaderFailed = false;
    std::unique_ptr<TDXBarShader> FBarShader;
    bool FBarShaderFailed = false;
    int FWidth = 0;
    int FHeight = 0;
    std::uint32_t FSampleCount = 0;
    bool FTargetsReleased = false; //!< under the device's scope
    std::atomic<std::uint64_t> FTargetReleases { 0 }; //!< read by any thread
    QImage FKeptFrame; //!< the last presented frame while the targets are given back
};
