// Benchmarks of the model computation and of the result stages.
//
//   computeRun/<path>/<model>/<tracer>/<N>   one run, path "fast" (the lag
//       convolution) or "reference" (the direct pair loops)
//   align/<path>/<N>                         alignToOutputTime of a delayed run
//   fit/<path>/<N>                           the fit statistics of 960 observations
//   runTables/1501                           the listing tables of a 1501-point run
//   session/..., startup/...                 the whole program (session_cases.cpp)
//
// Every case runs five times (unless --benchmark_repetitions says otherwise)
// and is reported by its median; after the runs a summary holds, for each
// case measured on both paths, the median times and the speed-up
// reference / fast, with the targets the fast path is held to.
//
// The grid is monthly (dt = 1/12 year from 1953.25): its accumulated times
// round at every step, so the fast path pays for its drift correction, as it
// does on every grid whose step has no short binary form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session_cases.hpp"
#include "models/output_concentration.hpp"
#include "models/reference_run.hpp"
#include "models/run_series.hpp"
#include "models/time_axis.hpp"
#include "results/fit_statistics.hpp"
#include "results/run_tables.hpp"
#include "state/state.hpp"
#include "text/layout.hpp"

namespace {

using namespace zorvek;

constexpr double tritiumDecay = 0.6930000185966492 / 12.43;  // 0.693f / half-life 12.43 years
constexpr double gridStart = 1953.25;
constexpr double monthly = 1.0 / 12;
constexpr double meanTransitTime = 10;

struct ModelCase {
    const char* name;
    Model model;
    double eta, pd;
};
const ModelCase modelCases[] = {
    {"exponential", Model::ExponentialPiston, 1, 0}, {"exponential-piston", Model::ExponentialPiston, 1.5, 0},
    {"dispersion", Model::Dispersion, 0, 0.1},       {"piston-flow", Model::PistonFlow, 0, 0},
    {"linear", Model::LinearPiston, 1, 0},
};

struct TracerCase {
    const char* name;
    double code;
};
const TracerCase tracerCases[] = {
    {"tritium", TracerKind::Tritium},
    {"helium", TracerKind::Helium},
    {"helium-tritium", TracerKind::HeliumTritium},
};

// A tritium-like input of n monthly steps: a few TU, a bomb peak of some
// thousand TU about a fifth into the record, a slow decline, a seasonal wave.
void fillInput(Zorvek& z, int n, double tracer) {
    z.header.inputStartTime = gridStart;
    z.header.timeStep = monthly;
    z.header.tracerCode = tracer;
    z.input.stepCount = n;
    z.input.firstOutputIndex = 1;
    z.input.outputStepCount = n - 2;
    z.input.inputConcentration.reset(n);
    for (int i = 1; i <= n; ++i) {
        const double x = (i - 0.2 * n) / (0.03 * n + 1);
        z.input.inputConcentration(i) =
            5 + 2500 * std::exp(-x * x) + 40 * std::exp(-std::fabs(x) / 4) + 3 * std::sin(i * 0.5236);
    }
    z.params.decayConstant = tritiumDecay;
}

void setModel(Zorvek& z, const ModelCase& m) {
    z.params.model = m.model;
    z.params.eta = m.eta;
    z.params.pd = m.pd;
    z.params.beta = 0;
    z.params.cBeta = 0;
    z.runs.runCount = 1;
    z.runs.tValues(1) = meanTransitTime;
}

void computeRunCase(benchmark::State& state, bool reference, ModelCase m, TracerCase t) {
    const int n = static_cast<int>(state.range(0));
    auto z = std::make_unique<Zorvek>();
    fillInput(*z, n, t.code);
    setModel(*z, m);
    const Evaluation how = reference ? Evaluation::Reference : Evaluation::Fast;
    for (auto _ : state) {
        computeRun(z->header, z->input, z->params, z->runs, 1, how);
        benchmark::DoNotOptimize(z->runs.cOut(1).data());
        benchmark::ClobberMemory();
    }
}

// A delayed run (exponential-piston, ETA 1.5) on its time axes. Aligning it
// again and again costs the same each time: the scan depends on the times only.
void alignCase(benchmark::State& state, bool reference) {
    const int n = static_cast<int>(state.range(0));
    auto z = std::make_unique<Zorvek>();
    fillInput(*z, n, TracerKind::Tritium);
    setModel(*z, modelCases[1]);
    computeRun(z->header, z->input, z->params, z->runs, 1);
    computeTimeAxes(z->header, z->params, z->runs, n);
    const Evaluation how = reference ? Evaluation::Reference : Evaluation::Fast;
    for (auto _ : state) {
        alignToOutputTime(z->runs.midTime, z->runs.outputTime, z->runs.cOut(1), n, how);
        benchmark::DoNotOptimize(z->runs.cOut(1).data());
        benchmark::ClobberMemory();
    }
}

// A folder for the files the result stages write, removed at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// An exponential run of n points on its axes, its listing in memory.
struct ResultSession {
    ScratchFolder folder;
    std::ostringstream listing;
    std::unique_ptr<Zorvek> z = std::make_unique<Zorvek>();

    explicit ResultSession(int n) {
        fillInput(*z, n, TracerKind::Tritium);
        setModel(*z, modelCases[0]);
        z->console.folder = folder.path;
        z->listing.target = {&listing, false, "ZORV-LST.txt"};
        computeRun(z->header, z->input, z->params, z->runs, 1);
        z->runs.series(1) = runSeries(z->header, z->input, z->params, z->runs, 1);
    }
};

// 960 observations spread over the listed period, in no order of time, and
// every fifteenth exactly at a listed time.
void fitCase(benchmark::State& state, bool reference) {
    ResultSession s(static_cast<int>(state.range(0)));
    Zorvek& z = *s.z;
    const int nob = 960;
    const int n = z.input.stepCount;
    z.observations.observationsPresent = 1;
    z.observations.observationCount = nob;
    z.observations.wellName = "BENCH-01";
    z.observations.observedTime.reset(nob);
    z.observations.observedConcentration.reset(nob);
    const double first = z.runs.outputTime(1);
    const double span = z.runs.outputTime(n - 1) - first;
    for (int i = 1; i <= nob; ++i) {
        const double share = std::fmod(i * 0.6180339887498949, 1.0);
        const double tob = i % 15 == 0 ? z.runs.outputTime(1 + (i * 7) % (n - 1)) : first + share * span;
        z.observations.observedTime(i) = tob;
        z.observations.observedConcentration(i) = 20 + 10 * share;
    }
    z.input.outflowMean = 25;
    const Observations observations = observationsOf(z.observations, z.input);
    const Evaluation how = reference ? Evaluation::Reference : Evaluation::Fast;
    for (auto _ : state) {
        const FitResult fit = fitRun(z.runs.series(1), observations, how);
        benchmark::DoNotOptimize(fit.sigma);
    }
}

void runTablesCase(benchmark::State& state) {
    ResultSession s(1501);
    for (auto _ : state) {
        s.listing.str("");
        writeRunTables(*s.z, 1);
        benchmark::DoNotOptimize(s.listing.tellp());
    }
}

// One line of a run table through the layout writer: a layout constant, five
// values, into memory.
void layoutLineCase(benchmark::State& state) {
    std::ostringstream out;
    TextTarget file{&out, false, "ZORV-BEN.txt"};
    for (auto _ : state) {
        out.str("");
        writeLayout(file, "1X,F8.2,4(1X,E10.4)", {1990.5, 12.3456, 0.0025, 7.5, 101.25});
        benchmark::DoNotOptimize(out.tellp());
    }
}

const char* pathName(bool reference) { return reference ? "reference" : "fast"; }

void registerAll() {
    for (const ModelCase& m : modelCases) {
        for (const TracerCase& t : tracerCases) {
            for (bool reference : {true, false}) {
                const std::string name = std::string("computeRun/") + pathName(reference) + "/" + m.name + "/" + t.name;
                auto* b = benchmark::RegisterBenchmark(name.c_str(), computeRunCase, reference, m, t);
                b->Unit(benchmark::kMillisecond)->Arg(100)->Arg(400)->Arg(1501);
                // The direct loops take minutes beyond that; the fast path goes on.
                if (!reference) b->Arg(5000)->Arg(20000);
            }
        }
    }
    for (bool reference : {true, false}) {
        auto* b =
            benchmark::RegisterBenchmark((std::string("align/") + pathName(reference)).c_str(), alignCase, reference);
        b->Unit(benchmark::kMillisecond)->Arg(1501)->Arg(20000);
    }
    for (bool reference : {true, false}) {
        // 960 observations on grids of 1501 and 20000 points.
        benchmark::RegisterBenchmark((std::string("fit/") + pathName(reference)).c_str(), fitCase, reference)
            ->Unit(benchmark::kMillisecond)
            ->Arg(1501)
            ->Arg(20000);
    }
    benchmark::RegisterBenchmark("runTables/1501", runTablesCase)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("layoutLine", layoutLineCase)->Unit(benchmark::kMicrosecond);
}

// Collects the medians while the console reporter prints as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianMs;  // case name -> median time in milliseconds

    void ReportRuns(const std::vector<Run>& runs) override {
        // A single repetition has no aggregates: its one time stands in.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type == Run::RT_Aggregate) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median || !medianMs.count(run.run_name.str())) medianMs[run.run_name.str()] = seconds * 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// "computeRun/fast/dispersion/helium-tritium/1501" -> the reference's name.
std::string referenceName(const std::string& fast) {
    const std::string from = "/fast/";
    const auto at = fast.find(from);
    return at == std::string::npos ? "" : fast.substr(0, at) + "/reference/" + fast.substr(at + from.size());
}

struct Target {
    const char* name;
    double speedUp;  // at least this reference / fast
};
const Target targets[] = {
    {"computeRun/fast/dispersion/helium-tritium/1501", 500},
    {"computeRun/fast/exponential-piston/tritium/1501", 150},
    {"computeRun/fast/exponential-piston/helium/1501", 150},
    {"computeRun/fast/exponential-piston/helium-tritium/1501", 150},
};

// Case names in the order of their family and then of their size N.
std::vector<std::string> bySize(const std::map<std::string, double>& medians) {
    std::vector<std::string> names;
    for (const auto& [name, ms] : medians) names.push_back(name);
    const auto family = [](const std::string& n) { return n.substr(0, n.rfind('/')); };
    const auto size = [](const std::string& n) { return std::atol(n.c_str() + n.rfind('/') + 1); };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return family(a) != family(b) ? family(a) < family(b) : size(a) < size(b);
    });
    return names;
}

void printSummary(const MedianReporter& reporter) {
    const auto& med = reporter.medianMs;
    std::printf("\nTimes in ms (median of the repetitions) and speed-up reference / fast\n");
    std::printf("%-52s %12s %12s %10s\n", "case", "reference", "fast", "speed-up");
    for (const std::string& name : bySize(med)) {
        const double fast = med.at(name);
        const std::string ref = referenceName(name);
        if (name.rfind("runTables/", 0) == 0) {
            std::printf("%-52s %12s %12.4f %10s\n", name.c_str(), "-", fast, "-");
            continue;
        }
        if (ref.empty()) continue;
        // The case without the path: computeRun/dispersion/helium-tritium/1501.
        const std::string label = name.substr(0, name.find("/fast/")) + name.substr(name.find("/fast/") + 5);
        const auto r = med.find(ref);
        if (r == med.end()) {
            std::printf("%-52s %12s %12.4f %10s\n", label.c_str(), "-", fast, "-");
        } else {
            std::printf("%-52s %12.4f %12.4f %10.1f\n", label.c_str(), r->second, fast, r->second / fast);
        }
    }

    std::printf("\nTargets\n");
    for (const Target& t : targets) {
        const auto f = med.find(t.name);
        const auto r = med.find(referenceName(t.name));
        if (f == med.end() || r == med.end()) continue;
        const double speedUp = r->second / f->second;
        std::printf("%-58s speed-up %8.1f (at least %.0f): %s\n", t.name, speedUp, t.speedUp,
                    speedUp >= t.speedUp ? "met" : "NOT MET");
    }
    const auto big = med.find("computeRun/fast/dispersion/tritium/20000");
    if (big != med.end())
        std::printf("%-58s %8.3f s (under 1 s): %s\n", big->first.c_str(), big->second / 1e3,
                    big->second < 1e3 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions and their aggregates, unless asked otherwise.
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false, aggregates = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        repetitions = repetitions || a.rfind("--benchmark_repetitions", 0) == 0;
        aggregates = aggregates || a.rfind("--benchmark_report_aggregates_only", 0) == 0;
    }
    std::string repetitionsFlag = "--benchmark_repetitions=5";
    std::string aggregatesFlag = "--benchmark_report_aggregates_only=true";
    if (!repetitions) args.push_back(repetitionsFlag.data());
    if (!aggregates) args.push_back(aggregatesFlag.data());
    int count = static_cast<int>(args.size());

    registerAll();
    zorvek::bench::registerSessionCases();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    zorvek::bench::printSessionSummary(reporter.medianMs);
    benchmark::Shutdown();
    return 0;
}
