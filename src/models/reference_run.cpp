// The direct pair loops of the output concentration and the plain scan of the
// alignment: every weight recomputed for every pair of input and output
// steps, every output point searched from the start of the grid. They are
// the baseline of the benchmarks and the oracle of the equivalence tests of
// the fast path in output_concentration.cpp and time_axis.cpp.
//
// Index convention: cOut(m) is the concentration at the step in which input
// step m is the most recent contribution, with a transit time between t_p and
// t_p + dt (exponential-piston, dispersion, linear-piston) or exactly T
// (piston flow). The time that belongs to each index is set by the time axes.
#include "models/reference_run.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "models/model_convolutions.hpp"
#include "models/model_table.hpp"
#include "models/output_axis.hpp"
#include "models/quadrature.hpp"
#include "models/tracer_weights.hpp"
#include "models/weights.hpp"

namespace zorvek {

// Piston flow: every input step arrives after exactly T, decayed by exp(-lambda T).
void pistonFlowSteps(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                     int n, Array1<double>& cOut) {
    const double dt = header.timeStep;
    const Array1<double>& cin = input.inputConcentration;

    // The factor does not depend on the step.
    const double e = pistonFlowDecay(p);
    const bool helium = isHelium(header.tracerCode);
    const bool ratio = isHeliumRatio(header.tracerCode);

    for (int j = 2; j <= n; ++j) {
        runs.modelTime(j) = runs.modelTime(j - 1) + dt;
        const int m = j - 1;
        cOut(m) = pistonFlowValue(helium, ratio, cin(m), e);
    }
}

namespace {

// Exponential-piston and dispersion models: for every output step j the
// contributions of all earlier input steps, each weighted by the model's
// weight of the range of transit times in which it arrives (by quadrature of
// the dispersion integrands, or the closed exponential-piston forms).
template <bool dispersion>
void convolutionLoop(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                     int n, Array1<double>& cOut) {
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = p.pistonDelay;
    const bool helium = isHelium(header.tracerCode);
    const bool ratio = isHeliumRatio(header.tracerCode);
    const Array1<double>& cin = input.inputConcentration;

    const auto decayed = [&p](double tau) { return dispersionWeight(p, tau); };
    const auto heliumWeight = [&p](double tau) { return dispersionHeliumWeight(p, tau); };

    for (int j = 2; j <= n; ++j) {
        // Time of the step, accumulated.
        runs.modelTime(j) = runs.modelTime(j - 1) + dt;
        cOut(j) = 0;
        double s = 0;  // tracer sum, or the tritium sum of the ratio
        double h = 0;  // helium sum of the ratio

        // Input step i arrives with transit times [a, b] after the delay;
        // for i = j - 1 that is [0, dt].
        const double s0 = gridStart(runs.modelTime(j), t0, tp);
        for (int i = 1; i <= j - 1; ++i) {
            const double a = s0 - i * dt;
            const double b = s0 - (i - 1) * dt;
            if constexpr (dispersion) {
                // Weights of the interval by quadrature of the integrands.
                const double i1 = helium ? gaussLegendre10(a, b, heliumWeight) : gaussLegendre10(a, b, decayed);
                s = s + cin(i) * i1;
                if (ratio) {
                    const double i2 = gaussLegendre10(a, b, heliumWeight);
                    h = h + cin(i) * i2;
                }
            } else {
                // Closed-form exponential-piston weights.
                const EpmWeights weights = epmIntervalWeights(p, a, b);
                if (helium) {
                    s = s + heliumTerm(cin(i), weights.u - weights.w);
                } else {
                    s = s + cin(i) * weights.w;
                }
                if (ratio) h = h + heliumTerm(cin(i), weights.u - weights.w);
            }
        }
        cOut(j - 1) = ratio ? heliumTritiumRatio(h, s) : s;
    }
}

}  // namespace

void exponentialPistonPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p,
                            RunSet& runs, int n, Array1<double>& cOut) {
    convolutionLoop<false>(header, input, p, runs, n, cOut);
}

void dispersionPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                     int n, Array1<double>& cOut) {
    convolutionLoop<true>(header, input, p, runs, n, cOut);
}

// Linear-piston model: M equal step weights ETA dt / (2T) after the delay.
void linearPistonPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                       int n, Array1<double>& cOut) {
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = p.pistonDelay;
    const bool helium = isHelium(header.tracerCode);
    const bool ratio = isHeliumRatio(header.tracerCode);
    const Array1<double>& cin = input.inputConcentration;

    const int steps = linearStepCount(p, dt);
    // Undecayed weight of one step, the same for all steps.
    const double u = linearStepUndecayed(p, dt);

    for (int j = 1; j <= n; ++j) {
        double s = 0;
        double h = 0;
        // Time of the step, computed directly.
        runs.modelTime(j) = directGridTime(j, dt, t0, tp);

        // Steps before the first input step do not exist.
        const int last = std::min(steps, j);
        for (int i = 1; i <= last; ++i) {
            const int k = j - i + 1;
            const double w = linearStepWeight(p, u, i, dt);
            if (helium) {
                s = s + heliumTerm(cin(k), u - w);
            } else {
                s = s + cin(k) * w;
            }
            if (ratio) h = h + heliumTerm(cin(k), u - w);
        }
        cOut(j) = ratio ? heliumTritiumRatio(h, s) : s;
    }
}

Array1<double>& startRun(ModelParameters& params, RunSet& runs, int r, int n) {
    // Room for the run's time grid and series; the column is cleared so that
    // nothing of an earlier run remains in it.
    runs.modelTime.ensure(std::max(n, 1));
    runs.cOut.ensure(r);
    Array1<double>& cOut = runs.cOut(r);
    cOut.ensure(std::max(n, 1));
    std::fill(cOut.raw().begin(), cOut.raw().end(), 0.0);

    // Values of the run: T, then the delay and the exponential-piston rates.
    params.meanTransitTime = runs.tValues(r);
    deriveRunValues(params);
    return cOut;
}

void computeRunReference(const InputHeader& header, const InputFunction& input, ModelParameters& params, RunSet& runs,
                         int r) {
    const int n = input.stepCount;

    Array1<double>& cOut = startRun(params, runs, r, n);

    // Start of the time grid: after the delay, for piston flow after T.
    const ModelEntry& model = modelEntry(params.model);
    runs.modelTime(1) = header.inputStartTime + model.delay(params);
    cOut(1) = 0;

    model.directLoop(header, input, params, runs, n, cOut);
}

void alignToOutputTimeReference(const Array1<double>& mid, const Array1<double>& outputTime, Array1<double>& c, int n) {
    // The aligned values are gathered apart and replace the series at the end.
    std::vector<double> work(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);

    for (int k = 1; k <= n; ++k) {
        const double x = outputTime(k);
        // Scan the model grid from its start; a time before the first
        // delayed arrival finds nothing and keeps 0.
        for (int j = 1; j <= n; ++j) {
            if (mid(j) == x) {
                work[static_cast<std::size_t>(k - 1)] = c(j);
                break;
            }
            if (j < n && mid(j) < x && x < mid(j + 1)) {
                // Linear interpolation between the neighbouring grid times.
                work[static_cast<std::size_t>(k - 1)] = linearBetween(x, mid(j), c(j), mid(j + 1), c(j + 1));
                break;
            }
        }
    }

    for (int k = 1; k <= n; ++k) c(k) = work[static_cast<std::size_t>(k - 1)];
}

}  // namespace zorvek
