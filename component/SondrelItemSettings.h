// Presentation settings of an item: axes, legend and caption.
#pragma once

#include "component/SondrelTypes.h"

//! Vertical axis: caption format, range and horizontal grid lines.
class TSondrelItemAxisY {
public:
    TSondrelFont Font { QStringLiteral("Tahoma"), 8, 0xFFFFFF };
    RelaxedAtomic<std::int32_t> MarginWidthChars { 6 };
    RelaxedAtomic<TFloatFormat> FloatFormat { TFloatFormat::ffGeneral };
    RelaxedAtomic<std::int32_t> Precision { 3 };
    RelaxedAtomic<std::int32_t> Digits { 4 };
    RelaxedAtomic<TSondrelItemAxisRangeType> RangeType { TSondrelItemAxisRangeType::sdiartAutomaticMaximum };
    RelaxedAtomic<double> CustomRangeMaximum { 1.0 };
    RelaxedAtomic<double> CustomRangeMinimum { 0.0 };
    RelaxedAtomic<TSondrelItemAxisYPosition> Position { TSondrelItemAxisYPosition::sdiapyBoth };
    RelaxedAtomic<bool> Visible { true };
    RelaxedAtomic<std::int32_t> GridCount { 10 };
    RelaxedAtomic<TColor> GridColor { 0x303030 };
    RelaxedAtomic<bool> GridVisible { true };
};

//! Horizontal axis: caption format and vertical grid lines.
class TSondrelItemAxisX {
public:
    TSondrelFont Font { QStringLiteral("Tahoma"), 8, 0xFFFFFF };
    RelaxedAtomic<std::int32_t> MarginWidthChars { 6 };
    RelaxedAtomic<TFloatFormat> FloatFormat { TFloatFormat::ffGeneral };
    RelaxedAtomic<std::int32_t> Precision { 3 };
    RelaxedAtomic<std::int32_t> Digits { 4 };
    RelaxedAtomic<TSondrelItemAxisXPosition> Position { TSondrelItemAxisXPosition::sdiapxBoth };
    RelaxedAtomic<bool> Visible { true };
    RelaxedAtomic<std::int32_t> GridCount { 10 };
    RelaxedAtomic<TColor> GridColor { 0x303030 };
    RelaxedAtomic<bool> GridVisible { true };
};

//! Both axes and the zero line.
class TSondrelItemAxis {
public:
    TSondrelItemAxisY AxisY;
    TSondrelItemAxisX AxisX;
    RelaxedAtomic<bool> CenterLine { true };
    RelaxedAtomic<double> CenterLinePosition { 0.0 };
};

//! Legend settings: stored with the item, not drawn.
class TSondrelItemLegend {
public:
    TSondrelFont Font { QStringLiteral("Tahoma"), 12, 0xFFFFFF };
    TSondrelItemLegendPosition Position { TSondrelItemLegendPosition::sdilpTopLeft };
    bool Visible { true };
};

//! Caption settings: stored with the item, not drawn.
class TSondrelItemCaption {
public:
    TSondrelFont Font { QStringLiteral("Tahoma"), 14, 0xFFFFFF };
    QString Text;
    bool Visible { true };
};
