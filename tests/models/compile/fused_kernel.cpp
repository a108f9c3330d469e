// Compiled by ctest, not linked, with the flags cmake/kernels.cmake gives the
// kernels: a fused multiply-add builds in a calibration lane kernel
// (ZORVEK_FUSED_ALLOWED=1) and must not build in a classic bit-exact one
// (ZORVEK_FUSED_ALLOWED=0), where the FMA target is not defined.
#include "models/kernels/target.hpp"

ZORVEK_AVX2_FMA __m256d fused(__m256d x, __m256d y, __m256d z) { return _mm256_fmadd_pd(x, y, z); }
