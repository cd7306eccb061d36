// What the band transforms read from the display model: shared by the frame and
// the overlay builders.
#pragma once

#include "render/SceneTransforms.h"

class TDXRenderer;
class TSondrelGraphItem;
class TSondrelItem;

//! Sets the rasterizer state the frame draws with: nothing culled, lines without
//! multisampling. InitD3D does this for the renderers it creates.
void SetFrameRasterizerState(TDXRenderer& renderer);

//! Inputs of the samples or selection transform of GraphItem in Item.
TBandTransformInput BandInput(const TSondrelItem& item, const TSondrelGraphItem& graphItem, double viewWidth);
//! The view width the camera uses: the back buffer's (0 without a renderer).
double RendererViewWidth(const TDXRenderer* renderer);
//! World y scale of graph item 0's samples transform (0 without graph items).
double FirstGraphScaleY(const TSondrelItem& item, double viewWidth);
