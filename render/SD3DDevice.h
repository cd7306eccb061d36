// The device layer: the few Direct3D 11 style operations the renderer, the
// geometry builders and the frame rely on, done with OpenGL.
//
// Threads: OpenGL calls run on the thread where the context is current. Every
// device and context operation takes the device's recursive lock and makes the
// context current on the calling thread for its duration (TDXContextScope);
// the outermost scope releases the context again. So buffers may be created on
// the main thread while the render thread draws: whichever comes second waits.
// A frame records its operations (TDXContextRecording) under one scope and
// draws them (TDXCommandList::Replay) under another, so that its draws do not
// switch the context each time. The device lock is always the innermost
// lock: never take an item's lock while holding a scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "render/SD3DTypes.h"

class TEglTarget;
class TDXDevice;
class TDXDeviceContext;

//! What a device's objects share: the context, its lock and whether it still exists.
class TDXDeviceCore {
public:
    explicit TDXDeviceCore(std::unique_ptr<TEglTarget> target);
    ~TDXDeviceCore();
    TDXDeviceCore(const TDXDeviceCore&) = delete;
    TDXDeviceCore& operator=(const TDXDeviceCore&) = delete;

    //! The EGL target; null once the device has been destroyed.
    TEglTarget* Target() const { return FTarget.get(); }
    //! Destroys the context; later operations of the device's objects do nothing.
    //! Call with a scope held, after the device's GL objects have been deleted.
    void Kill();

private:
    friend class TDXContextScope;
    std::recursive_mutex Mutex;
    int Depth = 0; //!< nesting of scopes on the owning thread
    bool ContextCurrent = false;
    std::unique_ptr<TEglTarget> FTarget;
};

//! Holds the device's lock and keeps its context current on this thread.
class TDXContextScope {
public:
    explicit TDXContextScope(TDXDeviceCore& core);
    ~TDXContextScope();
    TDXContextScope(const TDXContextScope&) = delete;
    TDXContextScope& operator=(const TDXContextScope&) = delete;
    //! True when OpenGL may be called (the device is alive and its context current).
    bool Current() const { return Core.ContextCurrent; }

private:
    TDXDeviceCore& Core;
};

//! An immutable GPU vertex buffer, held by counted reference (TVertexBufferRef).
//! Its GL name is deleted on the device's context when the last reference goes,
//! from any thread; after the device is gone, nothing is left to delete.
class TDXVertexBuffer {
public:
    ~TDXVertexBuffer();
    TDXVertexBuffer(const TDXVertexBuffer&) = delete;
    TDXVertexBuffer& operator=(const TDXVertexBuffer&) = delete;

    //! Size in bytes given at creation.
    std::size_t ByteWidth() const { return FByteWidth; }
    //! Number of whole vertices in it.
    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(FByteWidth / sizeof(TDXVertex)); }

private:
    friend class TDXDevice;
    friend class TDXDeviceContext;
    TDXVertexBuffer(const std::shared_ptr<TDXDeviceCore>& core, std::uint32_t name, std::size_t byteWidth);
    std::weak_ptr<TDXDeviceCore> Core;
    const TDXDeviceCore* Owner; //!< identity of the creating device, for draws
    std::uint32_t Name;
    std::size_t FByteWidth;
};

//! An OpenGL object of a device (shader, program, constant buffer, vertex array),
//! deleted on the device's context when the last reference goes.
class TDXResource {
public:
    enum class TKind : std::uint8_t { Buffer, VertexArray, Shader, Program, Texture };
    virtual ~TDXResource();
    TDXResource(const TDXResource&) = delete;
    TDXResource& operator=(const TDXResource&) = delete;
    //! The OpenGL name.
    std::uint32_t Name() const { return FName; }

protected:
    friend class TDXDevice;
    TDXResource(const std::shared_ptr<TDXDeviceCore>& core, TKind kind, std::uint32_t name);
    std::weak_ptr<TDXDeviceCore> Core;
    TKind Kind;
    std::uint32_t FName;
};
using TResourceRef = std::shared_ptr<TDXResource>;

//! Vertex formats of an input element.
inline constexpr std::uint32_t DXGI_FORMAT_R32G32B32A32_FLOAT = 2;
inline constexpr std::uint32_t DXGI_FORMAT_R32G32B32_FLOAT = 6;
inline constexpr std::uint32_t DXGI_FORMAT_R32G32_FLOAT = 16;
inline constexpr std::uint32_t DXGI_FORMAT_R32_FLOAT = 41;
inline constexpr std::uint32_t D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFF;
inline constexpr std::uint32_t D3D11_INPUT_PER_VERTEX_DATA = 0;

//! One element of an input layout. The semantic names the vertex shader's input
//! attribute (with the index appended when it is not 0).
struct TDXInputElementDesc {
    const char* SemanticName { nullptr };
    std::uint32_t SemanticIndex { 0 };
    std::uint32_t Format { 0 };
    std::uint32_t InputSlot { 0 };
    std::uint32_t AlignedByteOffset { 0 };
    std::uint32_t InputSlotClass { D3D11_INPUT_PER_VERTEX_DATA };
    std::uint32_t InstanceDataStepRate { 0 };
};

//! How vertex records feed a program's attributes (a vertex array object).
class TDXInputLayout : public TDXResource {
public:
    struct TAttribute {
        std::uint32_t Location;
        std::int32_t Components;
        std::uint32_t Offset;
    };
    //! The resolved attributes, in element order.
    const std::vector<TAttribute>& Attributes() const { return FAttributes; }

private:
    friend class TDXDevice;
    using TDXResource::TDXResource;
    std::vector<TAttribute> FAttributes;
};
using TInputLayoutRef = std::shared_ptr<TDXInputLayout>;

//! A two-dimensional texture (RGBA8 or pairs of floats), sampled without filtering.
class TDXTexture2D : public TDXResource {
public:
    std::uint32_t Width() const { return FWidth; }
    std::uint32_t Height() const { return FHeight; }

private:
    friend class TDXDevice;
    using TDXResource::TDXResource;
    std::uint32_t FWidth = 0;
    std::uint32_t FHeight = 0;
};
using TTexture2DRef = std::shared_ptr<TDXTexture2D>;

//! Immutable state objects.
using TBlendStateRef = std::shared_ptr<const TDXBlendDesc>;
using TRasterizerStateRef = std::shared_ptr<const TDXRasterizerDesc>;

//! Creates buffers and states; safe from any thread.
class TDXDevice {
public:
    explicit TDXDevice(std::shared_ptr<TDXDeviceCore> core) : Core(std::move(core)) {}

    //! Immutable vertex buffer filled from Vertices. A zero-byte buffer is refused
    //! (E_INVALIDARG), as is one of 2 GiB or more; E_OUTOFMEMORY when OpenGL cannot
    //! hold it; E_FAIL when the device is gone. Buffer is null on failure.
    HRESULT CreateVertexBuffer(const TDXVertex* vertices, std::size_t vertexCount, TVertexBufferRef& buffer);
    //! Compiles GLSL source as a vertex shader (Pixel false) or pixel shader.
    HRESULT CreateShader(bool pixel, const char* source, std::size_t size, TResourceRef& shader);
    //! Links a vertex and a pixel shader into the program that draws use.
    HRESULT CreateProgram(const TResourceRef& vertexShader, const TResourceRef& pixelShader, TResourceRef& program);
    //! Input layout of Count elements matched by semantic against Program's inputs.
    HRESULT CreateInputLayout(const TDXInputElementDesc* elements, std::uint32_t count, const TResourceRef& program,
                              TInputLayoutRef& layout);
    //! Writable uniform buffer of ByteWidth bytes (a constant buffer).
    HRESULT CreateConstantBuffer(std::size_t byteWidth, TResourceRef& buffer);
    HRESULT CreateBlendState(const TDXBlendDesc& description, TBlendStateRef& state);
    //! Texture of Width x Height texels filled from Texels, one 32-bit word
    //! 0xAARRGGBB each, row after row (texture y counts rows). A texture of no
    //! texels or beyond the device's largest size is refused (E_INVALIDARG).
    HRESULT CreateTexture2D(std::uint32_t width, std::uint32_t height, const std::uint32_t* texels, TTexture2DRef& texture);
    //! Texture of Width x Height texels of two 32-bit floats each (red, green),
    //! filled from Pairs, row after row; refused as CreateTexture2D refuses.
    HRESULT CreatePairTexture2D(std::uint32_t width, std::uint32_t height, const float* pairs, TTexture2DRef& texture);
    HRESULT CreateRasterizerState(const TDXRasterizerDesc& description, TRasterizerStateRef& state);

    //! The shared state, for scopes and for the renderer's own objects.
    const std::shared_ptr<TDXDeviceCore>& SharedCore() const { return Core; }

private:
    HRESULT CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t internalFormat, std::uint32_t format,
                          std::uint32_t type, const void* texels, TTexture2DRef& texture);
    std::shared_ptr<TDXDeviceCore> Core;
};

//! Context operations kept for later, in order, with references to every
//! object they use (buffers, states, programs), so that those stay alive until
//! the list is replayed even when their owners replace them meanwhile.
class TDXCommandList {
public:
    //! Runs the operations on Context in the order they were recorded.
    void Replay(TDXDeviceContext& context) const;

private:
    friend class TDXDeviceContext;
    std::vector<std::function<void(TDXDeviceContext&)>> Commands;
    //! Bytes written between MapDiscard and Unmap, per buffer still mapped.
    std::vector<std::pair<const TDXResource*, std::shared_ptr<std::vector<unsigned char>>>> OpenMaps;
};

class TDXContextRecording;

//! The immediate context: pipeline state and draws.
class TDXDeviceContext {
public:
    explicit TDXDeviceContext(std::shared_ptr<TDXDeviceCore> core) : Core(std::move(core)) {}

    //! Input layout (vertex array) and program of the next draws.
    void IASetInputLayout(const TInputLayoutRef& layout);
    void SetProgram(const TResourceRef& program);
    //! Maps a constant buffer for writing its whole content anew; null on failure.
    void* MapDiscard(const TResourceRef& buffer, std::size_t byteWidth);
    void Unmap(const TResourceRef& buffer);
    //! Binds a constant buffer to uniform block slot Slot.
    void VSSetConstantBuffer(std::uint32_t slot, const TResourceRef& buffer);
    //! Binds one vertex buffer to slot 0 (stride 28, offset 0); null unbinds.
    void IASetVertexBuffer(const TVertexBufferRef& buffer);
    //! Binds Texture to the pixel stage's texture slot 0 (null unbinds).
    void PSSetTexture(const TTexture2DRef& texture);
    //! Sets uniform Location of Program (a vec4, or an int) for the draws that follow.
    void SetProgramUniform(const TResourceRef& program, std::int32_t location, const TFourSingleArray& value);
    void SetProgramUniform(const TResourceRef& program, std::int32_t location, std::int32_t value);
    //! 2 line list, 3 line strip, 4 triangle list (also 1 point list, 5 triangle strip).
    void IASetPrimitiveTopology(std::uint32_t topology);
    //! Draws Count vertices from First with the current state. Draws nothing
    //! without a buffer of this device; vertices past the buffer's end are skipped.
    void Draw(std::uint32_t vertexCount, std::uint32_t startVertex);
    //! Blend state (null: the default), blend factor, sample mask.
    void OMSetBlendState(const TBlendStateRef& state, const TFourSingleArray& blendFactor, std::uint32_t sampleMask);
    //! Rasterizer state (null: the default).
    void RSSetState(const TRasterizerStateRef& state);
    //! The rasterizer state last set.
    const TRasterizerStateRef& RasterizerStateInForce() const { return RasterizerState; }
    void RSSetViewport(const TDXViewport& viewport);
    //! Clears the bound render target to Color, whatever the write masks and scissor.
    void ClearRenderTarget(const TFourSingleArray& color);
    //! Clears the depth of the bound depth-stencil target (stencil untouched).
    void ClearDepth(float depth);
    //! Waits until every command given so far has completed (tests and benches).
    void Finish();
    //! Drops the references to bound objects (before the device goes).
    void ClearState();

    //! Height of the bound render target in pixels: viewports count from its top.
    void SetTargetHeight(int height) { TargetHeight = height; }

private:
    friend class TDXContextRecording;
    //! True when this thread records (call inside a scope).
    bool RecordingHere() const { return Recorder && RecordingThread == std::this_thread::get_id(); }
    //! Appends Command to the list being recorded on this thread; false (and
    //! nothing kept) when this thread is not recording. Call inside a scope.
    template <class Command>
    bool Record(Command&& command)
    {
        if (!RecordingHere())
            return false;
        Recorder->Commands.emplace_back(std::forward<Command>(command));
        return true;
    }
    TDXCommandList* Recorder = nullptr; //!< guarded by the device lock
    std::thread::id RecordingThread;
    void ApplyBlend();
    void ApplyRasterizer();
    std::shared_ptr<TDXDeviceCore> Core;
    TInputLayoutRef InputLayout;
    TResourceRef Program;
    TVertexBufferRef VertexBuffer;
    TTexture2DRef Texture;
    bool VertexBufferChanged = true;
    std::uint32_t Topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    TBlendStateRef BlendState;
    TFourSingleArray BlendFactor { 1, 1, 1, 1 };
    std::uint32_t SampleMask = 0xFFFFFFFF;
    TRasterizerStateRef RasterizerState;
    int TargetHeight = 0;
};

//! While it lives, the operations the calling thread gives Context (draws,
//! states, constant-buffer writes) are appended to List instead of running;
//! creating buffers and textures still happens at once. The recording thread
//! keeps the device's scope for the recording's whole life, so no other
//! thread's operation can fall between them.
class TDXContextRecording {
public:
    TDXContextRecording(TDXDeviceContext& context, TDXCommandList& list);
    ~TDXContextRecording();
    TDXContextRecording(const TDXContextRecording&) = delete;
    TDXContextRecording& operator=(const TDXContextRecording&) = delete;

private:
    TDXDeviceContext& Context;
    TDXContextScope Scope;
};
