/*
 * Builds GLSL programs from the component's embedded shader resources and binds each program's
 * uniform block and samplers. Create runs a fixed sequence of virtual hooks: AdjustedSource edits
 * each stage's text, DefineInputLayout fills the vertex layout, and CreateConstantBuffers binds
 * resources once the program and device are set; any failed step throws the shader error. Only the
 * colour shader owns a buffer for MatrixBuffer in slot 0; the texture and bar shaders just bind
 * their block to that slot. The bar shader also writes the back buffer's sample offsets into its
 * pixel source.
 */
#include "render/SD3DShader.h"

#include <cstring>
#include <mutex>

#include <QFile>

#include "render/SD3DGL.h"
#include "render/SD3DMatrix.h"

// The component is a static library: its resources are registered by hand.
static void InitializeShaderResources()
{
    // call_once registers the resources a single time, even when shaders are first built from more
    // than one thread.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(SondrelShaders); });
}

namespace {

const char* const shaderFailure = "Failed to initialize shader(s).";

// An unopenable resource yields an empty array, which Create treats as failure.
QByteArray LoadShaderResource(const char* name)
{
    QFile file(QStringLiteral(":/SHADERS/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The stage, layout and program objects are released while the device reference is still held; the
// device goes last.
TDXAbstractShader::~TDXAbstractShader()
{
    FInputLayout.reset();
    FVS.reset();
    FPS.reset();
    FProgram.reset();
    // Only the derived part knows its buffers; a derived destructor releases them.
    FDevice.reset();
}

// The two QString parameters are ignored; the sources come from VertexResourceName and
// PixelResourceName. On any throw FDevice stays null, so SetMatrices and SetBars then return
// E_FAIL.
void TDXAbstractShader::Create(std::shared_ptr<TDXDevice> device, const QString&, const QString&)
{
    auto fail = [] { throw ESondrelError(QString::fromLatin1(shaderFailure)); };
    if (!device)
        fail();
    InitializeShaderResources();
    const QByteArray vertexSource = AdjustedSource(false, LoadShaderResource(VertexResourceName()));
    const QByteArray pixelSource = AdjustedSource(true, LoadShaderResource(PixelResourceName()));
    // An empty result from AdjustedSource, such as a bar pixel source without its marker, fails
    // here too.
    if (vertexSource.isEmpty() || pixelSource.isEmpty())
        fail();
    if (Failed(device->CreateShader(false, vertexSource.constData(), static_cast<std::size_t>(vertexSource.size()), FVS)))
        fail();
    if (Failed(device->CreateShader(true, pixelSource.constData(), static_cast<std::size_t>(pixelSource.size()), FPS)))
        fail();
    if (Failed(device->CreateProgram(FVS, FPS, FProgram)))
        fail();
    // The base DefineInputLayout returns E_NOTIMPL, so each concrete shader must override it.
    if (Failed(DefineInputLayout()))
        fail();
    if (Failed(device->CreateInputLayout(FLayoutArray.data(), FLayoutCount, FProgram, FInputLayout)))
        fail();
    // Set before CreateConstantBuffers, which dereferences FDevice.
    FDevice = std::move(device);
    if (Failed(CreateConstantBuffers()))
        fail();
}

HRESULT TDXAbstractShader::Activate(TDXDeviceContext& context)
{
    context.IASetInputLayout(FInputLayout);
    context.SetProgram(FProgram);
    return S_OK;
}

QByteArray TDXAbstractShader::AdjustedSource(bool, const QByteArray& source) const { return source; }
HRESULT TDXAbstractShader::DefineInputLayout() { return E_NOTIMPL; }
HRESULT TDXAbstractShader::CreateConstantBuffers() { return S_OK; }
HRESULT TDXAbstractShader::ReleaseConstantBuffers() { return S_OK; }

HRESULT TDXColorShader::DefineInputLayout()
{
    FLayoutArray[0] = { "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutArray[1] = { "COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
                        D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutCount = 2;
    return S_OK;
}

HRESULT TDXColorShader::CreateConstantBuffers()
{
    HRESULT result = FDevice->CreateConstantBuffer(MatrixBufferSize, FConstantBuffer);
    if (Failed(result))
        return result;
    // The vertex shader reads MatrixBuffer from slot 0, as register b0.
    TDXContextScope scope(*FDevice->SharedCore());
    if (!scope.Current())
        return E_FAIL;
    // A program without a MatrixBuffer block makes the whole Create fail.
    const GLuint block = glGetUniformBlockIndex(FProgram->Name(), "MatrixBuffer");
    if (block == GL_INVALID_INDEX)
        return E_FAIL;
    glUniformBlockBinding(FProgram->Name(), block, 0);
    return S_OK;
}

TDXColorShader::~TDXColorShader() { ReleaseConstantBuffers(); }

HRESULT TDXColorShader::ReleaseConstantBuffers()
{
    FConstantBuffer.reset();
    return S_OK;
}

HRESULT TDXColorShader::SetMatrices(TDXDeviceContext& context, const TMatrix4x4& model, const TMatrix4x4& view,
                                    const TMatrix4x4& projection)
{
    if (!FDevice)
        return E_FAIL;
    // One scope across map and unmap: the pointer belongs to the current context.
    TDXContextScope scope(*FDevice->SharedCore());
    // On a null map nothing is unmapped and the buffer keeps its old contents.
    void* data = context.MapDiscard(FConstantBuffer, MatrixBufferSize);
    if (!data)
        return E_FAIL;
    // The order projection, view, model and the transposed storage are what the vertex shader's
    // MatrixBuffer reads; the static_assert ties the three matrices to the buffer size.
    const TMatrix4x4 matrices[3] = { MatrixTranspose(projection), MatrixTranspose(view), MatrixTranspose(model) };
    static_assert(sizeof(matrices) == MatrixBufferSize);
    std::memcpy(data, matrices, sizeof(matrices));
    context.Unmap(FConstantBuffer);
    // Bound to slot 0, the binding given to the block in CreateConstantBuffers.
    context.VSSetConstantBuffer(0, FConstantBuffer);
    return S_OK;
}

HRESULT TDXTextureShader::DefineInputLayout()
{
    FLayoutArray[0] = { "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutArray[1] = { "COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
                        D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutCount = 2;
    return S_OK;
}

HRESULT TDXTextureShader::CreateConstantBuffers()
{
    // No buffer of its own: MatrixBuffer in slot 0 and the texture in unit 0.
    TDXContextScope scope(*FDevice->SharedCore());
    if (!scope.Current())
        return E_FAIL;
    const GLuint block = glGetUniformBlockIndex(FProgram->Name(), "MatrixBuffer");
    const GLint sampler = glGetUniformLocation(FProgram->Name(), "Cells");
    if (block == GL_INVALID_INDEX || sampler < 0)
        return E_FAIL;
    glUniformBlockBinding(FProgram->Name(), block, 0);
    glProgramUniform1i(FProgram->Name(), sampler, 0);
    return S_OK;
}

// The offset count must lie in 1..MaximumSampleCount; BarShader passes the single centre offset
// (0, 0) for a single-sample back buffer.
TDXBarShader::TDXBarShader(std::vector<std::array<float, 2>> offsets) : FOffsets(std::move(offsets))
{
    if (FOffsets.empty() || FOffsets.size() > MaximumSampleCount)
        throw ESondrelError(QString::fromLatin1(shaderFailure));
}

// Example: offsets (-0.25, 0.25) and (0.25, -0.25) replace the marker with "const int SampleCount
// = 2;" and "const vec2 SampleOffsets[2] = vec2[](vec2(-0.25, 0.25), vec2(0.25, -0.25));". Nine
// significant digits carry each float exactly.
QByteArray TDXBarShader::AdjustedSource(bool pixel, const QByteArray& source) const
{
    if (!pixel)
        return source;
    const QByteArray marker = "// @SAMPLES@";
    if (!source.contains(marker))
        return {};
    QByteArray constants = "const int SampleCount = " + QByteArray::number(FOffsets.size()) + ";\n"
        + "const vec2 SampleOffsets[" + QByteArray::number(FOffsets.size()) + "] = vec2[](";
    for (std::size_t i = 0; i < FOffsets.size(); ++i)
        constants += (i ? ", " : "") + QByteArray("vec2(") + QByteArray::number(FOffsets[i][0], 'g', 9) + ", "
            + QByteArray::number(FOffsets[i][1], 'g', 9) + ")";
    constants += ");";
    QByteArray adjusted = source;
    // Every occurrence of the marker is replaced.
    return adjusted.replace(marker, constants);
}

HRESULT TDXBarShader::DefineInputLayout()
{
    FLayoutArray[0] = { "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutArray[1] = { "COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
                        D3D11_INPUT_PER_VERTEX_DATA, 0 };
    FLayoutCount = 2;
    return S_OK;
}

HRESULT TDXBarShader::CreateConstantBuffers()
{
    // MatrixBuffer in slot 0, the ends texture in unit 0, the rest plain uniforms.
    TDXContextScope scope(*FDevice->SharedCore());
    if (!scope.Current())
        return E_FAIL;
    const GLuint program = FProgram->Name();
    const GLuint block = glGetUniformBlockIndex(program, "MatrixBuffer");
    const GLint sampler = glGetUniformLocation(program, "Ends");
    // The locations are kept for SetBars; any of them being -1 (uniform not in the program) fails
    // the create.
    FEntryCount = glGetUniformLocation(program, "EntryCount");
    FTopColor = glGetUniformLocation(program, "TopColor");
    FBottomColor = glGetUniformLocation(program, "BottomColor");
    if (block == GL_INVALID_INDEX || sampler < 0 || FEntryCount < 0 || FTopColor < 0 || FBottomColor < 0)
        return E_FAIL;
    glUniformBlockBinding(program, block, 0);
    // glProgramUniform1i sets the sampler's unit without the program having to be in use.
    glProgramUniform1i(program, sampler, 0);
    return S_OK;
}

HRESULT TDXBarShader::SetBars(TDXDeviceContext& context, const TFourSingleArray& top, const TFourSingleArray& bottom,
                              std::uint32_t entryCount)
{
    // Only a completed Create sets FDevice, so the uniform locations are valid past this check.
    if (!FDevice)
        return E_FAIL;
    // Through the context, so that a recorded frame sets them in order with its draws.
    context.SetProgramUniform(FProgram, FTopColor, top);
    context.SetProgramUniform(FProgram, FBottomColor, bottom);
    context.SetProgramUniform(FProgram, FEntryCount, static_cast<std::int32_t>(entryCount));
    return S_OK;
}
