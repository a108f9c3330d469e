// Calibration: grid, local optimisation, profile of T, intervals, solutions.
//
// Intervals. With errors known, the profile likelihood bound chi^2 <=
// chi^2_min + Delta, Delta the chi-squared quantile of one degree of freedom
// (3.84 for 95 %, 1.00 for 68.3 %). Without, the nonlinear-regression bound
// SS <= SS_min (1 + F(1, n - p; 1 - alpha) / (n - p)) (Bates and Watts 1988,
// Nonlinear Regression Analysis and Its Applications, sec. 6.1.2; Seber and
// Wild 1989, sec. 5.9.1), with F the Fisher quantile.
//
// Work. The models are calibrated side by side on one pool of threads. Each
// model's work is a chain of stages (grid; local searches and profile rows;
// interval ends), each stage a set of tasks that write only their own result
// slots; the last task of a stage to finish sets up the next. The later
// stages run first, so that the sequential root searches of one model run
// beside the grids of the others instead of after them, and no thread waits
// at a model's boundary. Every result is a function of the request alone,
// whatever the number of threads.
#include "calibration/calibrate.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/tools/minima.hpp>
#include <nlopt.hpp>

#include "calibration/mass_check.hpp"
#include "calibration/task_pool.hpp"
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
using Pool = TaskPool<Scratch>;

// Task priorities: a model's later stages first (see the head of the file).
constexpr int gridPriority = 0, profilePriority = 1, localPriority = 2, endPriority = 3;
// Grid points per task: enough to make handing out tasks cheap, few enough
// that the threads finish a grid together.
constexpr int gridChunk = 16;

// Progress over the stages of the whole calibration.
class Progress {
public:
    Progress(const std::function<void(double)>& report, long long total, const std::function<bool()>& cancelled)
        : report_(report), cancelled_(cancelled), total_(total) {}
    // At the end of every batch of evaluations: a cancelled request stops here.
    void tick(long long count = 1) {
        if (cancelled_ && cancelled_()) throw Cancelled();
        const long long before = done_.fetch_add(count);
        const long long done = before + count;
        if (!report_) return;
        const long long step = std::max<long long>(1, total_ / 100);
        if (done / step == before / step) return;
        std::lock_guard<std::mutex> lock(mutex_);
        report_(std::min(1.0, static_cast<double>(done) / static_cast<double>(total_)));
    }

private:
    const std::function<void(double)>& report_;
    const std::function<bool()>& cancelled_;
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

    // From start, whose objective value is known.
    ProfilePoint run(const ModelPoint& start, const ObjectiveValue& atStart, Workspace& space,
                     long long& evaluations) const {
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
        best.evaluation = atStart;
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

// The profile at one T: the objective minimised over the shape alone, in
// the coordinate u (ETA, or log PD). From a predicted u0 and a step h, a
// bracket of the minimum by steps doubling downhill (Press et al. 2007,
// Numerical Recipes, 3rd ed., sec. 10.1), then Brent's parabolic
// interpolation with golden sections inside it (Brent 1973, Algorithms for
// Minimization without Derivatives, ch. 5; Boost.Math brent_find_minima).
// A one-dimensional minimum needs a handful of evaluations where a simplex
// needs dozens.
struct ShapeSearch {
    const Objective& objective;
    FitModel model;
    Range shape;
    bool shapeFree;
    bool logShape;
    // Brent's relative precision in u: 2^(1 - bits), about 1e-6. The profile
    // is flat in the shape at its best, so 1e-6 in u is 1e-12 in the objective.
    static constexpr int bits = 21;

    double low() const { return logShape ? std::log(shape.low) : shape.low; }
    double high() const { return logShape ? std::log(shape.high) : shape.high; }
    double coordinate(double s) const { return logShape ? std::log(s) : s; }
    double shapeAt(double u) const { return std::clamp(logShape ? std::exp(u) : u, shape.low, shape.high); }
    // The smallest step worth taking from u: a few times Brent's precision.
    double leastStep(double u) const { return 8 * std::ldexp(1.0, 1 - bits) * (std::fabs(u) + 1); }

    // The minimum over u at T = tv; u is the prediction on entry and the
    // minimiser found on return.
    double minimum(double tv, double& u, double h, Workspace& space, long long& evaluations) const {
        ObjectiveValue trial;
        if (!shapeFree) {
            objective.evaluate(pointAt(model, tv, shape.low), space, trial);
            ++evaluations;
            return trial.objective;
        }
        const double uLow = low(), uHigh = high();
        // Every value met, so that Brent's first look at a bracket end costs nothing.
        std::array<std::pair<double, double>, 64> met;
        std::size_t metCount = 0;
        double bestU = std::clamp(u, uLow, uHigh), bestValue = infinity;
        const auto f = [&](double v) {
            for (std::size_t k = 0; k < metCount; ++k)
                if (met[k].first == v) return met[k].second;
            objective.evaluate(pointAt(model, tv, shapeAt(v)), space, trial);
            ++evaluations;
            const double value = trial.objective;
            if (metCount < met.size()) met[metCount++] = {v, value};
            if (value < bestValue) {
                bestValue = value;
                bestU = v;
            }
            return value;
        };
        // 1. Bracket: b below a, then steps of doubling length on past b
        // until the objective rises again or the range ends.
        h = std::max(h, leastStep(u));
        double a = std::clamp(u, uLow, uHigh), fa = f(a);
        double b = std::min(uHigh, a + h);
        if (b == a) b = std::max(uLow, a - h);
        if (b == a) {
            u = a;
            return fa;
        }
        double fb = f(b);
        if (fb > fa) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
        double c = std::clamp(b + 2 * (b - a), uLow, uHigh);
        double fc = c == b ? infinity : f(c);
        for (int steps = 0; fc < fb && steps < 60; ++steps) {
            a = b;
            fa = fb;
            b = c;
            fb = fc;
            c = std::clamp(b + 2 * (b - a), uLow, uHigh);
            fc = c == b ? infinity : f(c);  // b on the range bound: the minimum is there
        }
        // 2. Brent inside [a, c] (or [a, b] when b is the bound).
        const double end = c == b ? b : c;
        boost::uintmax_t iterations = 100;
        boost::math::tools::brent_find_minima(f, std::min(a, end), std::max(a, end), bits, iterations);
        u = bestU;
        return bestValue;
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

// A point of the profile sequence: log T, the objective (+inf where the point
// is not trusted), and the shape coordinate u of the point (ETA, or log PD)
// with how far from it the best shape at that T may lie.
struct ProfileValue {
    double logT;
    double value;
    double shape = 0;
    double spread = 0;  // 0: u is the minimiser; half a grid step for a point of the grid profile
};

// The profile outward from a solution along one side: the solution's point
// first, then that side's points in order of distance from it.
using Walk = std::vector<ProfileValue>;

// An end of an interval in log T (NaN: no interval), open when it is the last
// point of the walk.
struct End {
    double logT = undefined;
    bool open = false;
};

// The first crossing of the bound going outward along the walk: the first
// pair of neighbouring points with the inner one inside (<= bound) and the
// outer one outside brackets it, and the crossing is refined inside that
// bracket only, on the profile itself (`profileAt(x, a, b)`, the objective
// minimised over the other parameters at log T = x between the bracket's
// points a and b), by the Illinois variant of regula falsi (Dowell and
// Jarratt 1971, BIT 11, 168-174): the profile is far from linear over a grid
// step where the interval is narrow. Regula falsi keeps a bracket, so the end
// never leaves the first one. No interval when the walk starts outside (a
// solution of rank 2 or more may lie above a tighter bound). Every profile
// point evaluated, the end itself included, is appended to `seen`.
// The ends are placed to this distance in log T.
constexpr double endTolerance = 1e-9;

template <class Profile>
End firstCrossing(const Walk& w, double bound, Profile&& profileAt, Walk& seen) {
    if (!(w.front().value <= bound)) return {};
    std::size_t i = 0;
    while (i + 1 < w.size() && w[i + 1].value <= bound) ++i;
    if (i + 1 == w.size()) return {w[i].logT, true};
    const ProfileValue& inside = w[i];
    const ProfileValue& outside = w[i + 1];
    // A point left out by the mass check ends the interval where the trusted points end.
    if (!std::isfinite(outside.value)) return {inside.logT, false};
    ProfileValue a = inside, b = outside;
    double fa = a.value - bound, fb = b.value - bound;
    double x = a.logT - fa * (b.logT - a.logT) / (fb - fa);
    int side = 0;
    for (int iteration = 0; iteration < 12 && std::fabs(b.logT - a.logT) > endTolerance; ++iteration) {
        const ProfileValue px = profileAt(x, a, b);
        const double fx = px.value - bound;
        // An untrusted point inside the bracket: the interval ends at the last trusted one.
        if (!std::isfinite(fx)) return {a.logT, false};
        seen.push_back(px);
        if (fx <= 0) {
            a = px;
            fa = fx;
            if (side == -1) fb /= 2;
            side = -1;
        } else {
            b = px;
            fb = fx;
            if (side == 1) fa /= 2;
            side = 1;
        }
        x = a.logT - fa * (b.logT - a.logT) / (fb - fa);
    }
    if (x != a.logT && x != b.logT) seen.push_back(profileAt(x, a, b));
    return {x, false};
}

// The 95 % and 68 % ends of one side of a solution. The 95 % end is the
// first crossing of its bound; the 68 % one the first crossing of its bound
// on the profile known up to the 95 % end (the points the first search
// evaluated in their places), so it lies between the solution and the 95 %
// end whatever the shape of the profile between grid points.
template <class Profile>
std::array<End, 2> sideEnds(const Walk& w, double bound95, double bound68, Profile&& profileAt) {
    Walk seen;
    const End end95 = firstCrossing(w, bound95, profileAt, seen);
    if (std::isnan(end95.logT)) return {end95, end95};
    const double from = w.front().logT, reach = std::fabs(end95.logT - from);
    const auto distance = [from](const ProfileValue& v) { return std::fabs(v.logT - from); };
    Walk known{w.front()};
    for (std::size_t i = 1; i < w.size() && distance(w[i]) <= reach; ++i) known.push_back(w[i]);
    for (const ProfileValue& v : seen)
        if (distance(v) <= reach) known.push_back(v);
    std::stable_sort(known.begin() + 1, known.end(),
                     [&](const ProfileValue& a, const ProfileValue& b) { return distance(a) < distance(b); });
    Walk unused;
    End end68 = firstCrossing(known, bound68, profileAt, unused);
    // Inside the 68 % bound up to the 95 % end: the two ends meet there.
    if (end68.open) end68.open = end95.open;
    return {end95, end68};
}

// The walk from position p of the sequence in direction dir (-1 or +1).
Walk walkFrom(const std::vector<ProfileValue>& s, std::size_t p, int dir) {
    Walk w;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(p); i >= 0 && i < static_cast<std::ptrdiff_t>(s.size()); i += dir)
        w.push_back(s[static_cast<std::size_t>(i)]);
    return w;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// One model's calibration, stage by stage on the pool: the grid; the local
// searches from its minima and the rows of the profile; the ends of each
// solution's intervals. The last task of a stage to finish sets up the next.
class ModelCalibration {
public:
    ModelCalibration(const FitRequest& request, const Objective& objective, FitModel model, Progress& progress,
                     std::atomic<long long>& evaluations);

    // Adds the grid's tasks; each later stage is added when the one before it ends.
    void start(Pool& pool);
    // The model's result once the pool has run.
    ModelResult finish(bool chiSquare);
    FitModel model() const { return mr_.model; }

private:
    void afterGrid(Pool& pool);
    void localSearch(int s, Scratch& scratch);
    void profileRow(int i, Scratch& scratch);
    void afterSearches(Pool& pool);
    void intervalEndTask(std::size_t solution, int e, Scratch& scratch);

    // Called by every task of a stage at its end; the last one runs next.
    void finished(Pool& pool, void (ModelCalibration::*next)(Pool&)) {
        if (pending_.fetch_sub(1) == 1) (this->*next)(pool);
    }
    double grid(int i, int j) const { return mr_.gridObjective[at(j * nt_ + i)]; }
    bool massOk(const ModelPoint& p) const {
        for (const TracerData& t : request_.tracers)
            if (!massConserved(p, t)) return false;
        return true;
    }

    const FitRequest& request_;
    const Objective& objective_;
    Progress& progress_;
    std::atomic<long long>& evaluations_;
    ModelResult mr_;
    bool dispersion_, tFree_, shapeFree_;
    int nt_, ns_;
    LocalSearch full_;            // over T and the shape
    ShapeSearch shapeSearch_;     // over the shape at one T
    std::vector<ObjectiveValue> gridValues_;  // the whole value at each grid point, as gridObjective
    std::vector<int> starts_;                 // grid indices the local searches start from
    std::vector<ProfilePoint> optima_;        // where they end
    // Per solution of mr_.solutions: the profile with the optimum in its
    // place, the optimum's position in it, and the four ends (low 95, high 95, low 68, high 68).
    struct Interval {
        std::vector<ProfileValue> sequence;
        std::size_t optimum = 0;
        std::array<double, 4> ends{};
        std::array<bool, 4> open{};
    };
    std::vector<Interval> intervals_;
    std::atomic<int> pending_{0};  // tasks of the running stage not yet finished
};

// The ranges and the grid of a model.
ModelResult modelSetUp(const FitRequest& request, FitModel model) {
    ModelResult mr;
    mr.model = model;
    mr.freeParameters = freeParameters(request, model);
    mr.t = tRange(request);
    const bool dispersion = model == FitModel::Dispersion;
    const bool shaped = hasShape(model);
    mr.shape = shaped ? (dispersion ? request.pd : request.eta) : Range{0, 0};
    mr.tGrid = gridValues(mr.t, request.tPoints, true);
    mr.shapeGrid = shaped ? gridValues(mr.shape, request.shapePoints, dispersion) : std::vector<double>{0.0};
    return mr;
}

ModelCalibration::ModelCalibration(const FitRequest& request, const Objective& objective, FitModel model,
                                   Progress& progress, std::atomic<long long>& evaluations)
    : request_(request),
      objective_(objective),
      progress_(progress),
      evaluations_(evaluations),
      mr_(modelSetUp(request, model)),
      dispersion_(model == FitModel::Dispersion),
      tFree_(!mr_.t.fixed()),
      shapeFree_(hasShape(model) && !mr_.shape.fixed()),
      nt_(static_cast<int>(mr_.tGrid.size())),
      ns_(static_cast<int>(mr_.shapeGrid.size())),
      full_{objective, model, mr_.t, mr_.shape, tFree_, shapeFree_, dispersion_},
      shapeSearch_{objective, model, mr_.shape, shapeFree_, dispersion_} {}

// 1. Global stage: every point of the grid.
void ModelCalibration::start(Pool& pool) {
    const int count = nt_ * ns_;
    mr_.gridObjective.assign(at(count), infinity);
    gridValues_.resize(at(count));
    pending_ = (count + gridChunk - 1) / gridChunk;
    for (int from = 0; from < count; from += gridChunk) {
        const int to = std::min(count, from + gridChunk);
        pool.add(gridPriority, [this, from, to, &pool](Scratch& scratch) {
            for (int index = from; index < to; ++index) {
                const int i = index % nt_, j = index / nt_;
                ObjectiveValue& value = gridValues_[at(index)];
                objective_.evaluate(pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[at(j)]), scratch.space, value);
                mr_.gridObjective[at(index)] = value.objective;
            }
            evaluations_ += to - from;
            progress_.tick(to - from);
            finished(pool, &ModelCalibration::afterGrid);
        });
    }
}

// 2. Local stage from the best local minima of the grid, and the profile of
// T, both from the grid alone.
void ModelCalibration::afterGrid(Pool& pool) {
    for (int j = 0; j < ns_; ++j)
        for (int i = 0; i < nt_; ++i) {
            const double v = grid(i, j);
            if (!std::isfinite(v)) continue;
            bool minimum = true;
            for (int dj = -1; dj <= 1 && minimum; ++dj)
                for (int di = -1; di <= 1 && minimum; ++di) {
                    const int a = i + di, b = j + dj;
                    if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= nt_ || b >= ns_) continue;
                    const double w = grid(a, b);
                    // Ties go to the first point in grid order.
                    if (w < v || (w == v && b * nt_ + a < j * nt_ + i)) minimum = false;
                }
            if (minimum) starts_.push_back(j * nt_ + i);
        }
    std::sort(starts_.begin(), starts_.end(),
              [&](int a, int b) { return mr_.gridObjective[at(a)] < mr_.gridObjective[at(b)]; });
    if (starts_.size() > at(mostLocalStarts)) starts_.resize(at(mostLocalStarts));
    optima_.resize(starts_.size());
    mr_.profile.resize(at(nt_));
    pending_ = static_cast<int>(starts_.size()) + nt_;
    for (int s = 0; s < static_cast<int>(starts_.size()); ++s)
        pool.add(localPriority, [this, s, &pool](Scratch& scratch) {
            localSearch(s, scratch);
            progress_.tick();
            finished(pool, &ModelCalibration::afterSearches);
        });
    for (int i = 0; i < nt_; ++i)
        pool.add(profilePriority, [this, i, &pool](Scratch& scratch) {
            profileRow(i, scratch);
            progress_.tick();
            finished(pool, &ModelCalibration::afterSearches);
        });
}

void ModelCalibration::localSearch(int s, Scratch& scratch) {
    const int index = starts_[at(s)];
    long long count = 0;
    const ModelPoint start = pointAt(mr_.model, mr_.tGrid[at(index % nt_)], mr_.shapeGrid[at(index / nt_)]);
    ProfilePoint& optimum = optima_[at(s)];
    optimum = full_.run(start, gridValues_[at(index)], scratch.space, count);
    optimum.massOk = massOk(optimum.point);
    evaluations_ += count;
}

// 3. Profile of T at grid T i: the best shape of the grid, moved to the
// vertex of the parabola through it and its two neighbours when that is
// better still. Shapes are tried from the best; the first whose weights
// carry the model's mass stands for the profile (the best one, marked, when
// none does).
void ModelCalibration::profileRow(int i, Scratch& scratch) {
    const auto coordinate = [&](double v) { return dispersion_ ? std::log(v) : v; };
    std::vector<int> order(at(ns_));
    for (int j = 0; j < ns_; ++j) order[at(j)] = j;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return grid(i, a) < grid(i, b); });
    long long count = 0;
    ProfilePoint first;
    bool haveFirst = false;
    for (int best : order) {
        if (!std::isfinite(grid(i, best))) break;
        ProfilePoint p;
        p.point = pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[at(best)]);
        // After the best shape, only trusted ones are worth looking at.
        bool massKnown = false;
        if (haveFirst) {
            if (!massOk(p.point)) continue;
            p.massOk = massKnown = true;
        }
        p.evaluation = gridValues_[at(best * nt_ + i)];
        if (shapeFree_ && best > 0 && best < ns_ - 1) {
            const double u0 = coordinate(mr_.shapeGrid[at(best - 1)]), u1 = coordinate(mr_.shapeGrid[at(best)]),
                         u2 = coordinate(mr_.shapeGrid[at(best + 1)]);
            const double y0 = grid(i, best - 1), y1 = grid(i, best), y2 = grid(i, best + 1);
            const double num = (u1 - u0) * (u1 - u0) * (y1 - y2) - (u1 - u2) * (u1 - u2) * (y1 - y0);
            const double den = (u1 - u0) * (y1 - y2) - (u1 - u2) * (y1 - y0);
            if (den != 0 && std::isfinite(num / den)) {
                const double u = std::clamp(u1 - 0.5 * num / den, u0, u2);
                ProfilePoint q;
                q.point = pointAt(mr_.model, mr_.tGrid[at(i)], dispersion_ ? std::exp(u) : u);
                objective_.evaluate(q.point, scratch.space, q.evaluation);
                ++count;
                if (q.evaluation.objective < p.evaluation.objective && massOk(q.point)) {
                    p = std::move(q);
                    p.massOk = massKnown = true;
                }
            }
        }
        p.point.beta = p.evaluation.beta;
        if (!massKnown) p.massOk = massOk(p.point);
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
        first.point = pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[0]);
        first.evaluation = gridValues_[at(i)];
        first.massOk = massOk(first.point);
    }
    mr_.profile[at(i)] = std::move(first);
    evaluations_ += count;
}

// 4. The minimum over trusted points, the bounds of the intervals, and the
// solutions: one per separate stretch of the profile inside the 95 % bound,
// at the best optimum found inside it; then the ends of their intervals.
void ModelCalibration::afterSearches(Pool& pool) {
    for (const ProfilePoint& p : mr_.profile) {
        if (p.massOk) continue;
        if (mr_.untrustedProfilePoints == 0) mr_.untrustedBelow = mr_.untrustedAbove = p.point.t;
        ++mr_.untrustedProfilePoints;
        mr_.untrustedBelow = std::min(mr_.untrustedBelow, p.point.t);
        mr_.untrustedAbove = std::max(mr_.untrustedAbove, p.point.t);
    }

    double best = infinity;
    for (const ProfilePoint& p : optima_)
        if (p.massOk) best = std::min(best, p.evaluation.objective);
    for (const ProfilePoint& p : mr_.profile)
        if (p.massOk) best = std::min(best, p.evaluation.objective);
    const int n = objective_.observationCount();
    const int k = mr_.freeParameters;
    mr_.bound95 = mr_.bound68 = undefined;
    if (std::isfinite(best)) {
        if (objective_.chiSquare()) {
            mr_.bound95 = best + boost::math::quantile(boost::math::chi_squared(1.0), level95);
            mr_.bound68 = best + boost::math::quantile(boost::math::chi_squared(1.0), level68);
        } else if (n - k > 0) {
            const boost::math::fisher_f f(1.0, static_cast<double>(n - k));
            mr_.bound95 = best * (1 + boost::math::quantile(f, level95) / (n - k));
            mr_.bound68 = best * (1 + boost::math::quantile(f, level68) / (n - k));
        }
    }

    // The profile as a sequence; the shape of a grid point is known to half a grid step.
    const double shapeSpread =
        shapeFree_ && ns_ > 1 ? 0.5 * (shapeSearch_.high() - shapeSearch_.low()) / (ns_ - 1) : 0.0;
    std::vector<ProfileValue> values;
    for (const ProfilePoint& q : mr_.profile)
        values.push_back({std::log(q.point.t), q.massOk ? q.evaluation.objective : infinity,
                          shapeSearch_.coordinate(shapeOf(q.point)), shapeSpread});
    const double bound = std::isfinite(mr_.bound95) ? mr_.bound95 : best;
    std::vector<std::pair<int, int>> stretches;
    for (int i = 0; i < nt_; ++i) {
        if (!(values[at(i)].value <= bound)) continue;
        int e = i;
        while (e + 1 < nt_ && values[at(e + 1)].value <= bound) ++e;
        stretches.emplace_back(i, e);
        i = e;
    }
    if (stretches.empty()) {
        // The optimum lies between grid points of T: the stretch of its neighbours.
        for (const ProfilePoint& q : optima_)
            if (q.massOk && q.evaluation.objective == best) {
                const auto it = std::lower_bound(mr_.tGrid.begin(), mr_.tGrid.end(), q.point.t);
                const int i = std::clamp(static_cast<int>(it - mr_.tGrid.begin()), 0, nt_ - 1);
                stretches.emplace_back(i, i);
                break;
            }
    }
    const Range t = mr_.t;
    for (const auto& [from, to] : stretches) {
        const double lowT = from > 0 ? mr_.tGrid[at(from - 1)] : t.low;
        const double highT = to + 1 < nt_ ? mr_.tGrid[at(to + 1)] : t.high;
        int bestProfile = from;
        for (int i = from; i <= to; ++i)
            if (values[at(i)].value < values[at(bestProfile)].value) bestProfile = i;
        ProfilePoint chosen = mr_.profile[at(bestProfile)];
        bool found = chosen.massOk;
        for (const ProfilePoint& q : optima_)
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
        s.onBound =
            (tFree_ && (near(s.point.t, t.low) || near(s.point.t, t.high))) ||
            (shapeFree_ && (near(shapeOf(s.point), mr_.shape.low) || near(shapeOf(s.point), mr_.shape.high))) ||
            (!request_.beta.fixed() && (near(s.point.beta, request_.beta.low) || near(s.point.beta, request_.beta.high)));
        // The profile with the optimum in its place.
        Interval interval;
        interval.sequence = values;
        const ProfileValue opt{std::log(s.point.t), s.evaluation.objective, shapeSearch_.coordinate(shapeOf(s.point)), 0};
        const auto pos = std::lower_bound(interval.sequence.begin(), interval.sequence.end(), opt.logT,
                                          [](const ProfileValue& a, double x) { return a.logT < x; });
        interval.optimum = static_cast<std::size_t>(pos - interval.sequence.begin());
        interval.sequence.insert(pos, opt);
        mr_.solutions.push_back(std::move(s));
        intervals_.push_back(std::move(interval));
    }

    // 5. The ends of each solution's intervals, a task for each side.
    // Nothing follows them but finish(), after the pool has run.
    if (!std::isfinite(mr_.bound95)) return;
    for (std::size_t s = 0; s < intervals_.size(); ++s)
        for (int e = 0; e < 2; ++e)
            pool.add(endPriority, [this, s, e](Scratch& scratch) { intervalEndTask(s, e, scratch); });
}

// The 95 % and 68 % ends of one side of one interval: e = 0 the low side, 1
// the high side. Each step of the root search minimises the shape at its T from the
// shape interpolated between the bracket's points, a small move away.
//
// The linear-piston model rounds its span 2T/ETA to whole time steps, so its
// objective is a staircase in ETA on the scale of ETA over the span's steps,
// often steeper than the grid shows; a parabolic search stalls on the step
// nearest its start. There each step of the root search runs a simplex with
// a wide first step from the shape the previous one found (from the
// optimum's), which looks past the nearest steps.
void ModelCalibration::intervalEndTask(std::size_t solution, int e, Scratch& scratch) {
    Interval& interval = intervals_[solution];
    long long count = 0;
    const auto smooth = [&](double x, const ProfileValue& a, const ProfileValue& b) {
        const double w = (x - a.logT) / (b.logT - a.logT);
        double u = a.shape + w * (b.shape - a.shape);
        const double step = std::max(std::fabs(b.shape - a.shape), (1 - w) * a.spread + w * b.spread);
        const double value = shapeSearch_.minimum(std::exp(x), u, step, scratch.space, count);
        return ProfileValue{x, value, u, 0};
    };
    double shape = shapeOf(mr_.solutions[solution].point);
    const auto staircase = [&](double x, const ProfileValue&, const ProfileValue&) {
        const double tv = std::exp(x);
        LocalSearch search{objective_, mr_.model, Range{tv, tv}, mr_.shape, false, shapeFree_, dispersion_};
        // The profile is flat in the shape at its best: 1e-6 in it is 1e-12 in the objective.
        search.xtol = 1e-6;
        search.maxEvaluations = 100;
        const ModelPoint start = pointAt(mr_.model, tv, shape);
        objective_.evaluate(start, scratch.space, scratch.value);
        ++count;
        const ProfilePoint best = search.run(start, scratch.value, scratch.space, count);
        shape = shapeOf(best.point);
        return ProfileValue{x, best.evaluation.objective, shapeSearch_.coordinate(shape), 0};
    };
    const Walk walk = walkFrom(interval.sequence, interval.optimum, e == 0 ? -1 : +1);
    const std::array<End, 2> ends = mr_.model == FitModel::LinearPiston
                                        ? sideEnds(walk, mr_.bound95, mr_.bound68, staircase)
                                        : sideEnds(walk, mr_.bound95, mr_.bound68, smooth);
    for (int level = 0; level < 2; ++level) {
        interval.ends[at(2 * level + e)] = std::exp(ends[at(level)].logT);
        interval.open[at(2 * level + e)] = ends[at(level)].open;
    }
    evaluations_ += count;
}

ModelResult ModelCalibration::finish(bool chiSquare) {
    for (std::size_t s = 0; s < mr_.solutions.size(); ++s) {
        Solution& sol = mr_.solutions[s];
        if (std::isfinite(mr_.bound95)) {
            const Interval& interval = intervals_[s];
            sol.tLow95 = interval.ends[0];
            sol.tHigh95 = interval.ends[1];
            sol.tLow68 = interval.ends[2];
            sol.tHigh68 = interval.ends[3];
            sol.lowOpen = interval.open[0];
            sol.highOpen = interval.open[1];
            nestEnds(sol);
        } else {
            sol.tLow95 = sol.tHigh95 = sol.tLow68 = sol.tHigh68 = undefined;
        }
    }
    std::stable_sort(mr_.solutions.begin(), mr_.solutions.end(),
                     [](const Solution& a, const Solution& b) { return a.evaluation.objective < b.evaluation.objective; });
    for (std::size_t r = 0; r < mr_.solutions.size(); ++r) mr_.solutions[r].rank = static_cast<int>(r + 1);

    // 6. AICc of the best solution.
    mr_.aicc = mr_.solutions.empty() ? undefined
                                     : rankingAicc(mr_.solutions.front().evaluation.tracers, chiSquare, mr_.freeParameters);
    return std::move(mr_);
}

}  // namespace

void nestEnds(Solution& s) {
    const double t = s.point.t;
    // std::min/max keep their first argument when the second is NaN.
    s.tLow68 = std::min(s.tLow68, t);
    s.tHigh68 = std::max(s.tHigh68, t);
    s.tLow95 = std::min(std::min(s.tLow95, t), s.tLow68);
    s.tHigh95 = std::max(std::max(s.tHigh95, t), s.tHigh68);
}

Solution profileInterval(const std::vector<double>& logT, const std::vector<double>& value, std::size_t optimum,
                         double t, double bound95, double bound68, const std::function<double(double)>& profile) {
    std::vector<ProfileValue> s;
    for (std::size_t i = 0; i < logT.size(); ++i) s.push_back({logT[i], value[i]});
    const auto profileAt = [&](double x, const ProfileValue&, const ProfileValue&) { return ProfileValue{x, profile(x)}; };
    const std::array<End, 2> low = sideEnds(walkFrom(s, optimum, -1), bound95, bound68, profileAt);
    const std::array<End, 2> high = sideEnds(walkFrom(s, optimum, +1), bound95, bound68, profileAt);
    Solution sol;
    sol.point.t = t;
    sol.tLow95 = std::exp(low[0].logT);
    sol.tHigh95 = std::exp(high[0].logT);
    sol.tLow68 = std::exp(low[1].logT);
    sol.tHigh68 = std::exp(high[1].logT);
    sol.lowOpen = low[0].open;
    sol.highOpen = high[0].open;
    nestEnds(sol);
    return sol;
}

CalibrationResult calibrate(const FitRequest& request) {
    checkRequest(request);
    const bool chi = request.tracers.front().error.kind != ErrorKind::None;
    const Objective objective(request.tracers, chi, request.beta);
    CalibrationResult result;
    result.chiSquare = chi;
    result.observations = objective.observationCount();

    // Work expected, for the progress line: grid points, profile rows and local searches.
    long long total = 0;
    for (FitModel m : request.models) {
        const int shapes = hasShape(m) ? request.shapePoints : 1;
        total += static_cast<long long>(request.tPoints) * (shapes + 1) + mostLocalStarts;
    }
    Progress progress(request.progress, std::max<long long>(total, 1), request.cancelled);
    std::atomic<long long> evaluations{0};

    std::vector<std::unique_ptr<ModelCalibration>> models;
    for (FitModel m : request.models)
        models.push_back(std::make_unique<ModelCalibration>(request, objective, m, progress, evaluations));
    // The grids in the order of the work that follows them, the longest
    // first: that of the last grid to finish is the one left to run alone.
    // Dispersion evaluations cost most, then the exponential piston's; the
    // linear piston's are cheap and piston flow has no shape to search.
    const auto chainRank = [](FitModel m) {
        switch (m) {
            case FitModel::Dispersion: return 0;
            case FitModel::ExponentialPiston: return 1;
            case FitModel::LinearPiston: return 2;
            case FitModel::PistonFlow: return 3;
        }
        return 4;
    };
    std::vector<ModelCalibration*> byChain;
    for (const auto& m : models) byChain.push_back(m.get());
    std::stable_sort(byChain.begin(), byChain.end(), [&](const ModelCalibration* a, const ModelCalibration* b) {
        return chainRank(a->model()) < chainRank(b->model());
    });
    Pool pool;
    for (ModelCalibration* m : byChain) m->start(pool);
    pool.run(std::max(1, request.threads));
    for (const auto& m : models) result.models.push_back(m->finish(chi));
    result.evaluations = evaluations;
    return result;
}

}  // namespace zorvek::calibration
