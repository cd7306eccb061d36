// Shared types of the display model: colours, enumerations, fonts, the vertex
// buffer reference, the component's exceptions and a field type for values that
// the render thread reads while the main thread writes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <QString>

//! Colour 0x00BBGGRR: red in the low byte.
using TColor = std::uint32_t;

//! Enumerations of the display model, stored as one byte each, values in order.
enum class TGraphDataType : std::uint8_t { sdgdtSample, sdgdtSample1Color, sdgdtSample2Colors, sdgdtSampleSonogram };
enum class TSondrelType : std::uint8_t { sdtAsParent, sdtPositive, sdtMono, sdtStereo, sdtMulti, sdtSonogramMono };
enum class TSondrelGraphItemStereoID : std::uint8_t { sdgisidLeft, sdgisidRight };
enum class TSondrelGraphItemColorFrom : std::uint8_t { sdgicfGlobal, sdgicfPerSample };
enum class TSondrelItemSelectionMode : std::uint8_t { sdismGlobal, sdismSingle };
enum class TSondrelItemAxisRangeType : std::uint8_t { sdiartAutomaticMaximum, sdiartAutomaticMinimum, sdiartAutomaticMaximumMinimum, sdiartCustom };
enum class TSondrelItemAxisYPosition : std::uint8_t { sdiapyNone, sdiapyLeft, sdiapyRight, sdiapyBoth };
enum class TSondrelItemAxisXPosition : std::uint8_t { sdiapxNone, sdiapxBottom, sdiapxTop, sdiapxBoth };
enum class TSondrelItemLegendPosition : std::uint8_t { sdilpTopLeft, sdilpTopRight, sdilpBottomLeft, sdilpBottomRight };
enum class TSondrelMarkerChangeType : std::uint8_t { sdmctAdd, sdmctDelete, sdmctMove, sdmctHover, sdmctLeave };

//! Number format of the axis captions.
enum class TFloatFormat : std::uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

//! Enumerations of the component.
enum class TSondrelPlayStatus : std::uint8_t { sdpsStoped, sdpsPlaying, sdpsPaused, sdpsRecording };
enum class TSondrelSamplesManagement : std::uint8_t { sdsmFlush, sdsmKeep };
enum class TSondrelScrollBarType : std::uint8_t { sdsbtWindows, sdsbtFlat };
enum class TSondrelAnimation : std::uint8_t { sdaStartupRotation, sdaZoomSelection, sdaShowAll, sdaMouseWheelZoom };
//! How samples become geometry: one kept sample per step of the vertex budget
//! (sddmDecimated), or each pixel column's minimum and maximum of all samples,
//! recomputed for the visible window in every frame (sddmPeaks).
enum class TSondrelDetailMode : std::uint8_t { sddmDecimated, sddmPeaks };

//! Set of animations, one bit per value (bit 0 = sdaStartupRotation).
class TSondrelAnimations {
public:
    constexpr TSondrelAnimations() = default;
    constexpr explicit TSondrelAnimations(std::uint8_t bits) : Bits(bits) {}
    static constexpr TSondrelAnimations All() { return TSondrelAnimations(0x0F); }
    constexpr bool Contains(TSondrelAnimation a) const { return (Bits >> static_cast<int>(a)) & 1u; }
    constexpr TSondrelAnimations With(TSondrelAnimation a) const { return TSondrelAnimations(Bits | (1u << static_cast<int>(a))); }
    constexpr TSondrelAnimations Without(TSondrelAnimation a) const { return TSondrelAnimations(Bits & ~(1u << static_cast<int>(a))); }
    constexpr std::uint8_t ToBits() const { return Bits; }
    constexpr bool operator==(const TSondrelAnimations&) const = default;

private:
    std::uint8_t Bits = 0;
};

//! Font styles of a font description.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

//! Font description: name, size in points, colour, style.
struct TSondrelFont {
    QString Name { QStringLiteral("Tahoma") };
    int Size { 8 };
    TColor Color { 0xFFFFFF };
    std::uint8_t Style { 0 };
};

//! A value of the model that one thread writes while another reads it without a
//! lock (flags, zoom, selection ends, marker positions). Relaxed atomic access:
//! no torn values and no data race, with the syntax of a plain field.
template <class T>
class RelaxedAtomic {
public:
    RelaxedAtomic(T value = T {}) : Value(value) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;
    operator T() const { return Value.load(std::memory_order_relaxed); }
    T Load() const { return Value.load(std::memory_order_relaxed); }
    RelaxedAtomic& operator=(T value)
    {
        Value.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> Value;
};

//! GPU vertex buffer reference: released when replaced or when its holder dies.
class TDXVertexBuffer;
using TVertexBufferRef = std::shared_ptr<TDXVertexBuffer>;

//! Base of the component's exceptions: a fixed English message.
class ESondrelError : public std::runtime_error {
public:
    explicit ESondrelError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

//! A list index outside 0..Count-1.
class ESondrelListIndexError : public ESondrelError {
public:
    ESondrelListIndexError(std::int64_t index, std::int64_t count);
    std::int64_t Index;
    std::int64_t Count;
};

//! An allocation that could not be satisfied.
class ESondrelOutOfMemory : public ESondrelError {
public:
    using ESondrelError::ESondrelError;
};

//! An arithmetic error that the platform would raise as a floating-point trap
//! (division by zero, invalid operation), raised by testing the operand.
class ESondrelArithmeticError : public ESondrelError {
public:
    using ESondrelError::ESondrelError;
};

//! 4 x 4 single-precision matrix stored row by row, used with row vectors (p x M).
struct TMatrix4x4 {
    float m[4][4] {};
    static TMatrix4x4 Identity()
    {
        TMatrix4x4 r;
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0f;
        return r;
    }
};
