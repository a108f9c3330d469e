// The common output time axis and the alignment of delayed series.
//
// A run is computed on the model's own grid, which starts later by the
// model's delay (t_p, or T for piston flow). Every run is reported on one
// axis, outputTime: the middle of each input step.
#include "models/time_axis.hpp"

#include <vector>

namespace zorvek {

void computeTimeAxes(const InputHeader& header, const ModelParameters& params, RunSet& runs, int n) {
    runs.midTime.ensure(n);
    runs.outputTime.ensure(n);
    const bool stable = isStableIsotope(header.tracerCode);
    const bool pistonFlow = params.model == ModelKind::PistonFlow;
    for (int j = 1; j <= n; ++j) {
        // Time of the computed value: the middle of the model step, or for the
        // monthly stable isotopes the step itself, counted from the end of
        // the eight-year lead-in.
        if (stable) {
            runs.midTime(j) = runs.modelTime(j) - leadInSteps;
        } else {
            runs.midTime(j) = runs.modelTime(j) + header.timeStep / 2;
        }
        // The same time with the model's delay taken off.
        if (pistonFlow) {
            runs.outputTime(j) = runs.midTime(j) - params.meanTransitTime;
        } else {
            runs.outputTime(j) = runs.midTime(j) - params.pistonDelay;
        }
    }
}

bool needsAlignment(const ModelParameters& params) {
    return params.eta > 1 || params.model == ModelKind::PistonFlow;
}

void alignToOutputTime(RunSet& runs, int n, int r) {
    Array1<double>& c = runs.cOut(r);
    const Array1<double>& mid = runs.midTime;

    // The aligned values are gathered apart and replace the series at the end.
    std::vector<double> work(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);

    for (int k = 1; k <= n; ++k) {
        const double x = runs.outputTime(k);
        // Scan the model grid from its start; a time before the first
        // delayed arrival finds nothing and keeps 0.
        for (int j = 1; j <= n; ++j) {
            if (mid(j) == x) {
                work[static_cast<std::size_t>(k - 1)] = c(j);
                break;
            }
            if (j < n && mid(j) < x && x < mid(j + 1)) {
                // Linear interpolation between the neighbouring grid times.
                work[static_cast<std::size_t>(k - 1)] =
                    c(j) + (c(j + 1) - c(j)) * (x - mid(j)) / (mid(j + 1) - mid(j));
                break;
            }
        }
    }

    for (int k = 1; k <= n; ++k) c(k) = work[static_cast<std::size_t>(k - 1)];
}

}  // namespace zorvek
