// exp(-x) for 0 <= x <= 500 in the four 64-bit lanes of an AVX2 register.
//
// Method (Cody and Waite's reduction with the rational form of Moshier's
// Cephes library, "Methods and Programs for Mathematical Functions", 1989,
// ch. 4): with y = -x, k = floor(y / ln 2 + 1/2) and r = y - k ln 2 (ln 2 in
// two parts, the first with few enough bits that k times it is exact),
// exp(r) = 1 + 2 r P(r^2) / (Q(r^2) - r P(r^2)) on |r| <= ln 2 / 2, and
// exp(y) = 2^k exp(r). On the range of the bounded exponents the result and
// 2^k are normal numbers, so the scaling is exact; the result is within two
// units in the last place of the correctly rounded exp(-x) (tested against
// std::exp over the whole range). No fused multiply-add is used: the same
// input gives the same bits on every AVX2 processor. expNegativeFused is the
// same method with fused multiply-adds, for processors that have them.
//
// The functions carry the AVX2 target themselves: call them only where the
// processor has it (processorHas(Feature::Avx2)), and expNegativeFused only
// where it also has FMA, in the lane kernels that may fuse (target.hpp).
// A header of the kernels' own files.
#pragma once

#include "models/kernels/target.hpp"

#if !defined(ZORVEK_KERNELS_BUILD)
#error "a header of the kernels' own files"
#endif

#if ZORVEK_X86_LANES

namespace zorvek::kernels::lanes {

// exp(-x) lane by lane, x in [0, 500].
ZORVEK_AVX2 inline __m256d expNegative(__m256d x) {
    const __m256d y = _mm256_sub_pd(_mm256_setzero_pd(), x);
    // 1. k = nearest integer to y / ln 2, r = y - k ln 2.
    const __m256d k =
        _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(y, _mm256_set1_pd(1.4426950408889634)), _mm256_set1_pd(0.5)));
    __m256d r = _mm256_sub_pd(y, _mm256_mul_pd(k, _mm256_set1_pd(6.93145751953125e-1)));
    r = _mm256_sub_pd(r, _mm256_mul_pd(k, _mm256_set1_pd(1.42860682030941723212e-6)));
    // 2. The rational form on the reduced range.
    const __m256d rr = _mm256_mul_pd(r, r);
    __m256d p = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1.26177193074810590878e-4), rr),
                              _mm256_set1_pd(3.02994407707441961300e-2));
    p = _mm256_add_pd(_mm256_mul_pd(p, rr), _mm256_set1_pd(9.99999999999999999910e-1));
    p = _mm256_mul_pd(p, r);
    __m256d q = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(3.00198505138664455042e-6), rr),
                              _mm256_set1_pd(2.52448340349684104192e-3));
    q = _mm256_add_pd(_mm256_mul_pd(q, rr), _mm256_set1_pd(2.27265548208155028766e-1));
    q = _mm256_add_pd(_mm256_mul_pd(q, rr), _mm256_set1_pd(2.00000000000000000009e0));
    const __m256d ratio = _mm256_div_pd(p, _mm256_sub_pd(q, p));
    const __m256d e = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_add_pd(ratio, ratio));
    // 3. Times 2^k, built in the exponent field (k >= -722 here).
    const __m256i k64 = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(k));
    const __m256i bits = _mm256_slli_epi64(_mm256_add_epi64(k64, _mm256_set1_epi64x(1023)), 52);
    return _mm256_mul_pd(e, _mm256_castsi256_pd(bits));
}

#if ZORVEK_FUSED_ALLOWED
// exp(-x) lane by lane, x in [0, 500], with fused multiply-adds where the
// processor has them (__builtin_cpu_supports("fma")): the method of
// expNegative, each product and the sum it feeds rounded once. The reduced
// argument is then that much nearer y - k ln 2 and the polynomials no less
// accurate; 2^k is the exponent field of k + 2^52 + 2^51 + 1023 (k is an
// integer, so the sum is exact and its low bits are those of k + 1023). The
// result is also within two units in the last place of the correctly
// rounded exp(-x), though not always bit for bit that of expNegative.
ZORVEK_AVX2_FMA inline __m256d expNegativeFused(__m256d x) {
    // 1. k = nearest integer to y / ln 2 (y = -x), r = y - k ln 2.
    const __m256d k = _mm256_floor_pd(_mm256_fnmadd_pd(x, _mm256_set1_pd(1.4426950408889634), _mm256_set1_pd(0.5)));
    __m256d r = _mm256_fnmsub_pd(k, _mm256_set1_pd(6.93145751953125e-1), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.42860682030941723212e-6), r);
    // 2. The rational form on the reduced range.
    const __m256d rr = _mm256_mul_pd(r, r);
    __m256d p =
        _mm256_fmadd_pd(_mm256_set1_pd(1.26177193074810590878e-4), rr, _mm256_set1_pd(3.02994407707441961300e-2));
    p = _mm256_fmadd_pd(p, rr, _mm256_set1_pd(9.99999999999999999910e-1));
    p = _mm256_mul_pd(p, r);
    __m256d q =
        _mm256_fmadd_pd(_mm256_set1_pd(3.00198505138664455042e-6), rr, _mm256_set1_pd(2.52448340349684104192e-3));
    q = _mm256_fmadd_pd(q, rr, _mm256_set1_pd(2.27265548208155028766e-1));
    q = _mm256_fmadd_pd(q, rr, _mm256_set1_pd(2.00000000000000000009e0));
    const __m256d ratio = _mm256_div_pd(p, _mm256_sub_pd(q, p));
    const __m256d e = _mm256_fmadd_pd(ratio, _mm256_set1_pd(2.0), _mm256_set1_pd(1.0));
    // 3. Times 2^k (k >= -722 here).
    const __m256d biased = _mm256_add_pd(k, _mm256_set1_pd(6755399441055744.0 + 1023));
    return _mm256_mul_pd(e, _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52)));
}
#endif

// exp(-x[i]) into y[i] for i < count, a whole register at a time (the last
// one padded with zeros): each value is that of laneExp (expNegative, or
// expNegativeFused where the processor has FMA) on its lane.
template <__m256d (*laneExp)(__m256d)>
ZORVEK_AVX2 void expNegative(const double* x, double* y, int count) {
    for (int i = 0; i < count; i += 4) {
        alignas(32) double in[4] = {0, 0, 0, 0}, out[4];
        for (int l = 0; l < 4 && i + l < count; ++l) in[l] = x[i + l];
        _mm256_store_pd(out, laneExp(_mm256_load_pd(in)));
        for (int l = 0; l < 4 && i + l < count; ++l) y[i + l] = out[l];
    }
}

}  // namespace zorvek::kernels::lanes

#endif
