// The coverage of the 95 % interval of T over synthetic wells made by an
// independent exact convolution (tests/calibration/coverage_well.hpp):
// exponential-piston and dispersion wells with the shape free and 5 %
// proportional noise, each fitted with the errors stated (5 %) and with the
// relative error model. Prints the share of fits whose 95 % region holds the
// true T, with its binomial standard error. Run by bench/coverage.sh.
//   zorvek_coverage_bench [WELLS [THREADS [SEED]]]   (default 1000, 8, 1)
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "calibration/coverage_well.hpp"

int main(int argc, char** argv) {
    using zorvek::calibration::FitModel;
    const int wells = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (wells < 1 || threads < 1) {
        std::fprintf(stderr, "usage: zorvek_coverage_bench [WELLS [THREADS [SEED]]]\n");
        return 2;
    }
    std::printf("coverage of the 95 %% interval of T: %d wells per model, 5 %% proportional noise, exact "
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
