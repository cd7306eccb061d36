// Putting a sonogram view into a display: re-colouring a loaded sonogram's cells from the spectra it
// kept, and the frequency captions of its items.
#pragma once

#include <QString>

#include <cstdint>

#include "analysis/SonogramView.h"

class TSondrel3D;
class TSondrelItem;

namespace sondrel::library {

//! The caption of an axis value of a sonogram item: its first graph item's view and window, the classic
//! axis for an item without graph items.
QString SonogramItemFrequencyText(const TSondrelItem* item, double sampleRate, double value);

//! Gives sonogram graph item graphIndex of item index the view: keeps it, re-colours the cells from the
//! spectra kept at loading (no audio is read), rebuilds the geometry and the captions. Returns the
//! problem with the view (nothing changed) or an empty text.
QString ApplySonogramView(TSondrel3D& component, std::int32_t index, std::int32_t graphIndex,
                          const TSonogramViewSettings& view);

} // namespace sondrel::library
