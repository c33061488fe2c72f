#pragma once
// The gain curve PLAYER fades with where playback stops, starts inside the file or jumps: 2 ms
// of raised cosine. Its slope is zero at both ends, so the gain has no corner where the fade
// begins or ends (a linear ramp has one at each end), and a fade-in and a fade-out that start
// together add up to 1, so a crossfade at a jump between like material keeps its level.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kestravel::plugins {

// Longest fade held: 2 ms at 384 kHz.
inline constexpr uint32_t kMaxEdgeFadeFrames = 768;

// Frames of a 2 ms fade at hostRate: at least 1, at most kMaxEdgeFadeFrames.
inline uint32_t edgeFadeFrames(double hostRate) noexcept
{
    const double frames = std::round(hostRate * 0.002);
    if (!(frames >= 1.0))
        return 1; // also a rate that is no number
    return frames >= kMaxEdgeFadeFrames ? kMaxEdgeFadeFrames : static_cast<uint32_t>(frames);
}

// Gain of frame k (0-based) of a fade-in over n frames: above 0 at the first frame, below 1 at
// the last, 1 from frame n on.
inline float fadeInGain(uint32_t k, uint32_t n) noexcept
{
    if (k >= n)
        return 1.0f;
    const double x = static_cast<double>(k + 1) / static_cast<double>(n + 1);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

// The fade-out that a fade-in of the same frames crosses over from.
inline float fadeOutGain(uint32_t k, uint32_t n) noexcept
{
    return k >= n ? 0.0f : 1.0f - fadeInGain(k, n);
}

} // namespace kestravel::plugins
