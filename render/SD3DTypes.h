// Types shared by the renderer, the device layer and the geometry builders:
// result codes, the vertex record, colours as four Singles and the state
// descriptions, with the numbering that Direct3D 11 gives them.
#pragma once

#include <array>
#include <cstdint>

#include "component/SondrelTypes.h"

//! Result of a device operation: negative on failure.
using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr bool Failed(HRESULT result) { return result < 0; }

//! Red, green, blue, alpha, each 0 to 1.
using TFourSingleArray = std::array<float, 4>;

//! The one vertex record of every vertex buffer.
struct TDXVertex {
    float x { 0 };
    float y { 0 };
    float z { 0 };
    TFourSingleArray color {};
};
static_assert(sizeof(TDXVertex) == 28, "vertex buffers have a stride of 28 bytes");

//! Primitive topologies of the draws.
inline constexpr std::uint32_t D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2;
inline constexpr std::uint32_t D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3;
inline constexpr std::uint32_t D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4;

//! Blend factors and operations.
enum class TDXBlend : std::uint8_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, BlendFactor = 14, InvBlendFactor = 15
};
enum class TDXBlendOp : std::uint8_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

//! Blend state of render target 0; the defaults are the default description (blending off).
struct TDXBlendDesc {
    bool BlendEnable { false };
    TDXBlend SrcBlend { TDXBlend::One };
    TDXBlend DestBlend { TDXBlend::Zero };
    TDXBlendOp BlendOp { TDXBlendOp::Add };
    TDXBlend SrcBlendAlpha { TDXBlend::One };
    TDXBlend DestBlendAlpha { TDXBlend::Zero };
    TDXBlendOp BlendOpAlpha { TDXBlendOp::Add };
    std::uint8_t RenderTargetWriteMask { 0x0F };
};

//! The selection's blend: source x destination + destination, which brightens
//! what lies under it and leaves black black.
inline TDXBlendDesc SelectionBlendDesc()
{
    TDXBlendDesc blend;
    blend.BlendEnable = true;
    blend.SrcBlend = TDXBlend::DestColor;
    blend.DestBlend = TDXBlend::One;
    blend.BlendOp = TDXBlendOp::Add;
    return blend;
}

enum class TDXFillMode : std::uint8_t { Wireframe = 2, Solid = 3 };
enum class TDXCullMode : std::uint8_t { None = 1, Front = 2, Back = 3 };

//! Rasterizer state; the defaults are the default description. Lines are
//! multisampled only with MultisampleEnable; triangles always are.
struct TDXRasterizerDesc {
    TDXFillMode FillMode { TDXFillMode::Solid };
    TDXCullMode CullMode { TDXCullMode::Back };
    bool FrontCounterClockwise { false };
    std::int32_t DepthBias { 0 };
    float DepthBiasClamp { 0 };
    float SlopeScaledDepthBias { 0 };
    bool DepthClipEnable { true };
    bool ScissorEnable { false };
    bool MultisampleEnable { false };
    bool AntialiasedLineEnable { false };
};

//! Viewport: top-left origin in pixels, size, depth range.
struct TDXViewport {
    float TopLeftX { 0 };
    float TopLeftY { 0 };
    float Width { 0 };
    float Height { 0 };
    float MinDepth { 0 };
    float MaxDepth { 1 };
};
