// The synthetic data sets of the Detailed demo: mono, positive, stereo and
// positive with colour gradients, whose samples the component asks for.
#pragma once

#include <optional>

#include <QString>

class TSondrel3D;
class TSondrelItem;
class TSondrelGraphItem;

enum class TDetailedDataSet { Mono, Positive, Stereo, Gradient };

//! Samples per graph item.
inline constexpr int kDetailedSampleCount = 500000;

//! The data set named "mono", "positive", "stereo" or "gradient".
std::optional<TDetailedDataSet> DetailedDataSetFromName(const QString& name);

//! Replaces the component's items with item 0 of the data set and its graph
//! items (no samples: they come through OnNeedSamples), then Initialize(0) and,
//! when asked, StartRendering.
void GenerateDetailedDataSet(TSondrel3D& component, TDetailedDataSet set, bool startRendering = true);

//! The OnNeedSamples answer: 500000 samples of sin(i * 1e-5 + graph index),
//! or (sin + 1) / 2 when the item's layout is positive.
void FillDetailedSamples(TSondrelItem* item, TSondrelGraphItem* graphItem);
