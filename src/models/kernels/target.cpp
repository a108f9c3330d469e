// The one processor-feature query (see target.hpp).
#include "models/kernels/target.hpp"

namespace zorvek::kernels {

bool processorHas(Feature feature) {
#if ZORVEK_X86_LANES
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool fma = __builtin_cpu_supports("fma");
    static const bool avx512f = __builtin_cpu_supports("avx512f");
    switch (feature) {
        case Feature::Avx2:
            return avx2;
        case Feature::Fma:
            return fma;
        case Feature::Avx512f:
            return avx512f;
    }
#endif
    (void)feature;
    return false;
}

}  // namespace zorvek::kernels
