// The lag sums of the classic run's fast path (see the header): built
// without fused operations, every product rounded before it is added.
#include "models/kernels/classic_lag_sums.hpp"

#include <algorithm>

#include "models/kernels/target.hpp"

namespace zorvek::kernels {

namespace {

// The output steps i + 1 ... i + 7, reached by only some of the eight input
// steps from i on.
inline void addBlockHead(const double* c, const double* w, int i, int n, double* s) {
    for (int j = i + 1; j <= std::min(i + lagBlock - 1, n); ++j)
        for (int m = i; m < j; ++m) s[j] = s[j] + c[m - 1] * w[j - m];
}

// Output steps from..n of the eight input steps i ... i + 7, one at a time.
inline void addBlockTail(const double* c, const double* w, int i, int from, int n, double* s) {
    for (int j = from; j <= n; ++j) {
        double t = s[j];
        for (int q = 0; q < lagBlock; ++q) t = t + c[i + q - 1] * w[j - i - q];
        s[j] = t;
    }
}

// The blocks of eight input steps that start at i = first, first + 8, ...
// below last.
void addLagBlocksPortable(const double* c, const double* w, int first, int last, int n, double* s) {
    for (int i = first; i < last; i += lagBlock) {
        addBlockHead(c, w, i, n, s);
        addBlockTail(c, w, i, i + lagBlock, n, s);
    }
}

#if ZORVEK_X86_LANES
// The same sums with four output steps in the 256-bit lanes of AVX2; the
// multiplications and additions are the scalar ones, lane by lane.
ZORVEK_AVX2 void addLagBlocksAvx2(const double* c, const double* w, int first, int last, int n, double* s) {
    for (int i = first; i < last; i += lagBlock) {
        addBlockHead(c, w, i, n, s);
        __m256d inputs[lagBlock];
        for (int q = 0; q < lagBlock; ++q) inputs[q] = _mm256_set1_pd(c[i + q - 1]);
        int j = i + lagBlock;
        for (; j + 3 <= n; j += 4) {
            __m256d t = _mm256_loadu_pd(s + j);
            for (int q = 0; q < lagBlock; ++q)
                t = _mm256_add_pd(t, _mm256_mul_pd(inputs[q], _mm256_loadu_pd(w + (j - i - q))));
            _mm256_storeu_pd(s + j, t);
        }
        addBlockTail(c, w, i, j, n, s);
    }
}
#endif

}  // namespace

void addLagBlocks(const double* c, const double* w, int first, int last, int n, double* s) {
#if ZORVEK_X86_LANES
    if (processorHas(Feature::Avx2)) {
        addLagBlocksAvx2(c, w, first, last, n, s);
        return;
    }
#endif
    addLagBlocksPortable(c, w, first, last, n, s);
}

void addSingleSteps(const double* c, const double* w, int i, int n, double* s) {
    for (; i <= n - 1; ++i) {
        const double ci = c[i - 1];
        for (int j = i + 1; j <= n; ++j) s[j] = s[j] + ci * w[j - i];
    }
}

}  // namespace zorvek::kernels
