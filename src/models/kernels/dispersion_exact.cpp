// The dispersion quadrature in lanes with the library exponential: the
// classic run's weights, to the last bit (see dispersion_nodes.hpp).
#include "models/kernels/dispersion_kernels.hpp"
#include "models/kernels/dispersion_nodes.hpp"

namespace zorvek::kernels {

bool dispersionLanesAvailable() {
#if ZORVEK_X86_LANES
    return processorHas(Feature::Avx2);
#else
    return false;
#endif
}

#if ZORVEK_X86_LANES
namespace {

template <bool withDecayed, bool withHelium>
void libraryLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                  bool slopes) {
    if (slopes) {
        laneLagWeights<true, withDecayed, withHelium, true>(p, dt, first, last, out, nullptr);
    } else {
        laneLagWeights<true, withDecayed, withHelium, false>(p, dt, first, last, out, nullptr);
    }
}

}  // namespace
#endif

void dispersionLibraryLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                            bool decayed, bool helium, bool slopes) {
#if ZORVEK_X86_LANES
    if (decayed && helium) {
        libraryLanes<true, true>(p, dt, first, last, out, slopes);
    } else if (decayed) {
        libraryLanes<true, false>(p, dt, first, last, out, slopes);
    } else if (helium) {
        libraryLanes<false, true>(p, dt, first, last, out, slopes);
    }
#else
    (void)p, (void)dt, (void)first, (void)last, (void)out, (void)decayed, (void)helium, (void)slopes;
#endif
}

}  // namespace zorvek::kernels
