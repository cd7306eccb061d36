// The readout of a loaded sonogram under the pointer: the frequency of a row value
// under the graph item's view and the level of the cell there, from its kept spectra.
#pragma once

class TSondrelGraphItem;

namespace sondrel::library {

//! Hertz at RowValue (0 the bottom of row 0, 256 the top of row 255) under the graph item's view,
//! and the level in dB of the cell at TimeFraction of its length in that row (the loudest bin the
//! row shows, as its colour); -infinity for silence. Where that bin is a peak of the spectrum, Hertz is
//! the peak's frequency (a parabola through the levels of the bin and its neighbours). False without
//! kept spectra.
bool ReadSonogramReadout(const TSondrelGraphItem& graph, double timeFraction, double rowValue, double& hertz,
                         double& decibels);

} // namespace sondrel::library
