#include "models/kernels/point_sums.hpp"

#include "models/kernels/target.hpp"

namespace zorvek::kernels {

// The points are independent of each other, so the loop runs in vector lanes
// (AVX2 where the processor has it, chosen at load time).
ZORVEK_CLONES
void weightedPointSums(const double (&c)[4], const double* b0, const double* b1, const double* b2, const double* b3,
                       std::size_t begin, std::size_t end, std::int16_t* out) {
    const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    for (std::size_t j = begin; j < end; ++j) out[j] = trunc16(c3 * b3[j] + c2 * b2[j] + c1 * b1[j] + c0 * b0[j]);
}

}  // namespace zorvek::kernels
