// Device layer over OpenGL. Every entry point takes a TDXContextScope first.
#include "render/SD3DDevice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "render/SD3DEglTarget.h"
#include "render/SD3DGL.h"

// Takes sole ownership of the target surface; Kill drops it again, and the core itself may outlive
// it while buffers and resources still point at it.
TDXDeviceCore::TDXDeviceCore(std::unique_ptr<TEglTarget> target) : FTarget(std::move(target)) {}

TDXDeviceCore::~TDXDeviceCore() = default;

// Holds the same mutex as every scope, so no entry point is between MakeCurrent and ReleaseCurrent
// while the target goes. Later scopes find no target and leave ContextCurrent false, so each entry
// point then skips its GL calls or returns E_FAIL.
void TDXDeviceCore::Kill()
{
    std::lock_guard lock(Mutex);
    if (ContextCurrent && FTarget)
        FTarget->ReleaseCurrent();
    ContextCurrent = false;
    FTarget.reset();
}

// Scopes nest through Depth: only the outermost one makes the context current, and inner scopes (a
// method called from another, or from a replayed command) reuse that result. The lock is held for
// the scope's whole life.
TDXContextScope::TDXContextScope(TDXDeviceCore& core) : Core(core)
{
    Core.Mutex.lock();
    if (Core.Depth++ == 0 && Core.FTarget)
        Core.ContextCurrent = Core.FTarget->MakeCurrent();
}

TDXContextScope::~TDXContextScope()
{
    // Only the scope that brings Depth back to zero releases the context, and it does so before
    // unlocking, so no other thread can take the mutex while the context is still current here.
    if (--Core.Depth == 0 && Core.ContextCurrent) {
        if (Core.FTarget)
            Core.FTarget->ReleaseCurrent();
        Core.ContextCurrent = false;
    }
    Core.Mutex.unlock();
}

// ---- objects ----------------------------------------------------------------

TDXVertexBuffer::TDXVertexBuffer(const std::shared_ptr<TDXDeviceCore>& core, std::uint32_t name, std::size_t byteWidth)
    : Core(core), Owner(core.get()), Name(name), FByteWidth(byteWidth)
{
}

// Core is a weak reference: once the device core is gone there is nothing to delete from. The name
// is also kept when the context cannot be made current.
TDXVertexBuffer::~TDXVertexBuffer()
{
    if (auto core = Core.lock()) {
        TDXContextScope scope(*core);
        if (scope.Current())
            glDeleteBuffers(1, &Name);
    }
}

TDXResource::TDXResource(const std::shared_ptr<TDXDeviceCore>& core, TKind kind, std::uint32_t name)
    : Core(core), Kind(kind), FName(name)
{
}

// Deletes the GL object with the call that matches its Kind. This does nothing when the core has
// gone or its context cannot be made current.
TDXResource::~TDXResource()
{
    auto core = Core.lock();
    if (!core)
        return;
    TDXContextScope scope(*core);
    if (!scope.Current())
        return;
    switch (Kind) {
    case TKind::Buffer: glDeleteBuffers(1, &FName); break;
    case TKind::VertexArray: glDeleteVertexArrays(1, &FName); break;
    case TKind::Shader: glDeleteShader(FName); break;
    case TKind::Program: glDeleteProgram(FName); break;
    case TKind::Texture: glDeleteTextures(1, &FName); break;
    }
}

// ---- device -------------------------------------------------------------------

HRESULT TDXDevice::CreateVertexBuffer(const TDXVertex* vertices, std::size_t vertexCount, TVertexBufferRef& buffer)
{
    // Emptied first, so the caller gets an empty reference on every failing path.
    buffer.reset();
    // The cap keeps vertexCount times sizeof(TDXVertex) within 0x7FFFFFFF, so the byte count fits
    // the GLsizeiptr cast below without overflow.
    const std::size_t maximumCount = 0x7FFFFFFFu / sizeof(TDXVertex);
    if (vertexCount == 0 || vertexCount > maximumCount || !vertices)
        return E_INVALIDARG;
    TDXContextScope scope(*Core);
    if (!scope.Current())
        return E_FAIL;
    const std::size_t byteWidth = vertexCount * sizeof(TDXVertex);
    // Drains errors left by earlier calls, so the glGetError after the upload reports only this
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(byteWidth), vertices, GL_STATIC_DRAW);
    const GLenum error = glGetError();
    // Unbound before the error check, so the array-buffer binding is cleared on both paths; Draw
    // binds the buffer again when it needs it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (error != GL_NO_ERROR) {
        glDeleteBuffers(1, &name);
        return error == GL_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_FAIL;
    }
    buffer.reset(new TDXVertexBuffer(Core, name, byteWidth));
    return S_OK;
}

HRESULT TDXDevice::CreateShader(bool pixel, const char* source, std::size_t size, TResourceRef& shader)
{
    shader.reset();
    if (!source || size == 0)
        return E_INVALIDARG;
    TDXContextScope scope(*Core);
    if (!scope.Current())
        return E_FAIL;
    // The source length is passed explicitly, so source need not end in a null character. A failed
    // compile is reported as E_INVALIDARG and the shader is deleted without reading its log.
    const GLuint name = glCreateShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const GLchar* text = source;
    const GLint length = static_cast<GLint>(size);
    glShaderSource(name, 1, &text, &length);
    glCompileShader(name);
    GLint compiled = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(name);
        return E_INVALIDARG;
    }
    shader.reset(new TDXResource(Core, TDXResource::TKind::Shader, name));
    return S_OK;
}

// Both shader references must be non-empty; their GL names are attached and linked. A link failure
// deletes the program and returns E_INVALIDARG.
HRESULT TDXDevice::CreateProgram(const TResourceRef& vertexShader, const TResourceRef& pixelShader, TResourceRef& program)
{
    program.reset();
    if (!vertexShader || !pixelShader)
        return E_INVALIDARG;
    TDXContextScope scope(*Core);
    if (!scope.Current())
        return E_FAIL;
    const GLuint name = glCreateProgram();
    glAttachShader(name, vertexShader->Name());
    glAttachShader(name, pixelShader->Name());
    glLinkProgram(name);
    GLint linked = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(name);
        return E_INVALIDARG;
    }
    program.reset(new TDXResource(Core, TDXResource::TKind::Program, name));
    return S_OK;
}

namespace {

// Number of 32-bit float components per supported vertex format. Zero marks a format
// CreateInputLayout rejects.
int FormatComponents(std::uint32_t format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT: return 4;
    case DXGI_FORMAT_R32G32B32_FLOAT: return 3;
    case DXGI_FORMAT_R32G32_FLOAT: return 2;
    case DXGI_FORMAT_R32_FLOAT: return 1;
    default: return 0;
    }
}

} // namespace

// Each element's name is SemanticName, with SemanticIndex appended when it is non-zero, so
// "TEXCOORD" with index 1 becomes "TEXCOORD1". That name must be an active attribute of the linked
// program. Only slot 0 and per-vertex data are accepted, and any bad element leaves layout empty.
HRESULT TDXDevice::CreateInputLayout(const TDXInputElementDesc* elements, std::uint32_t count,
                                     const TResourceRef& program, TInputLayoutRef& layout)
{
    layout.reset();
    if (!elements || count == 0 || !program)
        return E_INVALIDARG;
    std::vector<TDXInputLayout::TAttribute> attributes;
    {
        TDXContextScope scope(*Core);
        if (!scope.Current())
            return E_FAIL;
        std::uint32_t nextOffset = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const TDXInputElementDesc& element = elements[i];
            const int components = FormatComponents(element.Format);
            if (!element.SemanticName || components == 0 || element.InputSlot != 0
                || element.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA)
                return E_INVALIDARG;
            std::string attributeName = element.SemanticName;
            if (element.SemanticIndex != 0)
                attributeName += std::to_string(element.SemanticIndex);
            const GLint location = glGetAttribLocation(program->Name(), attributeName.c_str());
            if (location < 0)
                return E_INVALIDARG;
            // An appended element starts where the previous one ended, at 4 bytes per component. A
            // float4 at 0 followed by an appended float2 puts the float2 at 16, and the next
            // append at 24.
            const std::uint32_t offset =
                element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset : element.AlignedByteOffset;
            attributes.push_back({ static_cast<std::uint32_t>(location), components, offset });
            nextOffset = offset + static_cast<std::uint32_t>(components) * 4u;
        }
        // The vertex array is only created here, not configured. Draw enables the attributes and
        // sets their pointers in it, using the stored list.
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        layout.reset(new TDXInputLayout(Core, TDXResource::TKind::VertexArray, name));
    }
    // Stored after the scope ends; the layout is not yet visible to any other caller, so no lock
    // is needed for this.
    layout->FAttributes = std::move(attributes);
    return S_OK;
}

// The size must be a non-zero multiple of 16 bytes. Storage is allocated without data, and callers
// fill it through MapDiscard and Unmap.
HRESULT TDXDevice::CreateConstantBuffer(std::size_t byteWidth, TResourceRef& buffer)
{
    buffer.reset();
    if (byteWidth == 0 || byteWidth % 16 != 0)
        return E_INVALIDARG;
    TDXContextScope scope(*Core);
    if (!scope.Current())
        return E_FAIL;
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(byteWidth), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    buffer.reset(new TDXResource(Core, TDXResource::TKind::Buffer, name));
    return S_OK;
}

HRESULT TDXDevice::CreateBlendState(const TDXBlendDesc& description, TBlendStateRef& state)
{
    // Blend and rasterizer states are immutable shared copies of their descriptions. They touch no
    // GL state until OMSetBlendState or RSSetState applies them.
    state = std::make_shared<const TDXBlendDesc>(description);
    return S_OK;
}

HRESULT TDXDevice::CreateRasterizerState(const TDXRasterizerDesc& description, TRasterizerStateRef& state)
{
    state = std::make_shared<const TDXRasterizerDesc>(description);
    return S_OK;
}

HRESULT TDXDevice::CreateTexture2D(std::uint32_t width, std::uint32_t height, const std::uint32_t* texels,
                                   TTexture2DRef& texture)
{
    // A word 0xAARRGGBB lies in memory as B, G, R, A.
    return CreateTexture(width, height, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, texels, texture);
}

// Each texel is a pair of floats, so pairs must hold width times height pairs, stored in the
// GL_RG32F internal format.
HRESULT TDXDevice::CreatePairTexture2D(std::uint32_t width, std::uint32_t height, const float* pairs, TTexture2DRef& texture)
{
    return CreateTexture(width, height, GL_RG32F, GL_RG, GL_FLOAT, pairs, texture);
}

// Shared by both texture makers. texels must cover width times height texels in the given format,
// and a side larger than GL_MAX_TEXTURE_SIZE is rejected as E_INVALIDARG.
HRESULT TDXDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t internalFormat,
                                 std::uint32_t format, std::uint32_t type, const void* texels, TTexture2DRef& texture)
{
    texture.reset();
    if (width == 0 || height == 0 || !texels)
        return E_INVALIDARG;
    TDXContextScope scope(*Core);
    if (!scope.Current())
        return E_FAIL;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > static_cast<std::uint32_t>(largest) || height > static_cast<std::uint32_t>(largest))
        return E_INVALIDARG;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Nearest sampling, clamped edges and a single level: with GL_TEXTURE_MAX_LEVEL at 0 the
    // texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, type, texels);
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return error == GL_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_FAIL;
    }
    // The size is recorded on the object, since the GL name alone does not give it back.
    auto created = std::shared_ptr<TDXTexture2D>(new TDXTexture2D(Core, TDXResource::TKind::Texture, name));
    created->FWidth = width;
    created->FHeight = height;
    texture = std::move(created);
    return S_OK;
}

// ---- recording ----------------------------------------------------------------

void TDXCommandList::Replay(TDXDeviceContext& context) const
{
    // Commands run in the order they were recorded. Each calls the same context method again,
    // which runs directly when the context is not recording on this thread.
    for (const auto& command : Commands)
        command(context);
}

// The scope lives as long as the recording, so the device lock and the current context are held
// throughout. Recorder and RecordingThread let the methods below, through Record and
// RecordingHere, turn calls made on this thread into commands of the list.
TDXContextRecording::TDXContextRecording(TDXDeviceContext& context, TDXCommandList& list)
    : Context(context)
    , Scope(*context.Core)
{
    Context.Recorder = &list;
    Context.RecordingThread = std::this_thread::get_id();
}

// After this, calls run directly again. The scope member is destroyed after this body, which
// releases the lock.
TDXContextRecording::~TDXContextRecording()
{
    Context.Recorder = nullptr;
    Context.RecordingThread = {};
}

// ---- context ------------------------------------------------------------------

void TDXDeviceContext::PSSetTexture(const TTexture2DRef& texture)
{
    // When Record takes the call, the method returns without touching state; otherwise the
    // reference is kept and the texture is bound on unit 0 only.
    TDXContextScope scope(*Core);
    if (Record([texture](TDXDeviceContext& c) { c.PSSetTexture(texture); }))
        return;
    Texture = texture;
    if (scope.Current()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture ? texture->Name() : 0);
    }
}

// glProgramUniform sets the value without binding the program. A negative location, as returned
// for a missing uniform, is ignored.
void TDXDeviceContext::SetProgramUniform(const TResourceRef& program, std::int32_t location, const TFourSingleArray& value)
{
    TDXContextScope scope(*Core);
    if (Record([program, location, value](TDXDeviceContext& c) { c.SetProgramUniform(program, location, value); }))
        return;
    if (scope.Current() && program && location >= 0)
        glProgramUniform4fv(program->Name(), location, 1, value.data());
}

void TDXDeviceContext::SetProgramUniform(const TResourceRef& program, std::int32_t location, std::int32_t value)
{
    TDXContextScope scope(*Core);
    if (Record([program, location, value](TDXDeviceContext& c) { c.SetProgramUniform(program, location, value); }))
        return;
    if (scope.Current() && program && location >= 0)
        glProgramUniform1i(program->Name(), location, value);
}

void TDXDeviceContext::IASetInputLayout(const TInputLayoutRef& layout)
{
    TDXContextScope scope(*Core);
    if (Record([layout](TDXDeviceContext& c) { c.IASetInputLayout(layout); }))
        return;
    // Marking the vertex buffer changed makes the next Draw set the attribute pointers inside the
    // newly bound vertex array.
    InputLayout = layout;
    VertexBufferChanged = true;
    if (scope.Current())
        glBindVertexArray(layout ? layout->Name() : 0);
}

void TDXDeviceContext::SetProgram(const TResourceRef& program)
{
    TDXContextScope scope(*Core);
    if (Record([program](TDXDeviceContext& c) { c.SetProgram(program); }))
        return;
    Program = program;
    if (scope.Current())
        glUseProgram(program ? program->Name() : 0);
}

// While recording, the caller writes into a byte block of byteWidth paired with the buffer in
// OpenMaps. The block reaches the buffer only when Unmap records a command and the list is
// replayed.
void* TDXDeviceContext::MapDiscard(const TResourceRef& buffer, std::size_t byteWidth)
{
    TDXContextScope scope(*Core);
    if (RecordingHere()) {
        // The bytes go to the buffer when the list is replayed.
        if (!buffer)
            return nullptr;
        auto bytes = std::make_shared<std::vector<unsigned char>>(byteWidth);
        Recorder->OpenMaps.emplace_back(buffer.get(), bytes);
        return bytes->data();
    }
    if (!buffer || !scope.Current())
        return nullptr;
    // The whole range is invalidated, so earlier contents are not kept. The buffer stays bound to
    // GL_UNIFORM_BUFFER until Unmap.
    glBindBuffer(GL_UNIFORM_BUFFER, buffer->Name());
    return glMapBufferRange(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(byteWidth),
                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

void TDXDeviceContext::Unmap(const TResourceRef& buffer)
{
    TDXContextScope scope(*Core);
    if (RecordingHere()) {
        auto& maps = Recorder->OpenMaps;
        // Searches from the back, so the most recent open map of this buffer is the one closed. An
        // Unmap with no matching map is ignored.
        const auto open = std::find_if(maps.rbegin(), maps.rend(), [&](const auto& m) { return m.first == buffer.get(); });
        if (open == maps.rend())
            return;
        std::shared_ptr<std::vector<unsigned char>> bytes = open->second;
        // std::next(open).base() turns the reverse iterator into a forward iterator to the same
        // element, as erase needs.
        maps.erase(std::next(open).base());
        // On replay the bytes are written through a direct map and unmap. If the map fails then,
        // the bytes are dropped.
        Record([buffer, bytes](TDXDeviceContext& c) {
            if (void* data = c.MapDiscard(buffer, bytes->size())) {
                std::memcpy(data, bytes->data(), bytes->size());
                c.Unmap(buffer);
            }
        });
        return;
    }
    if (!buffer || !scope.Current())
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer->Name());
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void TDXDeviceContext::VSSetConstantBuffer(std::uint32_t slot, const TResourceRef& buffer)
{
    TDXContextScope scope(*Core);
    if (Record([slot, buffer](TDXDeviceContext& c) { c.VSSetConstantBuffer(slot, buffer); }))
        return;
    // Binds the buffer to the indexed uniform slot, the slot a shader's uniform block reads from.
    if (scope.Current())
        glBindBufferBase(GL_UNIFORM_BUFFER, slot, buffer ? buffer->Name() : 0);
}

// Only remembered here; Draw binds it and sets the attribute pointers.
void TDXDeviceContext::IASetVertexBuffer(const TVertexBufferRef& buffer)
{
    TDXContextScope scope(*Core);
    if (Record([buffer](TDXDeviceContext& c) { c.IASetVertexBuffer(buffer); }))
        return;
    // Keep the reference, as the context does: the buffer lives while bound.
    VertexBuffer = buffer;
    VertexBufferChanged = true;
}

void TDXDeviceContext::IASetPrimitiveTopology(std::uint32_t topology)
{
    TDXContextScope scope(*Core);
    if (Record([topology](TDXDeviceContext& c) { c.IASetPrimitiveTopology(topology); }))
        return;
    // Stored only; Draw turns it into a GL mode and skips values it does not know.
    Topology = topology;
}

void TDXDeviceContext::Draw(std::uint32_t vertexCount, std::uint32_t startVertex)
{
    TDXContextScope scope(*Core);
    if (Record([vertexCount, startVertex](TDXDeviceContext& c) { c.Draw(vertexCount, startVertex); }))
        return;
    // Nothing is drawn without a vertex buffer, input layout and program. A buffer is used only
    // when its Owner is this context's core, so one made by another device is skipped.
    if (!scope.Current() || !VertexBuffer || VertexBuffer->Owner != Core.get() || !InputLayout || !Program)
        return;
    GLenum mode;
    bool lines = false;
    switch (Topology) {
    case 1: mode = GL_POINTS; break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: mode = GL_LINES; lines = true; break;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: mode = GL_LINE_STRIP; lines = true; break;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: mode = GL_TRIANGLES; break;
    case 5: mode = GL_TRIANGLE_STRIP; break;
    default: return;
    }
    // The count is clamped to what the buffer holds. With 10 vertices, a start of 8 and a count of
    // 5, two vertices are drawn; a start of 10 or more draws nothing.
    const std::uint32_t available = VertexBuffer->VertexCount();
    if (startVertex >= available)
        return;
    vertexCount = std::min(vertexCount, available - startVertex);
    if (vertexCount == 0)
        return;
    // Pointers are set only after the buffer or layout changed. Each attribute reads Components
    // floats at its Offset, with a stride of one TDXVertex.
    if (VertexBufferChanged) {
        glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer->Name);
        for (const auto& attribute : InputLayout->Attributes()) {
            glEnableVertexAttribArray(attribute.Location);
            glVertexAttribPointer(attribute.Location, attribute.Components, GL_FLOAT, GL_FALSE, sizeof(TDXVertex),
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attribute.Offset)));
        }
        VertexBufferChanged = false;
    }
    // Lines are multisampled only when the rasterizer state asks for it, so that
    // a one-pixel line stays solid; triangles always are.
    const bool multisample = !lines || (RasterizerState && RasterizerState->MultisampleEnable);
    if (multisample)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

namespace {

// Values outside the listed cases map to GL_ONE.
GLenum BlendFactorOf(TDXBlend blend)
{
    switch (blend) {
    case TDXBlend::Zero: return GL_ZERO;
    case TDXBlend::One: return GL_ONE;
    case TDXBlend::SrcColor: return GL_SRC_COLOR;
    case TDXBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case TDXBlend::SrcAlpha: return GL_SRC_ALPHA;
    case TDXBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case TDXBlend::DestAlpha: return GL_DST_ALPHA;
    case TDXBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case TDXBlend::DestColor: return GL_DST_COLOR;
    case TDXBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case TDXBlend::BlendFactor: return GL_CONSTANT_COLOR;
    case TDXBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Values outside the listed cases map to GL_FUNC_ADD.
GLenum BlendOpOf(TDXBlendOp op)
{
    switch (op) {
    case TDXBlendOp::Add: return GL_FUNC_ADD;
    case TDXBlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case TDXBlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case TDXBlendOp::Min: return GL_MIN;
    case TDXBlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

} // namespace

// Sends the stored blend state, or a default-constructed description when none is set, to GL. The
// clears call this again to restore what they change.
void TDXDeviceContext::ApplyBlend()
{
    static const TDXBlendDesc defaultBlend;
    const TDXBlendDesc& blend = BlendState ? *BlendState : defaultBlend;
    if (blend.BlendEnable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFuncSeparate(BlendFactorOf(blend.SrcBlend), BlendFactorOf(blend.DestBlend),
                        BlendFactorOf(blend.SrcBlendAlpha), BlendFactorOf(blend.DestBlendAlpha));
    glBlendEquationSeparate(BlendOpOf(blend.BlendOp), BlendOpOf(blend.BlendOpAlpha));
    // Write-mask bits 1, 2, 4 and 8 enable red, green, blue and alpha, so a mask of 0xF writes all
    // four channels.
    glColorMask((blend.RenderTargetWriteMask & 1) != 0, (blend.RenderTargetWriteMask & 2) != 0,
                (blend.RenderTargetWriteMask & 4) != 0, (blend.RenderTargetWriteMask & 8) != 0);
    glBlendColor(BlendFactor[0], BlendFactor[1], BlendFactor[2], BlendFactor[3]);
    // A mask with all bits set turns sample masking off; any other value masks the samples of the
    // first word.
    if (SampleMask == 0xFFFFFFFF) {
        glDisable(GL_SAMPLE_MASK);
    } else {
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, SampleMask);
    }
}

// Sends the stored rasterizer state, or a default description when none is set, to GL; the clears
// call it again to restore the scissor test.
void TDXDeviceContext::ApplyRasterizer()
{
    static const TDXRasterizerDesc defaultRasterizer;
    const TDXRasterizerDesc& state = RasterizerState ? *RasterizerState : defaultRasterizer;
    glPolygonMode(GL_FRONT_AND_BACK, state.FillMode == TDXFillMode::Wireframe ? GL_LINE : GL_FILL);
    if (state.CullMode == TDXCullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(state.CullMode == TDXCullMode::Front ? GL_FRONT : GL_BACK);
    }
    glFrontFace(state.FrontCounterClockwise ? GL_CCW : GL_CW);
    // SlopeScaledDepthBias becomes the polygon-offset factor and DepthBias its units; both at zero
    // turn the offset off.
    if (state.DepthBias != 0 || state.SlopeScaledDepthBias != 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(state.SlopeScaledDepthBias, static_cast<float>(state.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // With depth clipping disabled, depth clamping is enabled instead.
    if (state.DepthClipEnable)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
    if (state.ScissorEnable)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

void TDXDeviceContext::OMSetBlendState(const TBlendStateRef& state, const TFourSingleArray& blendFactor,
                                       std::uint32_t sampleMask)
{
    TDXContextScope scope(*Core);
    if (Record([state, blendFactor, sampleMask](TDXDeviceContext& c) { c.OMSetBlendState(state, blendFactor, sampleMask); }))
        return;
    // Kept on the context, so ApplyBlend can restore the same values after a clear.
    BlendState = state;
    BlendFactor = blendFactor;
    SampleMask = sampleMask;
    if (scope.Current())
        ApplyBlend();
}

void TDXDeviceContext::RSSetState(const TRasterizerStateRef& state)
{
    TDXContextScope scope(*Core);
    if (Record([state](TDXDeviceContext& c) { c.RSSetState(state); }))
        return;
    RasterizerState = state;
    if (scope.Current())
        ApplyRasterizer();
}

void TDXDeviceContext::RSSetViewport(const TDXViewport& viewport)
{
    TDXContextScope scope(*Core);
    if (Record([viewport](TDXDeviceContext& c) { c.RSSetViewport(viewport); }))
        return;
    if (!scope.Current())
        return;
    // Viewports count from the target's top; OpenGL counts from its bottom.
    const float bottom = static_cast<float>(TargetHeight) - (viewport.TopLeftY + viewport.Height);
    // Example: with TargetHeight 600, a viewport at TopLeftY 100 and 200 high gets a bottom of
    // 300.
    glViewport(static_cast<GLint>(viewport.TopLeftX), static_cast<GLint>(bottom), static_cast<GLsizei>(viewport.Width),
               static_cast<GLsizei>(viewport.Height));
    glDepthRangef(viewport.MinDepth, viewport.MaxDepth);
}

void TDXDeviceContext::ClearRenderTarget(const TFourSingleArray& color)
{
    TDXContextScope scope(*Core);
    if (Record([color](TDXDeviceContext& c) { c.ClearRenderTarget(color); }))
        return;
    if (!scope.Current())
        return;
    // A clear covers the whole target whatever the write mask and scissor.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(color[0], color[1], color[2], color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    // Reapplying the stored states restores the color mask and the scissor test changed above.
    ApplyBlend();
    ApplyRasterizer();
}

void TDXDeviceContext::ClearDepth(float depth)
{
    TDXContextScope scope(*Core);
    if (Record([depth](TDXDeviceContext& c) { c.ClearDepth(depth); }))
        return;
    if (!scope.Current())
        return;
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Depth writes stay off after the clear, whatever they were before it.
    glDepthMask(GL_FALSE);
    ApplyRasterizer();
}

void TDXDeviceContext::Finish()
{
    TDXContextScope scope(*Core);
    if (Record([](TDXDeviceContext& c) { c.Finish(); }))
        return;
    // Blocks the calling thread until GL has finished all the commands given so far.
    if (scope.Current())
        glFinish();
}

void TDXDeviceContext::ClearState()
{
    TDXContextScope scope(*Core);
    if (Record([](TDXDeviceContext& c) { c.ClearState(); }))
        return;
    // Dropping the references may destroy objects held only by this context. The blend and
    // rasterizer GL state stays as it was until the next apply.
    VertexBuffer.reset();
    Texture.reset();
    InputLayout.reset();
    Program.reset();
    BlendState.reset();
    RasterizerState.reset();
    if (scope.Current()) {
        glBindVertexArray(0);
        glUseProgram(0);
    }
}
