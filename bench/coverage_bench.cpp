// The coverage of the 95 % interval of T over synthetic wells made by an
// independent exact convolution (tests/calibration/coverage_well.hpp):
// exponential-piston and dispersion wells with the shape free and 5 %
// proportional noise, each fitted with the errors stated (5 %) and with the
// relative error model. Prints the share of fits whose 95 % region holds the
// true T, with its binomial standard error. Run by bench/coverage.sh.
//   zorvek_coverage_bench [WELLS [THREADS [SEED]]]   (default 1000, 8, 1)
//   zorvek_coverage_bench bias
// The second form fits noiseless wells of the same design at T = 15-30 a
// (exponential, exponential piston ETA 1.5, dispersion PD 0.25; shape free
// but for the exponential) in both time conventions and prints the fitted T
// against the truth: the bias of the classic convention on exact data.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "calibration/coverage_well.hpp"

namespace {

int bias() {
    namespace cal = zorvek::calibration;
    namespace zt = zorvek::testing;
    struct Case {
        const char* name;
        zt::TruthModel model;
        double shape;
        cal::FitModel fit;
        cal::Range eta;
    };
    const Case cases[] = {
        {"exponential", zt::TruthModel::ExponentialPiston, 1, cal::FitModel::ExponentialPiston, {1, 1}},
        {"exponential-piston ETA 1.5",
         zt::TruthModel::ExponentialPiston,
         1.5,
         cal::FitModel::ExponentialPiston,
         {1, 5}},
        {"dispersion PD 0.25", zt::TruthModel::Dispersion, 0.25, cal::FitModel::Dispersion, {1, 5}},
    };
    std::vector<double> everyYear;
    for (double y = 1955.5; y < 2020; ++y) everyYear.push_back(y);
    for (const bool curve : {false, true})
        for (const Case& c : cases)
            for (const double t : {15.0, 20.0, 25.0, 30.0}) {
                if (&c == cases && t == 15.0)
                    std::printf(
                        "\nT fitted to noiseless exact wells (annual tritium), %s, no errors stated\n"
                        "%-28s %6s %10s %10s %12s\n",
                        curve ? "65 samples at mid-year 1955.5-2019.5" : "14 samples 1966.37-2017.07", "model", "T",
                        "exact", "classic", "classic-T");
                std::mt19937_64 rng(1);
                cal::TracerData tracer =
                    zt::coverageTracer({c.model, t, c.shape}, 0, rng, curve ? everyYear : zt::coverageTimes());
                cal::prepareTracer(tracer);
                double fitted[2] = {0, 0};
                for (const cal::TimeConvention time : {cal::TimeConvention::Exact, cal::TimeConvention::Classic}) {
                    cal::FitRequest request;
                    request.tracers = {tracer};
                    request.models = {c.fit};
                    request.eta = c.eta;
                    request.time = time;
                    request.threads = 8;
                    const cal::CalibrationResult r = cal::calibrate(request);
                    fitted[time == cal::TimeConvention::Classic] =
                        r.models[0].solutions.empty() ? NAN : r.models[0].solutions.front().point.t;
                }
                std::printf("%-28s %6.1f %10.3f %10.3f %+12.3f\n", c.name, t, fitted[0], fitted[1], fitted[1] - t);
            }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using zorvek::calibration::FitModel;
    if (argc > 1 && std::string(argv[1]) == "bias") return bias();
    const int wells = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (wells < 1 || threads < 1) {
        std::fprintf(stderr, "usage: zorvek_coverage_bench [WELLS [THREADS [SEED]]]\n");
        return 2;
    }
    std::printf(
        "coverage of the 95 %% interval of T: %d wells per model, 5 %% proportional noise, exact "
        "convention, seed %llu\n",
        wells, static_cast<unsigned long long>(seed));
    std::printf("%-20s %-22s %8s %8s %10s\n", "model", "errors", "covered", "fitted", "coverage");
    for (const FitModel model : {FitModel::ExponentialPiston, FitModel::Dispersion}) {
        std::vector<zorvek::testing::CoverageOutcome> outcomes(static_cast<std::size_t>(wells));
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k)
            pool.emplace_back([&] {
                for (int i = next++; i < wells; i = next++)
                    outcomes[static_cast<std::size_t>(i)] = zorvek::testing::coverageWell(model, i, seed);
            });
        for (std::thread& t : pool) t.join();
        for (const bool stated : {true, false}) {
            int covered = 0, fitted = 0;
            for (const auto& o : outcomes) {
                covered += stated ? o.stated : o.relative;
                fitted += stated ? o.statedFitted : o.relativeFitted;
            }
            const double p = static_cast<double>(covered) / wells;
            std::printf("%-20s %-22s %8d %8d %7.1f %% +- %.1f\n", zorvek::calibration::modelName(model),
                        stated ? "stated (--error 5%)" : "relative model", covered, fitted, 100 * p,
                        100 * std::sqrt(p * (1 - p) / wells));
        }
        std::fflush(stdout);
    }
    return 0;
}
