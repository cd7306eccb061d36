// The common checks of the exported functions, for exports defined outside Sondrel3DExports.cpp.
#pragma once

#include <cstdint>
#include <functional>

#include "Sondrel3DLibraryDefs.h"

class TSondrel3DWindow;

//! Runs call for a live display on the display thread that is neither loading nor inside one of its
//! callbacks, as the loads do (what it throws closes the display); SONDREL3D_REFUSED otherwise.
std::int32_t SondrelLoadCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call);
//! Runs call for a live display on the display thread; SONDREL3D_REFUSED otherwise or when it throws.
std::int32_t SondrelQueryCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call);
//! Runs call for a live display on the display thread that is neither loading nor inside one of its
//! callbacks (its layout may change); SONDREL3D_REFUSED otherwise or when it throws.
std::int32_t SondrelSteadyCall(TSondrel3DHandle handle, const std::function<std::int32_t(TSondrel3DWindow&)>& call);
