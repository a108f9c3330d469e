// Benchmarks of the exact time convention: one evaluation of a parameter set
// (setModel, then the model at 20 observation times) on a record of 1501
// monthly steps, each model, beside the calibration's sparse run of the
// classic convention on the same record and times.
//
//   exact/<model>/<tracer>/1501/20/<times>   times: "shared" (every time at
//                                            the same place within its step,
//                                            as the calibration benchmark's)
//                                            or "distinct" (each elsewhere)
//   sparse/<model>/<tracer>/1501/20          the classic sparse run (SS)
//   fit/<model>/tritium/1501/20/<times>      the calibration's objective in the
//                                            exact convention at that model point
//
// The models of the field (partial exponential, gamma, tabulated, binary
// mixtures, an unsaturated-zone lag) run in the same process as the
// dispersion model, whose cost is their yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calibration/model_point.hpp"
#include "calibration/objective.hpp"
#include "calibration/tracer_data.hpp"
#include "input/ttd_table.hpp"
#include "models/exact_response.hpp"

namespace {

using namespace zorvek;
namespace ex = zorvek::exact;

constexpr int gridSteps = 1501;
constexpr int observations = 20;

// Tritium in precipitation: 1501 monthly steps from 1900, a bomb peak in 1963.
ex::StepInput record() {
    ex::StepInput in;
    in.start = 1900;
    in.step = 1.0 / 12;
    for (int i = 1; i <= gridSteps; ++i) {
        const double year = 1900 + (i - 1) / 12.0;
        in.values.push_back(5 + 2000 * std::exp(-0.5 * std::pow((year - 1963.5) / 2, 2)) +
                            3 * std::sin(2 * M_PI * year));
    }
    return in;
}

// Observation times over the record's last 40 years.
std::vector<double> times(bool distinct) {
    const double last = 1900 + (gridSteps - 1) / 12.0 - 1;
    std::vector<double> t;
    for (int k = 0; k < observations; ++k)
        t.push_back(last - 40 + 40.0 * k / observations + 0.013 + (distinct ? 0.0037 * k : 0.0));
    return t;
}

struct Case {
    const char* name;
    ex::Shape shape;
};

ex::Shape shape(Model model, double t, double eta, double pd) {
    ex::Shape s;
    s.model = model;
    s.meanTransitTime = t;
    s.eta = eta;
    s.pd = pd;
    return s;
}

ex::Shape field(ex::Distribution distribution, double t) {
    ex::Shape s;
    s.distribution = distribution;
    s.meanTransitTime = t;
    return s;
}

ex::Shape partialExponential() {
    ex::Shape s = field(ex::Distribution::PartialExponential, 20);
    s.upperRatio = 0.16;
    s.lowerRatio = 0.85;
    return s;
}

ex::Shape gamma(double alpha) {
    ex::Shape s = field(ex::Distribution::Gamma, 20);
    s.alpha = alpha;
    return s;
}

// A particle-tracking distribution of 200 ages over 0 ... 150 years.
ex::Shape tabulated() {
    std::string text = "age,density\n";
    for (int i = 0; i < 200; ++i) {
        const double age = 150.0 * i / 199;
        text += std::to_string(age) + "," + std::to_string(age * std::exp(-age / 10)) + "\n";
    }
    ex::Shape s = field(ex::Distribution::Tabulated, 0);
    s.table = std::make_shared<TabulatedAges>(readTabulatedAges(text, "bench table"));
    return s;
}

ex::Shape mixture(ex::Shape first, const ex::Shape& second, double fraction) {
    first.second = ex::firstComponent(second);
    first.fraction = fraction;
    return first;
}

ex::Shape lagged(ex::Shape s) {
    s.uzLag = 6;
    return s;
}

const Case cases[] = {
    {"exponential", shape(Model::ExponentialPiston, 20, 1, 0)},
    {"exponential-piston", shape(Model::ExponentialPiston, 20, 1.5, 0)},
    {"dispersion-PD0.3", shape(Model::Dispersion, 20, 1, 0.3)},
    {"dispersion-PD0.05", shape(Model::Dispersion, 20, 1, 0.05)},
    {"piston-flow", shape(Model::PistonFlow, 20, 1, 0)},
    {"linear-piston", shape(Model::LinearPiston, 20, 1.5, 0)},
    {"partial-exponential", partialExponential()},
    {"gamma-alpha0.5", gamma(0.5)},
    {"gamma-alpha3", gamma(3)},
    {"tabulated-200", tabulated()},
    {"mixture-PEM+PEM", mixture(
                            partialExponential(),
                            [] {
                                ex::Shape old = partialExponential();
                                old.meanTransitTime = 12000;
                                return old;
                            }(),
                            0.66)},
    {"mixture-gamma+piston-flow", mixture(gamma(0.5), shape(Model::PistonFlow, 100, 1, 0), 0.7)},
    {"uz-lag-partial-exponential", lagged(partialExponential())},
};

void exactEvaluation(benchmark::State& state, const Case& c, ex::TracerKind tracer, bool distinct) {
    ex::Response response(record(), tracer, 12.43);
    const std::vector<double> t = times(distinct);
    std::vector<ex::Value> values(t.size());
    ex::Shape s = c.shape;
    int flip = 0;
    for (auto _ : state) {
        // A slightly different T each time, as a search would ask.
        s.meanTransitTime = c.shape.meanTransitTime * (1 + 1e-6 * (++flip & 1));
        response.setModel(s);
        response.evaluate(t, values);
        benchmark::DoNotOptimize(values.data());
    }
}

// The record and observations as the calibration holds them.
zorvek::calibration::TracerData benchTracer(double code, bool distinct) {
    using namespace zorvek::calibration;
    TracerData d;
    d.name = "bench";
    const ex::StepInput in = record();
    d.header.inputStartTime = in.start;
    d.header.outputStartTime = 1950;
    d.header.timeStep = in.step;
    d.header.endTime = 1900 + (gridSteps - 1) / 12.0;
    d.header.halfLife = 12.43;
    d.header.inputMode = 1;
    d.header.tracerCode = code;
    d.decayConstant = 0.6930000185966492 / 12.43;
    d.input.firstOutputIndex = 50 * 12 + 1;
    d.input.outputStepCount = gridSteps - 1 - d.input.firstOutputIndex;
    d.input.stepCount = gridSteps;
    d.input.inputConcentration.reset(gridSteps + 1);
    for (int i = 1; i <= gridSteps; ++i) d.input.inputConcentration(i) = in.values[static_cast<std::size_t>(i - 1)];
    for (double t : times(distinct)) d.observations.push_back({t, 10.0 + t - 1960, 0});
    for (const Observation& o : d.observations) d.cMean += o.value / observations;
    prepareTracer(d);
    return d;
}

// The classic sparse run of the calibration on the same record and times.
void sparseEvaluation(benchmark::State& state, calibration::FitModel model, double eta, double pd, double code) {
    using namespace zorvek::calibration;
    const std::vector<TracerData> tracers{benchTracer(code, false)};
    const Objective objective(tracers, false, BetaRange{0, 0});
    Workspace space;
    ObjectiveValue value;
    const ModelPoint point{model, 20, eta, pd, 0};
    for (auto _ : state) {
        objective.evaluate(point, space, value);
        benchmark::DoNotOptimize(value.objective);
    }
}

// One evaluation of the calibration's objective in the exact convention at
// a model point of the field, as its grid and searches make them: the
// response set to the point and valued at the 20 observations, SS formed.
//
//   fit/<model>/tritium/1501/20/<times>
void fitEvaluation(benchmark::State& state, const calibration::ModelPoint& point, bool distinct) {
    using namespace zorvek::calibration;
    const std::vector<TracerData> tracers{benchTracer(TracerKind::Tritium, distinct)};
    const Objective objective(tracers, false, BetaRange{0, 0}, TimeConvention::Exact);
    Workspace space;
    ObjectiveValue value;
    ModelPoint p = point;
    int flip = 0;
    for (auto _ : state) {
        p.t = point.t * (1 + 1e-6 * (++flip & 1));
        objective.evaluate(p, space, value);
        benchmark::DoNotOptimize(value.objective);
    }
}

calibration::ModelPoint fitPoint(const ex::Shape& s) {
    calibration::ModelPoint p;
    p.model = s.model;
    p.t = s.table ? s.table->mean : s.meanTransitTime;
    p.eta = s.eta;
    p.pd = s.pd;
    p.distribution = s.distribution;
    p.upperRatio = s.upperRatio;
    p.lowerRatio = s.lowerRatio;
    p.alpha = s.alpha;
    p.table = s.table;
    p.second = s.second;
    p.fraction = s.fraction;
    p.uzLag = s.uzLag;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, ex::TracerKind> tracers[] = {{"tritium", ex::TracerKind::Decaying},
                                                              {"helium-tritium", ex::TracerKind::HeliumTritiumRatio}};
    for (const Case& c : cases)
        for (const auto& [tracerName, tracer] : tracers)
            for (bool distinct : {false, true}) {
                const std::string name = std::string("exact/") + c.name + "/" + tracerName + "/1501/20/" +
                                         (distinct ? "distinct" : "shared");
                benchmark::RegisterBenchmark(name.c_str(), exactEvaluation, c, tracer, distinct)
                    ->Unit(benchmark::kMicrosecond);
            }
    for (const Case& c : cases)
        for (bool distinct : {false, true}) {
            const std::string name =
                std::string("fit/") + c.name + "/tritium/1501/20/" + (distinct ? "distinct" : "shared");
            benchmark::RegisterBenchmark(name.c_str(), fitEvaluation, fitPoint(c.shape), distinct)
                ->Unit(benchmark::kMicrosecond);
        }
    using calibration::FitModel;
    benchmark::RegisterBenchmark("sparse/exponential-piston/tritium/1501/20", sparseEvaluation,
                                 FitModel::ExponentialPiston, 1.5, 0.0, TracerKind::Tritium)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sparse/exponential-piston/helium-tritium/1501/20", sparseEvaluation,
                                 FitModel::ExponentialPiston, 1.5, 0.0, TracerKind::HeliumTritium)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sparse/dispersion-PD0.3/tritium/1501/20", sparseEvaluation, FitModel::Dispersion, 0.0,
                                 0.3, TracerKind::Tritium)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sparse/dispersion-PD0.3/helium-tritium/1501/20", sparseEvaluation,
                                 FitModel::Dispersion, 0.0, 0.3, TracerKind::HeliumTritium)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
