// How much memory the frame buffers of a display drawn by the host take, and the most they may.
#pragma once

#include <cstdint>

namespace sondrel::library {

//! The most the frame buffers of one offscreen display may take: sizes beyond it are refused.
inline constexpr std::uint64_t offscreenBufferBudget = std::uint64_t {512} << 20;

//! Bytes of the buffers an offscreen display of width x height device pixels holds: the
//! multisampled back buffer (samples x 4 bytes a pixel), the resolved one, and three frame images
//! (the newest, the spare the next frame is drawn into, the one shown by the last copy).
constexpr std::uint64_t OffscreenBufferBytes(std::int64_t width, std::int64_t height, std::uint32_t samples)
{
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels * 4 * (std::uint64_t {samples < 1 ? 1u : samples} + 4);
}

} // namespace sondrel::library
