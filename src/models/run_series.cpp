#include "models/run_series.hpp"

#include "models/output_axis.hpp"
#include "models/output_concentration.hpp"
#include "models/time_axis.hpp"

namespace zorvek {

namespace {

// Points per listed block.
constexpr int blockWidth = 5;

// The first n values of an array.
Array1<double> firstValues(const Array1<double>& values, int n) {
    Array1<double> copy(n);
    for (int j = 1; j <= n; ++j) copy(j) = values(j);
    return copy;
}

}  // namespace

std::vector<IndexBlock> listedBlocks(const InputFunction& in) {
    const int n = in.stepCount;
    const int outputPointCount = in.outputStepCount + 1;
    int blockCount = 0;
    if (outputPointCount > 0) {
        blockCount = outputPointCount / blockWidth;
        if (outputPointCount > blockWidth * blockCount) blockCount = blockCount + 1;
    }
    std::vector<IndexBlock> blocks;
    for (int b = 1; b <= blockCount; ++b) {
        const int first = in.firstOutputIndex + blockWidth * (b - 1);
        const int last = b == blockCount ? n - 1 : in.firstOutputIndex + blockWidth * b - 1;
        blocks.push_back({first, last});
    }
    return blocks;
}

void mixExtraComponent(const ModelParameters& params, Array1<double>& c, int first, int last) {
    for (int i = first; i <= last; ++i) c(i) = c(i) * (1 - params.beta) + params.beta * params.cBeta;
}

void extendForFit(RunSeries& series) {
    const int n = series.concentration.size();
    const int m = n - 1;
    Array1<double>& time = series.fitTime;
    Array1<double>& c = series.fitConcentration;
    time = firstValues(series.outputTime, n);
    c = series.concentration;
    // Continue by one point along the last slope; a single point has no
    // slope and is repeated.
    if (m >= 1) {
        time(m + 1) = extendedEnd(
            m, [&time](int k) { return time(k); }, 0.0);
        c(m + 1) = extendedEnd(
            m, [&c](int k) { return c(k); }, 0.0);
    }
}

RunSeries runSeries(const InputHeader& header, const InputFunction& input, const ModelParameters& params, RunSet& runs,
                    int r, Evaluation how) {
    const int n = input.stepCount;
    RunSeries series;
    series.meanTransitTime = params.meanTransitTime;
    // The stable isotopes carry 96 lead-in months ahead of the record; their
    // model values there are never matched with an observation.
    series.firstMatchedIndex = isStableIsotope(header.tracerCode) ? leadInSteps + 1 : 1;

    // Put the series on the common output axis.
    computeTimeAxes(header, params, runs, n);
    series.outputTime = firstValues(runs.outputTime, n);
    series.concentration = firstValues(runs.cOut(r), n);
    series.aligned = needsAlignment(params);
    if (series.aligned) alignToOutputTime(runs.midTime, runs.outputTime, series.concentration, n, how);

    // Mix in the extra component, block by block as listed.
    for (const IndexBlock& block : listedBlocks(input))
        mixExtraComponent(params, series.concentration, block.first, block.last);

    // Extend the series by one point for the fit; observations outside the
    // listed period, from its first to its last label, are left out of it.
    extendForFit(series);
    if (input.firstOutputIndex >= 1 && input.firstOutputIndex <= n - 1) {
        series.periodStart = series.outputTime(input.firstOutputIndex);
        series.periodEnd = series.outputTime(n - 1);
    }
    return series;
}

RunSeries classicSeries(const InputHeader& header, const InputFunction& input, const ModelParameters& params) {
    ModelParameters p = params;
    RunSet runs;
    runs.runCount = 1;
    runs.tValues(1) = params.meanTransitTime;
    computeRun(header, input, p, runs, 1);
    return runSeries(header, input, p, runs, 1);
}

}  // namespace zorvek
