// The colour shader: untextured, per-vertex coloured geometry transformed by a
// model, a view and a projection matrix.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "component/SondrelTypes.h"
#include "render/SD3DDevice.h"

//! A shader pair with its input layout, loaded from the module's resources.
class TDXAbstractShader {
public:
    TDXAbstractShader() = default;
    //! Releases the input layout, both programs and the constant buffers.
    virtual ~TDXAbstractShader();
    TDXAbstractShader(const TDXAbstractShader&) = delete;
    TDXAbstractShader& operator=(const TDXAbstractShader&) = delete;

    //! Loads the programs from the resources ":/SHADERS/VERTEXSHADERSD3D" and
    //! ":/SHADERS/PIXELSHADERSD3D" (the file names are accepted and ignored),
    //! builds the input layout and the constant buffers. Raises ESondrelError
    //! "Failed to initialize shader(s)." when a step fails.
    void Create(std::shared_ptr<TDXDevice> device, const QString& vertexShaderFileName,
                const QString& pixelShaderFileName);
    //! Binds the input layout and both programs to the context.
    HRESULT Activate(TDXDeviceContext& context);

    //! The linked program (for reflection in tests and tools).
    const TResourceRef& Program() const { return FProgram; }

protected:
    //! Resource names of the two programs under ":/SHADERS/".
    virtual const char* VertexResourceName() const { return "VERTEXSHADERSD3D"; }
    virtual const char* PixelResourceName() const { return "PIXELSHADERSD3D"; }
    //! The source to compile, from the resource's (unchanged by default).
    virtual QByteArray AdjustedSource(bool pixel, const QByteArray& source) const;
    //! Fills FLayoutArray and FLayoutCount.
    virtual HRESULT DefineInputLayout();
    //! Creates the shader's constant buffers.
    virtual HRESULT CreateConstantBuffers();
    //! Releases them.
    virtual HRESULT ReleaseConstantBuffers();

    std::shared_ptr<TDXDevice> FDevice;
    TInputLayoutRef FInputLayout;
    TResourceRef FVS;
    TResourceRef FPS;
    TResourceRef FProgram; //!< the two stages linked, as OpenGL draws with them
    std::array<TDXInputElementDesc, 101> FLayoutArray {};
    std::uint32_t FLayoutCount = 0;
};

//! The one shader of the system; its constant buffer is MatrixBuffer.
class TDXColorShader : public TDXAbstractShader {
public:
    //! Size of MatrixBuffer: projection, view and model, each transposed.
    static constexpr std::size_t MatrixBufferSize = 192;
    ~TDXColorShader() override;

    //! Writes the three matrices into MatrixBuffer and binds it to slot 0.
    //! Returns the result of mapping the buffer.
    HRESULT SetMatrices(TDXDeviceContext& context, const TMatrix4x4& model, const TMatrix4x4& view,
                        const TMatrix4x4& projection);

protected:
    HRESULT DefineInputLayout() override;
    HRESULT CreateConstantBuffers() override;
    HRESULT ReleaseConstantBuffers() override;

private:
    TResourceRef FConstantBuffer;
};

//! Draws a texture on geometry placed like the colour shader's: the vertex
//! colour's red and green are the texture coordinates. It reads the matrices
//! from the same MatrixBuffer slot, so the colour shader's SetMatrices places it.
class TDXTextureShader : public TDXAbstractShader {
protected:
    const char* VertexResourceName() const override { return "VERTEXSHADERTEXTURE"; }
    const char* PixelResourceName() const override { return "PIXELSHADERTEXTURE"; }
    HRESULT DefineInputLayout() override;
    HRESULT CreateConstantBuffers() override;
};

//! Draws many bars, one per pixel column, with a few quads: each bar's ends
//! come from a texture of (lower end, upper end) pairs, one per entry, and the
//! pixel stage decides coverage per sample. Placed like the colour shader (same
//! MatrixBuffer slot); the vertex colour's red is the entry coordinate.
class TDXBarShader : public TDXAbstractShader {
public:
    //! The most samples a pixel may have for the shader to decide them.
    static constexpr std::uint32_t MaximumSampleCount = 32;
    //! Offsets: where the samples of a pixel lie, less its centre (x right, y
    //! up, in pixels; one to MaximumSampleCount of them).
    explicit TDXBarShader(std::vector<std::array<float, 2>> offsets);
    //! Colours of the bars' ends and bases, and the number of entries of the
    //! bound texture, for the draws that follow on Context.
    HRESULT SetBars(TDXDeviceContext& context, const TFourSingleArray& top, const TFourSingleArray& bottom,
                    std::uint32_t entryCount);

protected:
    const char* VertexResourceName() const override { return "VERTEXSHADERBARS"; }
    const char* PixelResourceName() const override { return "PIXELSHADERBARS"; }
    QByteArray AdjustedSource(bool pixel, const QByteArray& source) const override;
    HRESULT DefineInputLayout() override;
    HRESULT CreateConstantBuffers() override;

private:
    std::vector<std::array<float, 2>> FOffsets;
    std::int32_t FEntryCount = -1;
    std::int32_t FTopColor = -1;
    std::int32_t FBottomColor = -1;
};
