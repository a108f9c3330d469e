// The common output time axis and the alignment of delayed series.
//
// A run is computed on the model's own grid, which starts later by the
// model's delay (t_p, or T for piston flow). Every run is reported on one
// axis, outputTime: the middle of each input step.
#include "models/time_axis.hpp"

#include <vector>

#include "models/model_table.hpp"
#include "models/output_axis.hpp"
#include "models/reference_run.hpp"

namespace zorvek {

void computeTimeAxes(const InputHeader& header, const ModelParameters& params, RunSet& runs, int n) {
    runs.midTime.ensure(n);
    runs.outputTime.ensure(n);
    const bool stable = isStableIsotope(header.tracerCode);
    const double delay = modelEntry(params.model).delay(params);
    const double shift = midShift(stable, header.timeStep);
    for (int j = 1; j <= n; ++j) {
        // Time of the computed value: the middle of the model step, or for the
        // monthly stable isotopes the step itself, counted from the end of
        // the eight-year lead-in.
        runs.midTime(j) = runs.modelTime(j) + shift;
        // The same time with the model's delay taken off.
        runs.outputTime(j) = runs.midTime(j) - delay;
    }
}

bool needsAlignment(const ModelParameters& params) { return params.eta > 1 || params.model == Model::PistonFlow; }

namespace {

// Whether values(1..n) never decrease (and hold no NaN, which compares false).
bool nonDecreasing(const Array1<double>& values, int n) {
    for (int j = 1; j < n; ++j)
        if (!(values(j) <= values(j + 1))) return false;
    return true;
}

}  // namespace

void alignToOutputTime(const Array1<double>& mid, const Array1<double>& x, Array1<double>& c, int n, Evaluation how) {
    // Both axes grow with the index (a positive step added again and again);
    // an axis that does not is searched from its start for every point.
    if (how == Evaluation::Reference || !nonDecreasing(mid, n) || !nonDecreasing(x, n)) {
        alignToOutputTimeReference(mid, x, c, n);
        return;
    }

    // For a time x, the first grid index j that qualifies is found from the
    // number L of grid times below x: when midTime(L + 1) = x the equality at
    // L + 1 is the first (below it every time is less than x, so neither
    // case applies); when midTime(L + 1) > x and L >= 1 the interpolation at
    // j = L is the first (earlier j have midTime(j + 1) <= midTime(L) < x);
    // otherwise (L = 0 and midTime(1) > x, or L = N) nothing qualifies and
    // the point keeps 0. Repeated grid times change nothing of this: L counts
    // them all, the equality takes the first of the equal times and the
    // interpolation the last of the lower ones, as the scan from the start
    // does. Since the output times do not decrease, L does not either, and
    // its count resumes where the previous output point left it.
    std::vector<double> work(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);
    int below = 0;  // L: midTime(1..below) < x
    for (int k = 1; k <= n; ++k) {
        const double xk = x(k);
        while (below < n && mid(below + 1) < xk) ++below;
        alignAt(
            xk, below, n, [&mid](int j) { return mid(j); }, [&c](int j) { return c(j); },
            work[static_cast<std::size_t>(k - 1)]);
    }

    for (int k = 1; k <= n; ++k) c(k) = work[static_cast<std::size_t>(k - 1)];
}

}  // namespace zorvek
