// Memory per thread of a fit at N = 10^5: the heap one thread's scratch of
// the objective (its Workspace: sparse runs, lag weights, exact responses)
// holds once it has evaluated the models of a fit, in each time convention.
//
// Method: the heap in use (mallinfo2: arena and mmapped chunks) is read
// before a Workspace is made and after it has evaluated five points of each
// model; the difference is what every thread of a calibration or posterior
// keeps, since each thread has its own Workspace and shares the tracers
// and the Objective. What the Objective forms once for all threads (the
// dispersion node tables of the classic convention) is formed first, by a
// Workspace of its own, and given as "shared" (held once, not per thread).
// The record: 1020 to 2020 in steps of 0.01 year (N = 100 001), 20
// observations per tracer from 1975 on; tritium alone, and tritium with its
// helium-3. Goal: <= 10 MB per thread.
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/objective.hpp"
#include "calibration/synthetic_well.hpp"

namespace {

using namespace zorvek;
using namespace zorvek::calibration;

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::vector<TracerData> tracers(bool withHelium) {
    std::vector<TracerData> out;
    std::vector<double> codes{TracerKind::Tritium};
    if (withHelium) codes.push_back(TracerKind::Helium);
    for (const double code : codes) {
        TracerData t = testing::makeTracer(testing::WellShape{code, 12.43, 1020, 1950, 2020, 0.01});
        // The values do not change the scratch: a smooth series of observations.
        t.observations.clear();
        for (int i = 0; i < 20; ++i) t.observations.push_back({1975.25 + 2.2 * i, 10.0 + i, 1.0});
        t.cMean = 0;
        for (const auto& o : t.observations) t.cMean += o.value / 20;
        t.error = {ErrorKind::PerObservation, 0};
        prepareTracer(t);
        out.push_back(std::move(t));
    }
    return out;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

int main() {
    std::printf("Memory per thread, N = 100001 (heap held by one Workspace after evaluating the models)\n");
    std::printf("%-20s %-8s %-22s %10s %10s\n", "tracers", "time", "models", "MB/thread", "MB shared");
    const std::vector<FitModel> all{FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                                    FitModel::LinearPiston};
    for (const bool helium : {false, true}) {
        const std::vector<TracerData> data = tracers(helium);
        for (const TimeConvention time : {TimeConvention::Exact, TimeConvention::Classic}) {
            const std::size_t start = heapInUse();
            const Objective objective(data, true, BetaRange{0, 0}, time);
            // Five points of the models (m: the one, all.size(): all of them) in `work`.
            const auto evaluate = [&](std::size_t m, Workspace& work) {
                ObjectiveValue value;
                for (std::size_t i = 0; i < all.size(); ++i) {
                    if (m < all.size() && i != m) continue;
                    for (int k = 0; k < 5; ++k) {
                        ModelPoint p;
                        p.model = all[i];
                        p.t = 5.0 + 10.0 * k;
                        p.eta = 1.5;
                        p.pd = 0.1 + 0.1 * k;
                        objective.evaluate(p, work, value);
                    }
                }
            };
            {
                Workspace first;
                evaluate(all.size(), first);
            }
            const std::size_t shared = heapInUse() - start;
            // Each model alone, then all of them in one Workspace (a fit of --model all).
            for (std::size_t m = 0; m <= all.size(); ++m) {
                const std::size_t before = heapInUse();
                std::size_t after = before;
                {
                    Workspace work;
                    evaluate(m, work);
                    after = heapInUse();
                }
                std::printf("%-20s %-8s %-22s %10.2f %10.2f\n", helium ? "tritium + helium-3" : "tritium",
                            timeConventionName(time), m < all.size() ? modelName(all[m]) : "all four (a fit)",
                            megabytes(after - before), megabytes(shared));
            }
        }
    }
    return 0;
}
