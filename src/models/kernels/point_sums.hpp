// Four-term weighted sums of many points cut to 16-bit pixel coordinates:
// the inner loop of the plots' spline curves, in vector lanes where the
// processor has them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zorvek::kernels {

// The 16-bit integer of a pixel coordinate: v held to [-32768, 32767] and cut
// toward zero; a NaN gives 0.
inline std::int16_t trunc16(double v) {
    const double held = std::min(std::max(v, -32768.0), 32767.0);
    const double defined = v == v ? held : 0.0;
    return static_cast<std::int16_t>(static_cast<int>(defined));
}

// out[j] = trunc16(c3 b3[j] + c2 b2[j] + c1 b1[j] + c0 b0[j]) for j = begin
// ... end - 1, each sum formed in 64-bit precision in that order (no fused
// product and sum: the values are those of the scalar loop to the bit).
void weightedPointSums(const double (&c)[4], const double* b0, const double* b1, const double* b2, const double* b3,
                       std::size_t begin, std::size_t end, std::int16_t* out);

}  // namespace zorvek::kernels
