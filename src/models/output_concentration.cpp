// Output concentration of one run: the input function convolved with the
// model's transit-time weights, with radioactive decay on the way.
//
// Index convention: cOut(m) is the concentration at the step in which input
// step m is the most recent contribution, with a transit time between t_p and
// t_p + dt (exponential-piston, dispersion, linear-piston) or exactly T
// (piston flow). The time that belongs to each index is set by the time axes.
//
// Cost. Input step i reaches output step j with the transit times
// [a, b] = [s0 - i dt, s0 - (i - 1) dt] after the delay, s0 = modelTime(j) -
// t0 - t_p. Were the grid exact, s0 would be (j - 1) dt and the interval
// [(k - 1) dt, k dt] would depend on the lag k = j - i alone. So the weights
// are formed once per lag (N - 1 intervals instead of N^2/2) and each output
// step is the sum of the input times the weights of its lags, added in the
// order of the input steps, as the direct loop adds them.
//
// The accumulated grid is not exact: modelTime(j) is formed by repeated
// addition, and when dt has no short binary form each addition rounds, by the
// same amount while the time stays within one binary order of magnitude. The
// drift d_j = s0 - (j - 1) dt shifts every interval of output step j by d_j
// (up to a few 1e-10 time units after 1500 steps). Its effect is taken in to
// first order: the weights of an interval shifted by d are w(k) + d w'(k), so
// the output step receives d_j times the sum of the input times the slopes
// w'(k) of its lags. What is left is of the order d^2 w'' and of the rounding
// of the single pair's interval ends, some 1e-13 time units: the values agree
// with the direct loop's to about 1e-12 of their size, far below the digits
// that the tables show. On grids where dt and the times have short binary
// forms (whole or half years) the drift is 0 and the intervals are those of
// the direct loop exactly, so the values agree to the last bit (but for the
// exponential-piston helium weights, divided by 4.01 once per lag).
//
// A few weights are so sensitive to the last bits of their interval that no
// weight formed on another interval can stand in for them (see
// epmLagFormedByPair); their lags are formed pair by pair as in the direct loop.
//
// Exponential-piston: the lag weights are geometric, so the sums of all output
// steps follow one recursion (models/geometric_lags.hpp), O(N) for the run;
// only the tritium and stable-tracer runs on exact grids keep the lag sums
// above, which give the direct loop's values to the last bit.
//
// Linear-piston: the step weights depend on the step after the delay only;
// they are formed once and the sums are those of the direct loop, to the bit.
// Piston flow is linear in N already.
#include "models/output_concentration.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/dispersion_lags.hpp"
#include "models/geometric_lags.hpp"
#include "models/kernels/classic_lag_sums.hpp"
#include "models/model_convolutions.hpp"
#include "models/model_table.hpp"
#include "models/output_axis.hpp"
#include "models/reference_run.hpp"
#include "models/tracer_weights.hpp"
#include "models/weights.hpp"

namespace zorvek {

namespace {

// The weights a run sums, by model and tracer.
struct RunWeights {
    const bool dispersion;  // dispersion model: weights by quadrature
    const bool helium;      // the tracer is helium: its weight is the decayed tritium
    const bool ratio;       // helium/tritium ratio: a second (helium) sum

    // The contribution of input c with the weights of a pair, as the direct
    // loop adds it: the exponential-piston helium weight U - W times the
    // input, divided by 4.01.
    double firstTerm(double c, double w) const { return !dispersion && helium ? heliumTerm(c, w) : c * w; }
    double secondTerm(double c, double w) const { return !dispersion ? heliumTerm(c, w) : c * w; }

    // A lag's weight as it enters the sums: the exponential-piston helium
    // weights divided by 4.01 once for the lag rather than once per product,
    // which keeps the division out of the sums at the cost of one rounding.
    double firstScaled(double w) const { return !dispersion && helium ? heliumScaled(w) : w; }
    double secondScaled(double w) const { return !dispersion ? heliumScaled(w) : w; }

    // Whether the weights of an interval (first, second) must be formed pair
    // by pair (see epmLagFormedByPair). The quadrature of the dispersion
    // integrands adds positive values and needs none.
    bool formedByPair(double decayedSize, double undecayedSize, bool decayedTail, bool undecayedTail, double first,
                      double second) const {
        if (dispersion) return false;
        return epmLagFormedByPair(helium, ratio, decayedSize, undecayedSize, decayedTail, undecayedTail, first, second);
    }
};

// What one weight formed pair by pair costs, in products of a lag sum (an
// exponential and its share of the sums), for the progress of a run.
constexpr double pairWeight = 50;

void addLaggedInput(const Array1<double>& cin, const std::vector<double>& kernel, int n, std::vector<double>& sum,
                    RunProgress* progress) {
    // Input step i lies at c[i - 1].
    const double* c = cin.data();
    const double* w = kernel.data();
    double* s = sum.data();
    // Whole blocks of eight input steps, 64 blocks at a time between two
    // reports of the progress.
    constexpr int lagBlock = kernels::lagBlock;
    constexpr int blocksPerReport = 64;
    const int blocksEnd = 1 + (n - 1) / lagBlock * lagBlock;  // first input step after the whole blocks
    for (int first = 1; first < blocksEnd; first += blocksPerReport * lagBlock) {
        const int last = std::min(blocksEnd, first + blocksPerReport * lagBlock);
        kernels::addLagBlocks(c, w, first, last, n, s);
        // Input steps first ... last - 1 reach n - i output steps each.
        if (progress != nullptr) progress->advance((last - first) * (n - 0.5 * (first + last - 1)));
    }
    kernels::addSingleSteps(c, w, blocksEnd, n, s);
    if (progress != nullptr) progress->advance(0.5 * (n - blocksEnd) * (n - blocksEnd + 1.0));
}

// The accumulated time grid of a run from modelTime(1) on, and for each
// output step j its start s0 = modelTime(j) - t0 - t_p and the drift
// d_j = s0 - (j - 1) dt (index j, 0 for j = 0 and 1). Returns whether any
// step drifts.
bool accumulateGrid(const InputHeader& header, const ModelParameters& p, RunSet& runs, int n,
                    std::vector<double>& start, std::vector<double>& drift) {
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = p.pistonDelay;
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    start.assign(size, 0.0);
    drift.assign(size, 0.0);
    bool drifts = false;
    for (int j = 2; j <= n; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        runs.modelTime(j) = runs.modelTime(j - 1) + dt;
        start[jj] = gridStart(runs.modelTime(j), t0, tp);
        drift[jj] = gridDrift(start[jj], j, dt);
        drifts = drifts || drift[jj] != 0;
    }
    return drifts;
}

// The exponential-piston lags set aside, added to the sums of output step j
// pair by pair with the interval of the direct loop: [s0 - i dt, s0 - (i - 1) dt]
// for input step i = j - k, lags k in increasing order. The interval of lag k
// starts where that of lag k - 1 ends, so consecutive lags share the
// exponentials of that end. Returns the number of pairs formed.
int addPairLags(const ModelParameters& p, const RunWeights& sums, const Array1<double>& cin,
                const std::vector<int>& pairLags, int j, double s0, double dt, double& tracer, double& heliumSum) {
    const bool withUndecayed = sums.helium || sums.ratio;
    int previousLag = -1;
    EpmEnd previousUpper;
    int pairs = 0;
    for (int k : pairLags) {
        const int i = j - k;
        if (i < 1) break;
        ++pairs;
        const EpmEnd lower = k == previousLag + 1 ? previousUpper : epmEnd(p, s0 - i * dt, withUndecayed);
        const EpmEnd upper = epmEnd(p, s0 - (i - 1) * dt, withUndecayed);
        const EpmWeights w = epmWeightsBetween(p, lower, upper);
        const double w1 = sums.helium ? w.u - w.w : w.w;
        tracer = tracer + sums.firstTerm(cin(i), w1);
        if (sums.ratio) heliumSum = heliumSum + sums.secondTerm(cin(i), w.u - w.w);
        previousLag = k;
        previousUpper = upper;
    }
    return pairs;
}

// Dispersion weights of every lag by one pass of the quadrature over both
// integrands and, on a drifting grid, their derivatives: the slope of a
// lag's weight with respect to a shift of its interval is the quadrature of
// the integrand's derivative over the same nodes (models/dispersion_lags).
void dispersionRunWeights(const ModelParameters& p, const RunWeights& sums, int n, double dt, bool drifts,
                          std::vector<double>& first, std::vector<double>& second, std::vector<double>& firstSlope,
                          std::vector<double>& secondSlope) {
    DispersionLagArrays out;
    if (sums.helium) {
        out.helium = first.data();
        if (drifts) out.heliumSlope = firstSlope.data();
    } else {
        out.decayed = first.data();
        if (drifts) out.decayedSlope = firstSlope.data();
        if (sums.ratio) {
            out.helium = second.data();
            if (drifts) out.heliumSlope = secondSlope.data();
        }
    }
    dispersionLagWeights(p, dt, 1, n - 1, out);
}

// Exponential-piston weights of every lag from the exponentials at the grid
// times m dt, which neighbouring lags share: W = (exp(-K a) - exp(-K b)) F and
// U = exp(-ETA a / T) - exp(-ETA b / T), formed as epmIntervalWeights forms
// them. Their slopes with respect to a shift of the interval are closed
// forms: dW = F (K exp(-K b) - K exp(-K a)), a bounded exponent adding 0.
void epmLagWeights(const ModelParameters& p, const RunWeights& sums, int n, double dt, bool drifts,
                   std::vector<double>& first, std::vector<double>& second, std::vector<double>& firstSlope,
                   std::vector<double>& secondSlope, std::vector<int>& pairLags) {
    const double k = p.epmRate;
    const double eta = p.eta;
    const double t = p.meanTransitTime;
    const double f = p.epmFactor;
    const bool withUndecayed = sums.helium || sums.ratio;
    const double undecayedRate = eta / t;

    // Exponentials at the grid times 0, dt, ..., (n - 1) dt.
    const std::size_t ends = static_cast<std::size_t>(std::max(n, 1));
    std::vector<EpmEnd> at(ends);
    for (int m = 0; m < n; ++m) at[static_cast<std::size_t>(m)] = epmEnd(p, m * dt, withUndecayed);

    for (int lag = 1; lag <= n - 1; ++lag) {
        const std::size_t kk = static_cast<std::size_t>(lag);
        const double a = (lag - 1) * dt;
        const double b = lag * dt;
        const double ea = at[kk - 1].decayed, eb = at[kk].decayed;
        const double ya = at[kk - 1].undecayed, yb = at[kk].undecayed;
        const EpmWeights weights = epmWeightsBetween(p, at[kk - 1], at[kk]);
        const double w1 = sums.helium ? weights.u - weights.w : weights.w;
        const double w2 = sums.ratio ? weights.u - weights.w : 0.0;

        const bool decayedOpenA = epmDecayedExponent(p, a) < exponentBound;
        const bool decayedOpenB = epmDecayedExponent(p, b) < exponentBound;
        const bool undecayedOpenA = epmUndecayedExponent(p, a) < exponentBound;
        const bool undecayedOpenB = epmUndecayedExponent(p, b) < exponentBound;
        if (sums.formedByPair((ea + eb) * std::fabs(f), ya + yb, !decayedOpenA && !decayedOpenB,
                              !undecayedOpenA && !undecayedOpenB, w1, w2)) {
            pairLags.push_back(lag);
            continue;
        }
        first[kk] = sums.firstScaled(w1);
        second[kk] = sums.secondScaled(w2);
        if (drifts) {
            const double dw = f * ((decayedOpenB ? k * eb : 0.0) - (decayedOpenA ? k * ea : 0.0));
            const double du = (undecayedOpenB ? undecayedRate * yb : 0.0) - (undecayedOpenA ? undecayedRate * ya : 0.0);
            firstSlope[kk] = sums.firstScaled(sums.helium ? du - dw : dw);
            secondSlope[kk] = sums.secondScaled(sums.ratio ? du - dw : 0.0);
        }
    }
}

// Exponential-piston and dispersion models by lags (see the head of the file);
// dispersion takes the weights by quadrature.
void lagConvolution(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                    int n, Array1<double>& cOut, RunProgress* progress, bool dispersion) {
    const double dt = header.timeStep;
    const RunWeights sums{dispersion, isHelium(header.tracerCode), isHeliumRatio(header.tracerCode)};
    const Array1<double>& cin = input.inputConcentration;
    const std::size_t size = static_cast<std::size_t>(n) + 1;

    // Time grid, accumulated, and the drift of each output step's intervals.
    std::vector<double> start, drift;  // s0 and d of output step j
    const bool drifts = accumulateGrid(header, p, runs, n, start, drift);

    // Weights of every lag k = 1 ... n - 1, interval [(k - 1) dt, k dt]; with a
    // drift also their slopes with respect to a shift of the interval. Lags
    // whose weights are too sensitive to the last bits of the interval are
    // set aside and left 0 here.
    std::vector<double> first(size, 0.0), second(size, 0.0);
    std::vector<double> firstSlope, secondSlope;
    std::vector<int> pairLags;
    // The exponential-piston slopes need no sums of their own where the
    // weights are W (tritium) or W and (U - W)/4.01 (the ratio): with both
    // ends of an interval below the bound of 500, dW = -K W and
    // dU = -(ETA/T) U exactly, so the sums of the slopes are -K and -ETA/T
    // times the sums of W and U. (An interval with an end at the bound has
    // weights below e^-500.) The helium weight U - W alone does not give the
    // sums of U and W apart, and the dispersion slopes are no multiples.
    const bool slopeSums = drifts && (sums.dispersion || sums.helium);
    if (slopeSums) {
        firstSlope.assign(size, 0.0);
        secondSlope.assign(size, 0.0);
    }
    if (sums.dispersion) {
        dispersionRunWeights(p, sums, n, dt, slopeSums, first, second, firstSlope, secondSlope);
    } else {
        epmLagWeights(p, sums, n, dt, slopeSums, first, second, firstSlope, secondSlope, pairLags);
    }

    // The work ahead, for a progress line: the products of each lag sum, and
    // the pairs of the lags set aside, each worth some 50 products.
    if (progress != nullptr) {
        const double products = 0.5 * n * (n - 1.0);
        const int lagSums = (sums.ratio ? 2 : 1) * (slopeSums ? 2 : 1);
        double pairs = 0;
        for (int k : pairLags) pairs += n - k;
        progress->begin(lagSums * products + pairWeight * pairs * (sums.ratio ? 2 : 1));
    }

    // Sums of every output step over its input steps.
    std::vector<double> s(size, 0.0), hs, ds, dh;
    addLaggedInput(cin, first, n, s, progress);
    if (sums.ratio) {
        hs.assign(size, 0.0);
        addLaggedInput(cin, second, n, hs, progress);
    }
    if (slopeSums) {
        ds.assign(size, 0.0);
        addLaggedInput(cin, firstSlope, n, ds, progress);
        if (sums.ratio) {
            dh.assign(size, 0.0);
            addLaggedInput(cin, secondSlope, n, dh, progress);
        }
    }

    // Output step j holds its value at index j - 1; index n keeps its 0.
    for (int j = 2; j <= n; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        double tracer = s[jj];
        double heliumSum = sums.ratio ? hs[jj] : 0.0;
        const double d = drift[jj];
        if (d != 0) {
            // First-order correction for the drift of the intervals.
            double tracerSlope = 0, heliumSlope = 0;
            if (slopeSums) {
                tracerSlope = ds[jj];
                heliumSlope = sums.ratio ? dh[jj] : 0.0;
            } else {
                // s = sum of c W; for the ratio hs = sum of c (U - W)/4.01.
                tracerSlope = -p.epmRate * s[jj];
                if (sums.ratio) {
                    const double undecayed = hs[jj] * heliumConversion + s[jj];  // sum of c U
                    heliumSlope = (p.epmRate * s[jj] - p.eta / p.meanTransitTime * undecayed) / heliumConversion;
                }
            }
            tracer = tracer + d * tracerSlope;
            if (sums.ratio) heliumSum = heliumSum + d * heliumSlope;
        }
        const int pairsOfStep = addPairLags(p, sums, cin, pairLags, j, start[jj], dt, tracer, heliumSum);
        if (progress != nullptr) progress->advance(pairWeight * pairsOfStep * (sums.ratio ? 2 : 1));
        cOut(j - 1) = sums.ratio ? heliumTritiumRatio(heliumSum, tracer) : tracer;
    }
}

// Exponential-piston model by the geometric recursion of its lag sums
// (models/geometric_lags.hpp): O(N) for the whole run. The leading lags whose
// weights are small differences of exponentials are formed pair by pair.
void geometricConvolution(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                          int n, Array1<double>& cOut, RunProgress* progress) {
    const double dt = header.timeStep;
    const RunWeights sums{false, isHelium(header.tracerCode), isHeliumRatio(header.tracerCode)};
    const Array1<double>& cin = input.inputConcentration;

    std::vector<double> start, drift;
    accumulateGrid(header, p, runs, n, start, drift);

    const int pairCount = epmPairPrefix(p, sums.helium, sums.ratio, dt, n - 1);
    std::vector<int> pairLags;
    for (int k = 1; k <= pairCount; ++k) pairLags.push_back(k);
    // The work ahead, for a progress line: a step of the recursion per
    // output step, some 50 for each pair of a lag set aside.
    if (progress != nullptr) {
        double pairs = 0;
        for (int k : pairLags) pairs += n - k;
        progress->begin(n + pairWeight * pairs * (sums.ratio ? 2 : 1));
    }

    EpmLagSums lagSums;
    lagSums.form(p, sums.helium, sums.ratio, dt, pairCount, cin.data(), n);
    if (progress != nullptr) progress->advance(n);

    // Output step j holds its value at index j - 1; index n keeps its 0.
    for (int j = 2; j <= n; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        double tracer = 0, heliumSum = 0;
        lagSums.at(j, drift[jj], tracer, heliumSum);
        const int pairsOfStep = addPairLags(p, sums, cin, pairLags, j, start[jj], dt, tracer, heliumSum);
        if (progress != nullptr) progress->advance(pairWeight * pairsOfStep * (sums.ratio ? 2 : 1));
        cOut(j - 1) = sums.ratio ? heliumTritiumRatio(heliumSum, tracer) : tracer;
    }
}

// Whether an exponential-piston run takes its sums by the geometric
// recursion. On a grid whose accumulated times are exact (no drift) the lag
// sums in the direct loop's order give the direct loop's tritium and stable
// tracer values to the last bit, and those are kept there; the recursion
// agrees with them to a few units in the last place. The helium weights of
// the lag sums are divided by 4.01 once per lag, so they never gave the
// direct loop's bits, and take the recursion on every grid.
bool sumsByRecursion(const InputHeader& header, const ModelParameters& p, int n) {
    if (!epmGeometricApplies(p)) return false;
    if (isHelium(header.tracerCode) || isHeliumRatio(header.tracerCode)) return true;
    // The grid as accumulateGrid forms it.
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = p.pistonDelay;
    double time = t0 + tp;
    for (int j = 2; j <= n; ++j) {
        time = time + dt;
        if (gridDrift(gridStart(time, t0, tp), j, dt) != 0) return true;
    }
    return false;
}

// Start of the time grid: after the delay.
void startGrid(const InputHeader& header, const ModelParameters& p, RunSet& runs, Array1<double>& cOut) {
    runs.modelTime(1) = header.inputStartTime + p.pistonDelay;
    cOut(1) = 0;
}

}  // namespace

bool lagsApply(const InputHeader& header, const InputFunction& input, const ModelParameters& p, int n,
               bool inputFinite) {
    const double values[] = {header.inputStartTime, header.timeStep, p.meanTransitTime,
                             p.pistonDelay,         p.decayConstant, p.epmRate,
                             p.epmFactor,           p.eta,           p.pd};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    if (!(header.timeStep > 0) || !(p.meanTransitTime > 0)) return false;
    if (inputFinite) return true;
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(input.inputConcentration(i))) return false;
    return true;
}

bool exponentialPistonLags(const InputHeader& header, const InputFunction& input, const ModelParameters& p,
                           RunSet& runs, int n, Array1<double>& cOut, RunProgress* progress) {
    if (!lagsApply(header, input, p, n)) return false;
    startGrid(header, p, runs, cOut);
    if (sumsByRecursion(header, p, n)) {
        geometricConvolution(header, input, p, runs, n, cOut, progress);
    } else {
        lagConvolution(header, input, p, runs, n, cOut, progress, false);
    }
    return true;
}

bool dispersionLags(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                    int n, Array1<double>& cOut, RunProgress* progress) {
    if (!(p.pd > 0) || !lagsApply(header, input, p, n)) return false;
    startGrid(header, p, runs, cOut);
    lagConvolution(header, input, p, runs, n, cOut, progress, true);
    return true;
}

// Linear-piston model: M equal undecayed step weights ETA dt / (2T) after the
// delay; the decayed weight of step i depends on i alone.
bool linearPistonSteps(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                       int n, Array1<double>& cOut, RunProgress* progress) {
    startGrid(header, p, runs, cOut);

    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = p.pistonDelay;
    const bool helium = isHelium(header.tracerCode);
    const bool ratio = isHeliumRatio(header.tracerCode);
    const Array1<double>& cin = input.inputConcentration;

    // Time of each step, computed directly.
    for (int j = 1; j <= n; ++j) runs.modelTime(j) = directGridTime(j, dt, t0, tp);

    // Steps before the first input step do not exist, so no output uses more than n steps.
    const int steps = std::min(linearStepCount(p, dt), n);
    // Undecayed weight of one step, the same for all steps.
    const double u = linearStepUndecayed(p, dt);

    // Decayed weight of each step, and the undecayed minus the decayed weight.
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    std::vector<double> decayed(size, 0.0), lost(size, 0.0);
    for (int i = 1; i <= steps; ++i) {
        const double w = linearStepWeight(p, u, i, dt);
        decayed[static_cast<std::size_t>(i)] = w;
        lost[static_cast<std::size_t>(i)] = u - w;
    }

    // Output j adds input step j - i + 1 with the weight of step i, for
    // i = 1 ... min(M, j) in increasing order: taken over i outside, output
    // steps inside, every sum keeps that order.
    std::vector<double> s(size, 0.0), hs(ratio ? size : 0, 0.0);
    if (progress != nullptr) progress->begin(static_cast<double>(steps) * (n + 1) - 0.5 * steps * (steps + 1.0));
    for (int i = 1; i <= steps; ++i) {
        if (progress != nullptr) progress->advance(n - i + 1);
        const std::size_t ii = static_cast<std::size_t>(i);
        const double w = decayed[ii];
        const double l = lost[ii];
        for (int j = i; j <= n; ++j) {
            const double c = cin(j - i + 1);
            const std::size_t jj = static_cast<std::size_t>(j);
            if (helium) {
                s[jj] = s[jj] + heliumTerm(c, l);
            } else {
                s[jj] = s[jj] + c * w;
            }
            if (ratio) hs[jj] = hs[jj] + heliumTerm(c, l);
        }
    }
    for (int j = 1; j <= n; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        cOut(j) = ratio ? heliumTritiumRatio(hs[jj], s[jj]) : s[jj];
    }
    return true;
}

void computeRun(const InputHeader& header, const InputFunction& input, ModelParameters& params, RunSet& runs, int r,
                Evaluation how, RunProgress* progress) {
    const FastRun fastRun = modelEntry(params.model).fastRun;
    // A model without a fast path (piston flow) costs one product per step
    // in the direct loop already.
    if (how == Evaluation::Reference || fastRun == nullptr) {
        computeRunReference(header, input, params, runs, r);
        if (progress != nullptr) progress->finish();
        return;
    }
    const int n = input.stepCount;

    Array1<double>& cOut = startRun(params, runs, r, n);
    if (!fastRun(header, input, params, runs, n, cOut, progress)) {
        computeRunReference(header, input, params, runs, r);
    }
    if (progress != nullptr) progress->finish();
}

std::vector<int> exactPairLags(const InputHeader& header, const InputFunction& input, const ModelParameters& params) {
    const PairLags pairLags = modelEntry(params.model).pairLags;
    if (pairLags == nullptr) return {};
    return pairLags(header, input, params);
}

std::vector<int> exponentialPistonPairLags(const InputHeader& header, const InputFunction& input,
                                           const ModelParameters& params) {
    std::vector<int> pairLags;
    const int n = input.stepCount;
    if (!lagsApply(header, input, params, n)) return pairLags;
    if (sumsByRecursion(header, params, n)) {
        const int count = epmPairPrefix(params, isHelium(header.tracerCode), isHeliumRatio(header.tracerCode),
                                        header.timeStep, n - 1);
        for (int k = 1; k <= count; ++k) pairLags.push_back(k);
        return pairLags;
    }
    const RunWeights sums{false, isHelium(header.tracerCode), isHeliumRatio(header.tracerCode)};
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    std::vector<double> first(size, 0.0), second(size, 0.0), noSlopes;
    epmLagWeights(params, sums, n, header.timeStep, false, first, second, noSlopes, noSlopes, pairLags);
    return pairLags;
}

bool exponentialPistonByRecursion(const InputHeader& header, const InputFunction& input,
                                  const ModelParameters& params) {
    const int n = input.stepCount;
    return lagsApply(header, input, params, n) && sumsByRecursion(header, params, n);
}

}  // namespace zorvek
