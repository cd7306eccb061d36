// TEMPORARY during parallel development: weak definitions of operations whose
// real definitions arrive in other files. Each is overridden by the strong
// definition; this file is deleted once all of them exist.
#include "component/Sondrel3D.h"

#define PENDING __attribute__((weak))

PENDING std::int32_t TSondrel3D::GetScrollBarMax() const { return 10000; }
PENDING void TSondrel3D::SetScrollBarPosition(std::int32_t) { }
PENDING void TSondrel3D::OnScrollBarChange(QObject*) { }
PENDING void TSondrel3D::MouseWheelZoom(std::int16_t&) { }
PENDING void TSondrel3D::Resized() { }
PENDING bool TSondrel3D::InitD3D(std::int32_t) { return false; }
PENDING void TSondrel3D::D3DFree(bool) { }
PENDING bool TSondrel3D::InitSamplesGeometryLines(std::int32_t, std::int32_t) { return false; }
PENDING std::int32_t TSondrel3D::InitSamplesGeometryTriangles(std::int32_t, std::int32_t) { return 0; }
PENDING std::int32_t TSondrel3D::InitSamplesGeometrySonogramTriangles(std::int32_t, std::int32_t) { return 0; }
PENDING void TSondrel3D::SetScrollBar() { }
PENDING std::int32_t TSondrel3D::GetScrollBarPosition() const { return 0; }
PENDING std::int32_t TSondrel3D::ScrollBarHeight() const { return 14; }
PENDING void TSondrel3D::SetScrollBarMax(std::int32_t) { }
PENDING double TSondrel3D::VisibleLength() const { return 0; }
PENDING double TSondrel3D::VisiblePosition() const { return 0; }
