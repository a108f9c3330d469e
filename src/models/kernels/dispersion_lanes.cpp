// The dispersion quadrature in lanes with the lanes' own exponential, fused
// where the processor has FMA: the calibration's weights (see
// dispersion_nodes.hpp).
#include "models/kernels/dispersion_kernels.hpp"
#include "models/kernels/dispersion_nodes.hpp"

namespace zorvek::kernels {

#if ZORVEK_X86_LANES
namespace {

// The parts of the nodes of lags first ... last, a whole block of four lags
// at a time, each block's ten nodes in turn.
ZORVEK_AVX2 void formParts(double dt, double lambda, int first, int last, double* to) {
    const __m256d step = _mm256_set1_pd(dt);
    const __m256d decayConstant = _mm256_set1_pd(lambda);
    for (int k = first; k <= last; k += 4) {
        const LagNodes nodes = lagNodes(k, step);
        for (int i = 0; i < 10; ++i, to += partsPerNode) storeParts(nodeParts(nodes.tau[i], decayConstant), to);
    }
}

static_assert(partsPerBlock == dispersionPartsPerBlock);

// The lanes' own exponential with fused multiply-adds: the same steps, the
// instances of the FMA helpers inlined here (flatten), where the target has them.
template <bool withDecayed, bool withHelium, bool withSlopes>
ZORVEK_AVX2_FMA __attribute__((flatten)) void fusedLaneLagWeights(const ModelParameters& p, double dt, int first,
                                                                  int last, const DispersionLagArrays& out,
                                                                  const double* parts) {
    laneLagWeights<false, withDecayed, withHelium, withSlopes, true>(p, dt, first, last, out, parts);
}

template <bool withDecayed, bool withHelium>
void ownExpLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out, bool slopes,
                 bool fused, const double* parts) {
    if (fused) {
        if (slopes) {
            fusedLaneLagWeights<withDecayed, withHelium, true>(p, dt, first, last, out, parts);
        } else {
            fusedLaneLagWeights<withDecayed, withHelium, false>(p, dt, first, last, out, parts);
        }
    } else if (slopes) {
        laneLagWeights<false, withDecayed, withHelium, true>(p, dt, first, last, out, parts);
    } else {
        laneLagWeights<false, withDecayed, withHelium, false>(p, dt, first, last, out, parts);
    }
}

}  // namespace
#endif

void dispersionOwnExpLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                           bool decayed, bool helium, bool slopes, bool fused, const double* parts) {
#if ZORVEK_X86_LANES
    if (decayed && helium) {
        ownExpLanes<true, true>(p, dt, first, last, out, slopes, fused, parts);
    } else if (decayed) {
        ownExpLanes<true, false>(p, dt, first, last, out, slopes, fused, parts);
    } else if (helium) {
        ownExpLanes<false, true>(p, dt, first, last, out, slopes, fused, parts);
    }
#else
    (void)p, (void)dt, (void)first, (void)last, (void)out, (void)decayed, (void)helium, (void)slopes, (void)fused,
        (void)parts;
#endif
}

void formDispersionParts(double dt, double lambda, int first, int last, double* to) {
#if ZORVEK_X86_LANES
    formParts(dt, lambda, first, last, to);
#else
    (void)dt, (void)lambda, (void)first, (void)last, (void)to;
#endif
}

void laneExpNegative(const double* x, double* y, int count, bool fused) {
#if ZORVEK_X86_LANES
    if (fused) {
        lanes::expNegative<lanes::expNegativeFused>(x, y, count);
    } else {
        lanes::expNegative<lanes::expNegative>(x, y, count);
    }
#else
    (void)x, (void)y, (void)count, (void)fused;
#endif
}

}  // namespace zorvek::kernels
