// Calibration: grid, local optimisation, profile of T, intervals, solutions.
//
// Intervals. With errors known, the profile likelihood bound chi^2 <=
// chi^2_min + Delta, Delta the chi-squared quantile of one degree of freedom
// (3.84 for 95 %, 1.00 for 68.3 %). Without, the nonlinear-regression bound
// SS <= SS_min (1 + F(1, n - p; 1 - alpha) / (n - p)) (Bates and Watts 1988,
// Nonlinear Regression Analysis and Its Applications, sec. 6.1.2; Seber and
// Wild 1989, sec. 5.9.1), with F the Fisher quantile.
#include "calibration/calibrate.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <nlopt.hpp>

#include "calibration/mass_check.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
constexpr const char* commandLine = "the command line";
constexpr int mostLocalStarts = 8;   // local optimisations from the best grid minima
constexpr double level95 = 0.95;
constexpr double level68 = 0.682689492137086;  // one standard deviation

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// What one thread reuses from one evaluation to the next: after the first
// evaluations have grown them, evaluating allocates nothing.
struct Scratch {
    Workspace space;
    ObjectiveValue value;
};

// Work items 0 .. count - 1 on `threads` threads, each with its own scratch.
// Items are handed out in contiguous chunks, many more chunks than threads,
// so that threads write apart from each other and a thread that drew costly
// points (broad dispersion, long lags) takes fewer chunks.
template <class Work>
void parallelFor(int count, int threads, const std::function<void()>& tick, Work&& work) {
    const int workers = std::max(1, std::min(threads, count));
    const int chunk = std::max(1, count / (workers * 32));
    std::atomic<int> next{0};
    const auto worker = [&]() {
        Scratch scratch;
        for (int from = next.fetch_add(chunk); from < count; from = next.fetch_add(chunk)) {
            const int to = std::min(count, from + chunk);
            for (int i = from; i < to; ++i) {
                work(i, scratch);
                tick();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(at(workers - 1));
    for (int t = 0; t < workers - 1; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
}

// Progress over the stages of the whole calibration.
class Progress {
public:
    Progress(const std::function<void(double)>& report, long long total) : report_(report), total_(total) {}
    void tick() {
        const long long done = ++done_;
        if (!report_) return;
        const long long step = std::max<long long>(1, total_ / 100);
        if (done % step != 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        report_(std::min(1.0, static_cast<double>(done) / static_cast<double>(total_)));
    }

private:
    const std::function<void(double)>& report_;
    long long total_;
    std::atomic<long long> done_{0};
    std::mutex mutex_;
};

std::vector<double> gridValues(Range r, int points, bool logarithmic) {
    if (r.fixed() || points < 2) return {r.low};
    std::vector<double> v(at(points));
    for (int i = 0; i < points; ++i) {
        const double f = static_cast<double>(i) / (points - 1);
        v[at(i)] = logarithmic ? std::exp(std::log(r.low) + f * (std::log(r.high) - std::log(r.low)))
                               : r.low + f * (r.high - r.low);
    }
    v.front() = r.low;
    v.back() = r.high;
    return v;
}

ModelPoint pointAt(FitModel model, double t, double shape) {
    ModelPoint p;
    p.model = model;
    p.t = t;
    if (model == FitModel::Dispersion) p.pd = shape;
    if (model == FitModel::ExponentialPiston || model == FitModel::LinearPiston) p.eta = shape;
    return p;
}

double shapeOf(const ModelPoint& p) { return p.model == FitModel::Dispersion ? p.pd : p.eta; }

// A bounded local minimisation by Nelder-Mead in (log T, ETA or log PD) over
// the free ones; the best point met is kept whatever NLopt reports.
struct LocalSearch {
    const Objective& objective;
    FitModel model;
    Range t, shape;
    bool tFree, shapeFree;
    bool logShape;
    double xtol = 1e-10;
    int maxEvaluations = 2000;
    // First simplex step, as a share of each parameter's range.
    double stepShare = 1.0 / 20;

    ProfilePoint run(ModelPoint start, Workspace& space, long long& evaluations) const {
        std::vector<double> x, lo, hi, step;
        const double logTStep = (std::log(t.high) - std::log(t.low)) * stepShare * (20.0 / 50);
        if (tFree) {
            x.push_back(std::log(start.t));
            lo.push_back(std::log(t.low));
            hi.push_back(std::log(t.high));
            step.push_back(logTStep);
        }
        if (shapeFree) {
            const double s = shapeOf(start);
            x.push_back(logShape ? std::log(s) : s);
            lo.push_back(logShape ? std::log(shape.low) : shape.low);
            hi.push_back(logShape ? std::log(shape.high) : shape.high);
            step.push_back((hi.back() - lo.back()) * stepShare);
        }
        ProfilePoint best;
        best.point = start;
        objective.evaluate(start, space, best.evaluation);
        ++evaluations;
        if (x.empty()) return best;

        const auto toPoint = [&](const std::vector<double>& v) {
            double tv = start.t, sv = shapeOf(start);
            std::size_t i = 0;
            if (tFree) tv = std::clamp(std::exp(v[i++]), t.low, t.high);
            if (shapeFree) sv = logShape ? std::clamp(std::exp(v[i]), shape.low, shape.high) : v[i];
            return pointAt(model, tv, sv);
        };
        ObjectiveValue trial;
        auto f = [&](const std::vector<double>& v) {
            const ModelPoint p = toPoint(v);
            objective.evaluate(p, space, trial);
            ++evaluations;
            if (trial.objective < best.evaluation.objective) {
                best.point = p;
                best.evaluation = trial;
            }
            return trial.objective;
        };
        using Function = decltype(f);
        nlopt::opt opt(nlopt::LN_NELDERMEAD, static_cast<unsigned>(x.size()));
        opt.set_lower_bounds(lo);
        opt.set_upper_bounds(hi);
        opt.set_initial_step(step);
        opt.set_xtol_rel(xtol);
        opt.set_ftol_rel(xtol * 1e-3);
        opt.set_maxeval(maxEvaluations);
        opt.set_min_objective(
            [](const std::vector<double>& v, std::vector<double>&, void* data) {
                return (*static_cast<Function*>(data))(v);
            },
            &f);
        double value = 0;
        try {
            opt.optimize(x, value);
        } catch (const std::exception&) {
            // Round-off or a stalled simplex: the best point met stands.
        }
        return best;
    }
};

}  // namespace

double aicc(double ss, int n, int k) {
    if (n - k - 1 <= 0 || !(ss > 0)) return undefined;
    return n * std::log(ss / n) + 2.0 * k + 2.0 * k * (k + 1) / (n - k - 1);
}

double rankingAicc(const std::vector<TracerStatistics>& tracers, bool chiSquare, int k) {
    if (tracers.size() == 1) return aicc(tracers.front().ss, tracers.front().nob, k);
    int n = 0;
    double chi2 = 0;
    for (const TracerStatistics& st : tracers) {
        n += st.nob;
        chi2 += st.chi2;
    }
    if (!chiSquare || n - k - 1 <= 0) return undefined;
    return chi2 + 2.0 * k + 2.0 * k * (k + 1) / (n - k - 1);
}

Range tRange(const FitRequest& request) {
    if (request.tGiven) return request.t;
    const InputHeader& h = request.tracers.front().header;
    return Range{h.timeStep, h.endTime - h.inputStartTime};
}

int freeParameters(const FitRequest& request, FitModel model) {
    int k = tRange(request).fixed() ? 0 : 1;
    if (model == FitModel::Dispersion && !request.pd.fixed()) ++k;
    if ((model == FitModel::ExponentialPiston || model == FitModel::LinearPiston) && !request.eta.fixed()) ++k;
    if (!request.beta.fixed()) ++k;
    return k;
}

void checkRequest(const FitRequest& request) {
    const auto positive = [](const char* name, Range r) {
        if (!(r.low > 0) || !(r.high > 0) || !std::isfinite(r.low) || !std::isfinite(r.high))
            throw InputError(commandLine, name, "the range must be positive and finite");
        if (r.low > r.high) throw InputError(commandLine, name, "the range is inverted (LO above HI)");
    };
    if (request.tracers.empty()) throw InputError(commandLine, "tracers", "no tracer data");
    positive("--T", tRange(request));
    positive("--eta", request.eta);
    positive("--pd", request.pd);
    const BetaRange b = request.beta;
    if (!(b.low >= 0 && b.high <= 1)) throw InputError(commandLine, "--beta", "Beta must lie in [0, 1]");
    if (b.low > b.high) throw InputError(commandLine, "--beta", "the range is inverted (LO above HI)");
    int n = 0;
    for (const TracerData& t : request.tracers) n += static_cast<int>(t.used.size());
    for (FitModel m : request.models) {
        const int k = freeParameters(request, m);
        if (n < k + 1)
            throw InputError(commandLine, std::string("model ") + modelName(m),
                             std::to_string(n) + " observation(s) inside the output period cannot fit " +
                                 std::to_string(k) + " free parameter(s): at least " + std::to_string(k + 1) +
                                 " are needed");
    }
}

namespace {

// A point of the profile sequence: log T and the objective (+inf where the
// point is not trusted).
struct ProfileValue {
    double logT;
    double value;
};

// The end of the interval of values <= bound around position p of the
// sequence, walking in direction dir (-1 or +1); open when it reaches the end
// of the sequence. The crossing of the bound is first placed linearly in log
// T between the last point inside and the first outside, then refined on the
// profile itself (`profileAt`, the objective minimised over the other
// parameters at one T) by the Illinois variant of regula falsi (Dowell and
// Jarratt 1971, BIT 11, 168-174): the profile is far from linear over a grid
// step where the interval is narrow.
// The ends are placed to this distance in log T.
constexpr double endTolerance = 1e-9;

template <class Profile>
double intervalEnd(const std::vector<ProfileValue>& s, std::size_t p, int dir, double bound, bool& open,
                   Profile&& profileAt) {
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(p);
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(s.size());
    while (i + dir >= 0 && i + dir < size && s[static_cast<std::size_t>(i + dir)].value <= bound) i += dir;
    const std::ptrdiff_t j = i + dir;
    open = j < 0 || j >= size;
    const ProfileValue& inside = s[static_cast<std::size_t>(i)];
    if (open) return std::exp(inside.logT);
    const ProfileValue& outside = s[static_cast<std::size_t>(j)];
    // A point left out by the mass check ends the interval where the trusted points end.
    if (!std::isfinite(outside.value) || outside.value == inside.value) return std::exp(inside.logT);
    double a = inside.logT, fa = inside.value - bound;
    double b = outside.logT, fb = outside.value - bound;
    double x = a - fa * (b - a) / (fb - fa);
    int side = 0;
    for (int iteration = 0; iteration < 12 && std::fabs(b - a) > endTolerance; ++iteration) {
        const double fx = profileAt(std::exp(x)) - bound;
        if (!std::isfinite(fx)) break;
        if ((fx <= 0) == (fa <= 0)) {
            a = x;
            fa = fx;
            if (side == -1) fb /= 2;
            side = -1;
        } else {
            b = x;
            fb = fx;
            if (side == 1) fa /= 2;
            side = 1;
        }
        x = a - fa * (b - a) / (fb - fa);
    }
    return std::exp(x);
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

bool massOkForAll(const ModelPoint& p, const std::vector<TracerData>& tracers) {
    for (const TracerData& t : tracers)
        if (!massConserved(p, t)) return false;
    return true;
}

}  // namespace

CalibrationResult calibrate(const FitRequest& request) {
    checkRequest(request);
    const std::vector<TracerData>& tracers = request.tracers;
    const bool chi = tracers.front().error.kind != ErrorKind::None;
    const Objective objective(tracers, chi, request.beta);
    CalibrationResult result;
    result.chiSquare = chi;
    result.observations = objective.observationCount();
    const int n = result.observations;
    const Range t = tRange(request);
    const int threads = std::max(1, request.threads);
    std::atomic<long long> evaluations{0};

    // Work expected, for the progress line: grid points and profile searches.
    long long total = 0;
    for (FitModel m : request.models) {
        const int shapes = hasShape(m) ? request.shapePoints : 1;
        total += static_cast<long long>(request.tPoints) * (shapes + 1) + mostLocalStarts;
    }
    Progress progress(request.progress, std::max<long long>(total, 1));
    const std::function<void()> tick = [&progress]() { progress.tick(); };

    for (FitModel model : request.models) {
        ModelResult mr;
        mr.model = model;
        mr.freeParameters = freeParameters(request, model);
        mr.t = t;
        const bool dispersion = model == FitModel::Dispersion;
        const bool shaped = hasShape(model);
        mr.shape = dispersion ? request.pd : request.eta;
        if (!shaped) mr.shape = Range{0, 0};
        const bool tFree = !t.fixed();
        const bool shapeFree = shaped && !mr.shape.fixed();

        // 1. Global stage: every point of the grid.
        mr.tGrid = gridValues(t, request.tPoints, true);
        mr.shapeGrid = shaped ? gridValues(mr.shape, request.shapePoints, dispersion) : std::vector<double>{0.0};
        const int nt = static_cast<int>(mr.tGrid.size());
        const int ns = static_cast<int>(mr.shapeGrid.size());
        mr.gridObjective.assign(at(nt * ns), infinity);
        parallelFor(nt * ns, threads, tick, [&](int index, Scratch& scratch) {
            const int i = index % nt;
            const int j = index / nt;
            objective.evaluate(pointAt(model, mr.tGrid[at(i)], mr.shapeGrid[at(j)]), scratch.space, scratch.value);
            mr.gridObjective[at(index)] = scratch.value.objective;
            ++evaluations;
        });
        const auto grid = [&](int i, int j) { return mr.gridObjective[at(j * nt + i)]; };

        // 2. Local stage: from the best local minima of the grid.
        std::vector<int> starts;
        for (int j = 0; j < ns; ++j)
            for (int i = 0; i < nt; ++i) {
                const double v = grid(i, j);
                if (!std::isfinite(v)) continue;
                bool minimum = true;
                for (int dj = -1; dj <= 1 && minimum; ++dj)
                    for (int di = -1; di <= 1 && minimum; ++di) {
                        const int a = i + di, b = j + dj;
                        if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= nt || b >= ns) continue;
                        const double w = grid(a, b);
                        // Ties go to the first point in grid order.
                        if (w < v || (w == v && b * nt + a < j * nt + i)) minimum = false;
                    }
                if (minimum) starts.push_back(j * nt + i);
            }
        std::sort(starts.begin(), starts.end(),
                  [&](int a, int b) { return mr.gridObjective[at(a)] < mr.gridObjective[at(b)]; });
        if (starts.size() > at(mostLocalStarts)) starts.resize(at(mostLocalStarts));
        const LocalSearch full{objective, model, t, mr.shape, tFree, shapeFree, dispersion};
        std::vector<ProfilePoint> optima(starts.size());
        parallelFor(static_cast<int>(starts.size()), threads, tick, [&](int s, Scratch& scratch) {
            Workspace& space = scratch.space;
            const int index = starts[at(s)];
            long long count = 0;
            optima[at(s)] = full.run(pointAt(model, mr.tGrid[at(index % nt)], mr.shapeGrid[at(index / nt)]), space, count);
            optima[at(s)].massOk = massOkForAll(optima[at(s)].point, tracers);
            evaluations += count;
        });

        // 3. Profile of T: for each grid T the best shape of the grid, moved
        // to the vertex of the parabola through it and its two neighbours
        // when that is better still.
        mr.profile.resize(at(nt));
        const auto coordinate = [&](double v) { return dispersion ? std::log(v) : v; };
        parallelFor(nt, threads, tick, [&](int i, Scratch& scratch) {
            Workspace& space = scratch.space;
            // Shapes of this T from the best; the first whose weights carry
            // the model's mass stands for the profile (the best one, marked,
            // when none does).
            std::vector<int> order(at(ns));
            for (int j = 0; j < ns; ++j) order[at(j)] = j;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return grid(i, a) < grid(i, b); });
            long long count = 0;
            ProfilePoint first;
            bool haveFirst = false;
            for (int best : order) {
                if (!std::isfinite(grid(i, best))) break;
                ProfilePoint p;
                p.point = pointAt(model, mr.tGrid[at(i)], mr.shapeGrid[at(best)]);
                // After the best shape, only trusted ones are worth evaluating.
                if (haveFirst && !massOkForAll(p.point, tracers)) continue;
                objective.evaluate(p.point, space, p.evaluation);
                ++count;
                if (shapeFree && best > 0 && best < ns - 1) {
                    const double u0 = coordinate(mr.shapeGrid[at(best - 1)]), u1 = coordinate(mr.shapeGrid[at(best)]),
                                 u2 = coordinate(mr.shapeGrid[at(best + 1)]);
                    const double y0 = grid(i, best - 1), y1 = grid(i, best), y2 = grid(i, best + 1);
                    const double num = (u1 - u0) * (u1 - u0) * (y1 - y2) - (u1 - u2) * (u1 - u2) * (y1 - y0);
                    const double den = (u1 - u0) * (y1 - y2) - (u1 - u2) * (y1 - y0);
                    if (den != 0 && std::isfinite(num / den)) {
                        const double u = std::clamp(u1 - 0.5 * num / den, u0, u2);
                        ProfilePoint q;
                        q.point = pointAt(model, mr.tGrid[at(i)], dispersion ? std::exp(u) : u);
                        objective.evaluate(q.point, space, q.evaluation);
                        ++count;
                        if (q.evaluation.objective < p.evaluation.objective && massOkForAll(q.point, tracers))
                            p = std::move(q);
                    }
                }
                p.point.beta = p.evaluation.beta;
                p.massOk = massOkForAll(p.point, tracers);
                if (!haveFirst) {
                    first = p;
                    haveFirst = true;
                }
                if (p.massOk) {
                    first = std::move(p);
                    break;
                }
            }
            if (!haveFirst) {
                first.point = pointAt(model, mr.tGrid[at(i)], mr.shapeGrid[0]);
                objective.evaluate(first.point, space, first.evaluation);
                first.massOk = massOkForAll(first.point, tracers);
            }
            mr.profile[at(i)] = std::move(first);
            evaluations += count;
        });
        for (const ProfilePoint& p : mr.profile) {
            if (p.massOk) continue;
            if (mr.untrustedProfilePoints == 0) mr.untrustedBelow = mr.untrustedAbove = p.point.t;
            ++mr.untrustedProfilePoints;
            mr.untrustedBelow = std::min(mr.untrustedBelow, p.point.t);
            mr.untrustedAbove = std::max(mr.untrustedAbove, p.point.t);
        }

        // 4. The minimum over trusted points and the bounds of the intervals.
        double best = infinity;
        for (const ProfilePoint& p : optima)
            if (p.massOk) best = std::min(best, p.evaluation.objective);
        for (const ProfilePoint& p : mr.profile)
            if (p.massOk) best = std::min(best, p.evaluation.objective);
        const int p = mr.freeParameters;
        mr.bound95 = mr.bound68 = undefined;
        if (std::isfinite(best)) {
            if (chi) {
                mr.bound95 = best + boost::math::quantile(boost::math::chi_squared(1.0), level95);
                mr.bound68 = best + boost::math::quantile(boost::math::chi_squared(1.0), level68);
            } else if (n - p > 0) {
                const boost::math::fisher_f f(1.0, static_cast<double>(n - p));
                mr.bound95 = best * (1 + boost::math::quantile(f, level95) / (n - p));
                mr.bound68 = best * (1 + boost::math::quantile(f, level68) / (n - p));
            }
        }

        // 5. Solutions: one per separate stretch of the profile inside the
        // 95 % bound, at the best optimum found inside it.
        std::vector<ProfileValue> values;
        for (const ProfilePoint& q : mr.profile)
            values.push_back({std::log(q.point.t), q.massOk ? q.evaluation.objective : infinity});
        const double bound = std::isfinite(mr.bound95) ? mr.bound95 : best;
        std::vector<std::pair<int, int>> stretches;
        for (int i = 0; i < nt; ++i) {
            if (!(values[at(i)].value <= bound)) continue;
            int e = i;
            while (e + 1 < nt && values[at(e + 1)].value <= bound) ++e;
            stretches.emplace_back(i, e);
            i = e;
        }
        if (stretches.empty()) {
            // The optimum lies between grid points of T: the stretch of its neighbours.
            for (const ProfilePoint& q : optima)
                if (q.massOk && q.evaluation.objective == best) {
                    const auto it = std::lower_bound(mr.tGrid.begin(), mr.tGrid.end(), q.point.t);
                    const int i = std::clamp(static_cast<int>(it - mr.tGrid.begin()), 0, nt - 1);
                    stretches.emplace_back(i, i);
                    break;
                }
        }
        for (const auto& [from, to] : stretches) {
            const double lowT = from > 0 ? mr.tGrid[at(from - 1)] : t.low;
            const double highT = to + 1 < nt ? mr.tGrid[at(to + 1)] : t.high;
            int bestProfile = from;
            for (int i = from; i <= to; ++i)
                if (values[at(i)].value < values[at(bestProfile)].value) bestProfile = i;
            ProfilePoint chosen = mr.profile[at(bestProfile)];
            bool found = chosen.massOk;
            for (const ProfilePoint& q : optima)
                if (q.massOk && q.point.t > lowT && q.point.t < highT &&
                    (!found || q.evaluation.objective < chosen.evaluation.objective)) {
                    chosen = q;
                    found = true;
                }
            if (!found) continue;
            Solution s;
            s.point = chosen.point;
            s.point.beta = chosen.evaluation.beta;
            s.evaluation = chosen.evaluation;
            // The profile with the optimum in its place.
            std::vector<ProfileValue> seq = values;
            const ProfileValue opt{std::log(s.point.t), s.evaluation.objective};
            const auto pos = std::lower_bound(seq.begin(), seq.end(), opt.logT,
                                              [](const ProfileValue& a, double x) { return a.logT < x; });
            const std::size_t at0 = static_cast<std::size_t>(pos - seq.begin());
            seq.insert(pos, opt);
            // The four ends of the intervals, each on a thread of its own.
            std::atomic<long long> count{0};
            // Each end walks from the optimum's shape; every step of the
            // root search starts from the shape the previous one found, a
            // small move away, with a simplex to match.
            const auto profileAt = [&](double tv, double& shape, Workspace& space) {
                LocalSearch at{objective, model, Range{tv, tv}, mr.shape, false, shapeFree, dispersion};
                // The profile is flat in the other parameters at their best:
                // 1e-6 in them is 1e-12 in the objective.
                at.xtol = 1e-6;
                at.maxEvaluations = 100;
                long long used = 0;
                const ProfilePoint best = at.run(pointAt(model, tv, shape), space, used);
                shape = shapeOf(best.point);
                count += used;
                return best.evaluation.objective;
            };
            if (std::isfinite(mr.bound95)) {
                double ends[4] = {0, 0, 0, 0};
                bool opens[4] = {false, false, false, false};
                parallelFor(4, threads, [] {}, [&](int e, Scratch& scratch) {
                    Workspace& space = scratch.space;
                    const double bound = e < 2 ? mr.bound95 : mr.bound68;
                    double shape = shapeOf(s.point);
                    ends[e] = intervalEnd(seq, at0, e % 2 == 0 ? -1 : +1, bound, opens[e],
                                          [&](double tv) { return profileAt(tv, shape, space); });
                });
                s.tLow95 = ends[0];
                s.tHigh95 = ends[1];
                s.tLow68 = ends[2];
                s.tHigh68 = ends[3];
                s.lowOpen = opens[0];
                s.highOpen = opens[1];
                evaluations += count;
            } else {
                s.tLow95 = s.tHigh95 = s.tLow68 = s.tHigh68 = undefined;
            }
            s.onBound = (tFree && (near(s.point.t, t.low) || near(s.point.t, t.high))) ||
                        (shapeFree && (near(shapeOf(s.point), mr.shape.low) || near(shapeOf(s.point), mr.shape.high))) ||
                        (!request.beta.fixed() && (near(s.point.beta, request.beta.low) || near(s.point.beta, request.beta.high)));
            mr.solutions.push_back(std::move(s));
        }
        std::sort(mr.solutions.begin(), mr.solutions.end(),
                  [](const Solution& a, const Solution& b) { return a.evaluation.objective < b.evaluation.objective; });
        for (std::size_t r = 0; r < mr.solutions.size(); ++r) mr.solutions[r].rank = static_cast<int>(r + 1);

        // 6. AICc of the best solution.
        mr.aicc = mr.solutions.empty()
                      ? undefined
                      : rankingAicc(mr.solutions.front().evaluation.tracers, result.chiSquare, p);
        result.models.push_back(std::move(mr));
    }
    result.evaluations = evaluations;
    return result;
}

}  // namespace zorvek::calibration
