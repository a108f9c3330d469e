// The exact time convention's forward solution (see exact_response.hpp and
// README, "Exact time convention").
//
// Windows. For a time t let Y be the step that holds t and f = t - start of
// step Y, in [0, dt]. Window j (j = 0 ... Y - 1) belongs to step Y - j and
// covers the transit times [tau_(j-1), tau_j] with tau_(-1) = 0 and
// tau_j = f + j dt; the water older than the record has tau >= tau_(Y-1) = t - t0.
//
// Exponential-piston (ETA >= 1), g(tau) = (ETA/T) exp(-ETA (tau - t_p) / T)
// for tau >= t_p = T (ETA - 1) / ETA: with k = ETA/T + s,
//   G_s(x) = A (1 - exp(-k (x - t_p))),  A = exp(-s t_p) (ETA/T) / k,
// and a whole window past the delay weighs A (1 - q) exp(-k (tau_(j-1) - t_p)),
// q = exp(-k dt): the windows past the delay are a geometric series in j, so
// their sum is one term of R(m) = q R(m - 1) + Cin_m, formed once per
// parameter set. The window across the delay and window 0 are formed apart.
//
// Linear-piston (ETA >= 1), g = ETA / (2T) on [T - T/ETA, T + T/ETA]: a whole
// window inside weighs (ETA / 2T) exp(-s tau_(j-1)) (1 - exp(-s dt)) / s, again
// geometric (q = exp(-s dt)), so a run of whole windows is a difference of
// two terms of R; the windows across the ends of the support are formed apart.
//
// Dispersion: g is the inverse Gaussian density of mean T and shape
// L = T / (2 PD). Tilted by the decay, g(tau) e^(-s tau) is
// M(s) times the inverse Gaussian density of mean T / sqrt(1 + 4 PD T s) and
// the same shape, M(s) = exp((1 - sqrt(1 + 4 PD T s)) / (2 PD)) (Laplace
// transform), and its distribution function is
//   F(x) = Phi(a) + exp(2L/mu) Phi(-b),  a = sqrt(L/x)(x/mu - 1),  b = sqrt(L/x)(x/mu + 1),
// with exp(2L/mu) Phi(-b) = exp(2L/mu) erfc(b / sqrt 2) / 2, or, where
// exp(2L/mu) or erfc would leave the double range, erfcx(b / sqrt 2)
// exp(-a^2 / 2) / 2; above the mean its complement
//   1 - F(x) = Phi(-a) - exp(2L/mu) Phi(-b)
// is formed directly, which keeps the relative accuracy of the upper tail.
#include "models/exact_response.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace zorvek::exact {

namespace {

constexpr int decayedChannel = 0;
constexpr int undecayedChannel = 1;

// Tail mass below which a dispersion window is left out: far below any
// digit a tracer value carries.
constexpr double negligibleMass = 1e-30;

// erfcx(z) = exp(z^2) erfc(z) for z >= 0.
double erfcx(double z) {
    if (z < 12) return std::exp(z * z) * std::erfc(z);
    // Asymptotic series: 1/(z sqrt(pi)) sum (-1)^n (2n - 1)!! / (2 z^2)^n;
    // at z >= 12 its terms fall below 1e-22 by n = 16.
    const double inv = 1 / (2 * z * z);
    double term = 1, sum = 1;
    for (int n = 1; n <= 16; ++n) {
        term *= -(2 * n - 1) * inv;
        sum += term;
    }
    return sum / (z * std::sqrt(std::numbers::pi));
}

// Inverse Gaussian distribution function F and its complement S at x.
struct Tails {
    double lower;  // F(x)
    double upper;  // 1 - F(x)
};

// exp(2 L / mu) of an inverse Gaussian of mean mu and shape L, or 0 where it
// would overflow (the tails then take the scaled complementary error function).
double reflectionFactor(double mean, double shape) {
    const double exponent = 2 * shape / mean;
    return exponent < 600 ? std::exp(exponent) : 0.0;
}

// The tails at x; reflection is reflectionFactor(mean, shape).
Tails inverseGaussian(double x, double mean, double shape, double reflection) {
    if (!(x > 0)) return {0, 1};
    if (std::isinf(x)) return {1, 0};
    const double root = std::sqrt(shape / x);
    const double a = root * ((x - mean) / mean);
    const double b = root * ((x + mean) / mean);
    constexpr double rootHalf = 0.7071067811865475244;
    // exp(2L/mu) Phi(-b) = exp(2L/mu) erfc(b / sqrt 2) / 2 while erfc(b / sqrt 2)
    // is a normal number (b below 37), else erfcx(b / sqrt 2) exp(-a^2/2) / 2.
    const bool direct = reflection != 0 && b < 37;
    const double reflected = direct ? 0.5 * reflection * std::erfc(b * rootHalf)
                                    : 0.5 * erfcx(b * rootHalf) * std::exp(-0.5 * a * a);
    if (a <= 0) {
        const double lower = 0.5 * std::erfc(-a * rootHalf) + reflected;
        return {lower, 1 - lower};
    }
    const double upper = direct ? 0.5 * std::erfc(a * rootHalf) - reflected
                                : 0.5 * std::exp(-0.5 * a * a) * (erfcx(a * rootHalf) - erfcx(b * rootHalf));
    return {1 - upper, upper};
}

// (1 - exp(-s y)) / s, and y for s = 0.
double decayedLength(double s, double y) { return s == 0 ? y : -std::expm1(-s * y) / s; }

void require(bool condition, const std::string& what) {
    if (!condition) throw std::invalid_argument(what);
}

}  // namespace

TracerKind tracerOfCode(double tracerCode) {
    if (isHelium(tracerCode)) return TracerKind::Helium;
    if (isHeliumRatio(tracerCode)) return TracerKind::HeliumTritiumRatio;
    return decays(tracerCode) ? TracerKind::Decaying : TracerKind::Stable;
}

Constants Constants::classic() {
    Constants c;
    c.ln2 = static_cast<double>(0.693f);
    c.fourPi = static_cast<double>(12.56f);
    c.heliumConversion = static_cast<double>(4.01f);
    return c;
}

StepInput stepInputOf(const InputHeader& header, const InputFunction& input) {
    StepInput s;
    s.step = header.timeStep;
    s.start = header.inputStartTime - (isStableIsotope(header.tracerCode) ? leadInSteps * header.timeStep : 0.0);
    for (int k = 1; k <= input.stepCount - 1; ++k) s.values.push_back(input.inputConcentration(k));
    return s;
}

Response::Response(StepInput input, TracerKind tracer, double halfLife, PreRecord preRecord, Constants constants)
    : input_(std::move(input)), tracer_(tracer), pre_(preRecord), constants_(constants) {
    require(!input_.values.empty(), "the record holds no value");
    require(std::isfinite(input_.start), "the start of the record is not finite");
    require(std::isfinite(input_.step) && input_.step > 0, "the time step is not positive and finite");
    for (double v : input_.values) require(std::isfinite(v), "a value of the record is not finite");
    if (tracer_ != TracerKind::Stable) {
        require(std::isfinite(halfLife) && halfLife > 0, "the half-life of a decaying tracer must be positive");
        lambda_ = constants_.ln2 / halfLife;
    }
    switch (pre_.kind) {
    case PreRecordKind::Zero: preValue_ = 0; break;
    case PreRecordKind::Steady: preValue_ = input_.values.front(); break;
    case PreRecordKind::Value:
        require(std::isfinite(pre_.value), "the concentration before the record is not finite");
        preValue_ = pre_.value;
        break;
    }
    used_[decayedChannel] = tracer_ != TracerKind::Stable;
    used_[undecayedChannel] = tracer_ != TracerKind::Decaying;
    rate_[decayedChannel] = lambda_;
    rate_[undecayedChannel] = 0;
    const std::size_t n = input_.values.size();
    for (int c = 0; c < 2; ++c) {
        if (!used_[c]) continue;
        geometric_[c].assign(n + 1, 0.0);
        windows_[c].assign(n + 1, 0.0);
        hermite_[c].assign(4 * (n + 2), 0.0);
    }
}

void Response::setModel(const Shape& shape) {
    const double t = shape.meanTransitTime;
    require(std::isfinite(t) && t > 0, "the mean transit time T must be positive");
    require(shape.beta >= 0 && shape.beta <= 1, "Beta must lie in [0, 1]");
    require(std::isfinite(shape.cBeta), "CBeta is not finite");
    const bool withEta = shape.model == Model::ExponentialPiston || shape.model == Model::LinearPiston;
    if (withEta) require(std::isfinite(shape.eta) && shape.eta >= 1, "ETA must be at least 1");
    if (shape.model == Model::Dispersion) require(std::isfinite(shape.pd) && shape.pd > 0, "PD must be positive");
    shape_ = shape;
    ready_ = true;

    const double dt = input_.step;
    const double eta = shape.eta;
    for (int c = 0; c < 2; ++c) {
        const double s = rate_[c];
        switch (shape.model) {
        case Model::ExponentialPiston: {
            density_ = eta / t;
            lower_ = eta == 1 ? 0.0 : t * (eta - 1) / eta;
            upper_ = std::numeric_limits<double>::infinity();
            k_[c] = density_ + s;
            scale_[c] = std::exp(-s * lower_) * density_ / k_[c];
            q_[c] = std::exp(-k_[c] * dt);
            break;
        }
        case Model::LinearPiston: {
            density_ = eta / (2 * t);
            lower_ = t - t / eta;
            upper_ = t + t / eta;
            k_[c] = s;
            q_[c] = std::exp(-s * dt);
            break;
        }
        case Model::PistonFlow: break;
        case Model::Dispersion: {
            igShape_ = t / (2 * shape.pd);
            norm_ = std::sqrt(4 * std::numbers::pi / constants_.fourPi);
            const double y = 4 * shape.pd * t * s;
            const double root = std::sqrt(1 + y);
            igMean_[c] = t / root;
            reflection_[c] = reflectionFactor(igMean_[c], igShape_);
            mass_[c] = norm_ * std::exp(-(y / (1 + root)) / (2 * shape.pd));
            if (!used_[c]) break;
            // The transit times outside which a window holds less than
            // negligibleMass of the channel's distribution (bisection keeps
            // the side that holds less).
            const double mean = igMean_[c];
            double lo = 0, hi = mean;
            for (int i = 0; i < 30; ++i) {
                const double mid = 0.5 * (lo + hi);
                (inverseGaussian(mid, mean, igShape_, reflection_[c]).lower < negligibleMass ? lo : hi) = mid;
            }
            cutLow_[c] = lo;
            double top = 2 * mean;
            while (inverseGaussian(top, mean, igShape_, reflection_[c]).upper >= negligibleMass && top < 1e300) top *= 2;
            lo = mean;
            hi = top;
            for (int i = 0; i < 30; ++i) {
                const double mid = 0.5 * (lo + hi);
                (inverseGaussian(mid, mean, igShape_, reflection_[c]).upper < negligibleMass ? hi : lo) = mid;
            }
            cutHigh_[c] = hi;
            break;
        }
        }
    }
    if (shape.model == Model::ExponentialPiston || shape.model == Model::LinearPiston) formGeometricSums();
}

void Response::formGeometricSums() {
    // R(m) = q R(m - 1) + Cin_m, as four interleaved chains
    // R(m) = q^4 R(m - 4) + (Cin_m + q Cin_(m-1) + q^2 Cin_(m-2) + q^3 Cin_(m-3)),
    // so that a step need not wait for the one before it.
    const std::size_t n = input_.values.size();
    const double* cin = input_.values.data();
    for (int c = 0; c < 2; ++c) {
        if (!used_[c]) continue;
        double* r = geometric_[c].data();
        const double q = q_[c], q2 = q * q, q3 = q2 * q, q4 = q2 * q2;
        r[0] = 0;
        for (std::size_t m = 1; m <= std::min<std::size_t>(n, 3); ++m) r[m] = q * r[m - 1] + cin[m - 1];
        for (std::size_t m = 4; m <= n; ++m)
            r[m] = q4 * r[m - 4] + (cin[m - 1] + q * cin[m - 2] + q2 * cin[m - 3] + q3 * cin[m - 4]);
    }
}

Response::Position Response::position(double t) const {
    const double dt = input_.step;
    const int n = static_cast<int>(input_.values.size());
    Position p;
    p.age = t - input_.start;
    if (!(p.age <= n * dt))
        throw std::domain_error("time " + std::to_string(t) + " lies after the end of the record");
    if (p.age < 0) return p;
    p.youngest = std::min(static_cast<int>(std::floor(p.age / dt)) + 1, n);
    p.offset = std::clamp(p.age - (p.youngest - 1) * dt, 0.0, dt);
    return p;
}

double Response::cdf(int c, double x) const {
    const double s = rate_[c];
    switch (shape_.model) {
    case Model::ExponentialPiston:
        return x <= lower_ ? 0.0 : -scale_[c] * std::expm1(-k_[c] * (x - lower_));
    case Model::LinearPiston:
        if (x <= lower_) return 0;
        return density_ * std::exp(-s * lower_) * decayedLength(s, std::min(x, upper_) - lower_);
    case Model::PistonFlow: {
        const double t = shape_.meanTransitTime;
        return x >= t ? std::exp(-s * t) : 0.0;
    }
    case Model::Dispersion: return mass_[c] * inverseGaussian(x, igMean_[c], igShape_, reflection_[c]).lower;
    }
    return 0;
}

double Response::beyond(int c, double x) const {
    const double s = rate_[c];
    switch (shape_.model) {
    case Model::ExponentialPiston: return scale_[c] * std::exp(-k_[c] * std::max(x - lower_, 0.0));
    case Model::LinearPiston: {
        if (x >= upper_) return 0;
        const double from = std::max(x, lower_);
        return density_ * std::exp(-s * from) * decayedLength(s, upper_ - from);
    }
    case Model::PistonFlow: {
        const double t = shape_.meanTransitTime;
        return x < t ? std::exp(-s * t) : 0.0;
    }
    case Model::Dispersion: return mass_[c] * inverseGaussian(x, igMean_[c], igShape_, reflection_[c]).upper;
    }
    return 0;
}

int Response::firstWindowFrom(double x, double f, int y) const {
    // The smallest j in 1 ... y with tau_(j-1) = f + (j - 1) dt >= x, else y + 1.
    const double dt = input_.step;
    int first = 1;
    if (x > f) first = 1 + static_cast<int>(std::min(std::ceil((x - f) / dt), static_cast<double>(y)));
    while (first > 1 && f + (first - 2) * dt >= x) --first;
    while (first <= y && f + (first - 1) * dt < x) ++first;
    return first;
}

double Response::epmSum(int c, const Position& p) const {
    const double dt = input_.step;
    const double f = p.offset;
    const int y = p.youngest;
    const double* cin = input_.values.data();  // step i at cin[i - 1]
    const double tp = lower_;
    // First whole window past the delay: the smallest j >= 1 with
    // tau_(j-1) >= t_p, or y + 1 when the delay reaches before the record.
    const int first = firstWindowFrom(tp, f, y);

    // Window 0 and the window across the delay.
    double sum = cin[y - 1] * cdf(c, f);
    const int across = first - 1;
    if (across >= 1 && across <= y - 1) sum += cin[y - across - 1] * cdf(c, f + across * dt);
    if (first <= y - 1) {
        const double start = std::exp(-k_[c] * (f + (first - 1) * dt - tp));
        sum += scale_[c] * -std::expm1(-k_[c] * dt) * start * geometric_[c][static_cast<std::size_t>(y - first)];
    }
    return sum;
}

double Response::lpmSum(int c, const Position& p) const {
    const double dt = input_.step;
    const double f = p.offset;
    const int y = p.youngest;
    const double* cin = input_.values.data();
    const double s = rate_[c];
    // Whole windows inside the support: j = first ... last (none when last < first).
    const int first = firstWindowFrom(lower_, f, y);
    int last = static_cast<int>(std::clamp(std::floor((upper_ - f) / dt), -1.0, static_cast<double>(y)));
    while (last < y && f + (last + 1) * dt <= upper_) ++last;
    while (last >= 0 && f + last * dt > upper_) --last;
    last = std::min(last, y - 1);

    auto window = [&](int j) {
        const double from = j == 0 ? 0.0 : f + (j - 1) * dt;
        return cin[y - j - 1] * (cdf(c, f + j * dt) - cdf(c, from));
    };
    double sum = window(0);
    const int explicitFrom = std::max(first - 1, 1);
    const int explicitTo = std::min(last + 1, y - 1);
    for (int j = explicitFrom; j <= explicitTo; ++j)
        if (j < first || j > last) sum += window(j);
    if (first <= last) {
        const std::vector<double>& r = geometric_[c];
        const std::size_t m1 = static_cast<std::size_t>(y - first);
        const std::size_t m2 = static_cast<std::size_t>(y - last - 1);
        const double q = s == 0 ? 1.0 : std::exp(-s * dt * static_cast<double>(m1 - m2));
        const double run = r[m1] - q * r[m2];
        sum += density_ * std::exp(-s * (f + (first - 1) * dt)) * decayedLength(s, dt) * run;
    }
    return sum;
}

double Response::pistonSum(int c, const Position& p) const {
    const double t = shape_.meanTransitTime;
    const double entry = p.age - t;
    if (entry < 0) return 0;
    const int n = static_cast<int>(input_.values.size());
    const int step = std::min(static_cast<int>(std::floor(entry / input_.step)) + 1, n);
    return input_.values[static_cast<std::size_t>(step - 1)] * std::exp(-rate_[c] * t);
}

void Response::dispersionWindows(int c, double f, int last) {
    const double dt = input_.step;
    const double mean = igMean_[c];
    const double reflection = reflection_[c];
    double* w = windows_[c].data();
    // Windows wholly below cutLow or above cutHigh hold less than
    // negligibleMass and are left out: the sums take windowFrom ... windowTo.
    int from = last + 1, to = -1;
    Tails previous{0, 1};  // at tau_(-1) = 0
    bool previousKnown = true;
    double previousX = 0;
    for (int j = 0; j <= last; ++j) {
        const double x = f + j * dt;
        if (previousX >= cutHigh_[c]) break;
        if (x <= cutLow_[c]) {
            previousKnown = false;
        } else {
            if (!previousKnown) previous = inverseGaussian(previousX, mean, igShape_, reflection);
            const Tails here = inverseGaussian(x, mean, igShape_, reflection);
            const double share = previousX > mean ? previous.upper - here.upper : here.lower - previous.lower;
            w[j] = mass_[c] * share;
            from = std::min(from, j);
            to = j;
            previous = here;
            previousKnown = true;
        }
        previousX = x;
    }
    windowFrom_[c] = from;
    windowTo_[c] = to;
}

double Response::dispersionDot(int c, int youngest) const {
    const double* cin = input_.values.data();
    const double* w = windows_[c].data();
    const int to = std::min(windowTo_[c], youngest - 1);
    double sum = 0;
    for (int j = windowFrom_[c]; j <= to; ++j) sum += cin[youngest - j - 1] * w[j];
    return sum;
}

bool Response::dispersionInterpolates() const {
    // G between the grid points j dt by the Hermite polynomial of degree 7
    // from G and its first three derivatives at both ends. Its error is
    // below G^(8) (dt/2)^8 / 8!: relative to the value, some 6e-9 where the
    // distribution's narrowest scale (its standard deviation, or its mode for
    // the skewed ones) is nine steps, falling as that scale^-8; taken from 20
    // steps on (some 1e-11).
    for (int c = 0; c < 2; ++c) {
        if (!used_[c]) continue;
        const double mean = igMean_[c], shape = igShape_;
        const double deviation = std::sqrt(mean * mean * mean / shape);
        const double ratio = 1.5 * mean / shape;
        const double mode = mean * (std::sqrt(1 + ratio * ratio) - ratio);
        if (!(std::min(deviation, mode) >= interpolationScale * input_.step)) return false;
    }
    return true;
}

void Response::dispersionNodes(int last) {
    // Grid points 0 ... last + 1: the normalised distribution function F,
    // the density h and its derivatives h', h'' of each channel, scaled by
    // dt, dt^2 and dt^3 (the derivatives in units of a step). With
    // phi = d ln h / dx = -3/(2x) - L/(2 mu^2) + L/(2 x^2):
    // h' = h phi, h'' = h (phi^2 + phi'), phi' = 3/(2 x^2) - L/x^3.
    const double dt = input_.step;
    for (int c = 0; c < 2; ++c) {
        if (!used_[c]) continue;
        double* row = hermite_[c].data();
        const double mean = igMean_[c], shape = igShape_;
        const double root = std::sqrt(shape / (2 * std::numbers::pi));
        const double rate = shape / (2 * mean * mean);
        for (int j = 0; j <= last + 1; ++j, row += 4) {
            const double x = j * dt;
            if (x <= cutLow_[c] || x >= cutHigh_[c]) {
                row[0] = x <= cutLow_[c] ? 0.0 : 1.0;
                row[1] = row[2] = row[3] = 0;
                continue;
            }
            const double inverse = 1 / x;
            const double density =
                root * std::sqrt(inverse * inverse * inverse) * std::exp(-rate * (x - mean) * (x - mean) * inverse);
            const double phi = -1.5 * inverse - rate + 0.5 * shape * inverse * inverse;
            const double slope = 1.5 * inverse * inverse - shape * inverse * inverse * inverse;
            row[0] = inverseGaussian(x, mean, shape, reflection_[c]).lower;
            row[1] = density * dt;
            row[2] = density * phi * (dt * dt);
            row[3] = density * (phi * phi + slope) * (dt * dt * dt);
        }
    }
}

double Response::dispersionInterpolated(int c, const Position& p) const {
    // Summed by parts: sum_j Cin_(Y-j) (G(tau_j) - G(tau_(j-1))) = sum_j D_j G(tau_j),
    // D_j = Cin_(Y-j) - Cin_(Y-j-1) (D_(Y-1) = Cin_1), and G(tau_j) = G(j dt + f)
    // the Hermite polynomial between grid points j and j + 1 at s = f / dt.
    const double* cin = input_.values.data();
    const double* table = hermite_[c].data();
    const int y = p.youngest;
    double at[4] = {0, 0, 0, 0}, next[4] = {0, 0, 0, 0};
    for (int j = 0; j <= y - 1; ++j) {
        const double d = j < y - 1 ? cin[y - j - 1] - cin[y - j - 2] : cin[0];
        const double* row = table + 4 * static_cast<std::size_t>(j);
        for (int r = 0; r < 4; ++r) {
            at[r] += d * row[r];
            next[r] += d * row[r + 4];
        }
    }
    // The basis: A_r(s) = s^r / r! (1 - s)^4 sum_(k <= 3 - r) C(3 + k, k) s^k
    // for the values at s = 0, B_r(s) = (-1)^r A_r(1 - s) for those at s = 1.
    const auto basis = [](double s, double out[4]) {
        const double w = (1 - s) * (1 - s) * (1 - s) * (1 - s);
        out[0] = w * (1 + s * (4 + s * (10 + s * 20)));
        out[1] = w * s * (1 + s * (4 + s * 10));
        out[2] = w * s * s / 2 * (1 + 4 * s);
        out[3] = w * s * s * s / 6;
    };
    const double s = std::clamp(p.offset / input_.step, 0.0, 1.0);
    double a[4], b[4];
    basis(s, a);
    basis(1 - s, b);
    double sum = 0;
    for (int r = 0; r < 4; ++r) sum += a[r] * at[r] + (r % 2 == 0 ? 1.0 : -1.0) * b[r] * next[r];
    return mass_[c] * sum;
}

void Response::sums(const Position& p, double& decayed, double& undecayed, bool interpolating) const {
    const double dt = input_.step;
    const double oldest = p.youngest == 0 ? 0.0 : p.offset + (p.youngest - 1) * dt;
    double out[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        if (!used_[c]) continue;
        double s = 0;
        if (p.youngest >= 1) {
            switch (shape_.model) {
            case Model::ExponentialPiston: s = epmSum(c, p); break;
            case Model::LinearPiston: s = lpmSum(c, p); break;
            case Model::PistonFlow: s = pistonSum(c, p); break;
            case Model::Dispersion:
                s = interpolating ? dispersionInterpolated(c, p) : dispersionDot(c, p.youngest);
                break;
            }
        }
        if (preValue_ != 0) s += preValue_ * beyond(c, oldest);
        out[c] = s;
    }
    decayed = out[decayedChannel];
    undecayed = out[undecayedChannel];
}

Value Response::finish(const Position& p, double decayed, double undecayed) const {
    const double oldest = p.youngest == 0 ? 0.0 : p.offset + (p.youngest - 1) * input_.step;
    Value v;
    v.olderShare = beyond(undecayedChannel, oldest) / (shape_.model == Model::Dispersion ? norm_ : 1.0);
    double reported = 0;
    switch (tracer_) {
    case TracerKind::Decaying: v.tracer = reported = decayed; break;
    case TracerKind::Stable: v.tracer = reported = undecayed; break;
    case TracerKind::Helium:
    case TracerKind::HeliumTritiumRatio:
        v.tracer = decayed;
        v.helium = (undecayed - decayed) / constants_.heliumConversion;
        // Water that holds no tritium of the record and none before it has
        // no ratio: 0, as the classic session lists it.
        if (tracer_ == TracerKind::Helium) {
            reported = v.helium;
        } else {
            reported = v.tracer == 0 && v.helium == 0 ? 0.0 : v.helium / v.tracer;
        }
        break;
    }
    v.value = (1 - shape_.beta) * reported + shape_.beta * shape_.cBeta;
    return v;
}

Value Response::at(double t) {
    if (!ready_) throw std::logic_error("exact::Response::at before setModel");
    const Position p = position(t);
    if (shape_.model == Model::Dispersion && p.youngest >= 1)
        for (int c = 0; c < 2; ++c)
            if (used_[c]) dispersionWindows(c, p.offset, p.youngest - 1);
    double decayed = 0, undecayed = 0;
    sums(p, decayed, undecayed, false);
    return finish(p, decayed, undecayed);
}

void Response::evaluate(std::span<const double> times, std::span<Value> out) {
    if (!ready_) throw std::logic_error("exact::Response::evaluate before setModel");
    if (times.size() != out.size()) throw std::invalid_argument("times and values differ in length");
    if (shape_.model != Model::Dispersion) {
        for (std::size_t i = 0; i < times.size(); ++i) out[i] = at(times[i]);
        return;
    }
    // Dispersion: the window weights once for every position within a step
    // that the times share, then one sum per time.
    order_.resize(times.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::vector<Position>& positions = positions_;
    positions.resize(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) positions[i] = position(times[i]);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        return positions[a].offset < positions[b].offset;
    });
    int offsets = 0, lastWindow = -1;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const Position& p = positions[order_[i]];
        if (i == 0 || p.offset != positions[order_[i - 1]].offset) ++offsets;
        lastWindow = std::max(lastWindow, p.youngest - 1);
    }
    // Times at several places within a step: the distribution function and
    // its derivatives at the grid points once, and every time's sums
    // interpolated between them.
    if (offsets > 1 && dispersionInterpolates()) {
        if (lastWindow >= 0) dispersionNodes(lastWindow);
        for (std::size_t i = 0; i < times.size(); ++i) {
            double decayed = 0, undecayed = 0;
            sums(positions[i], decayed, undecayed, true);
            out[i] = finish(positions[i], decayed, undecayed);
        }
        return;
    }
    std::size_t g = 0;
    while (g < order_.size()) {
        std::size_t e = g;
        int last = -1;
        while (e < order_.size() && positions[order_[e]].offset == positions[order_[g]].offset) {
            last = std::max(last, positions[order_[e]].youngest - 1);
            ++e;
        }
        if (last >= 0)
            for (int c = 0; c < 2; ++c)
                if (used_[c]) dispersionWindows(c, positions[order_[g]].offset, last);
        for (std::size_t i = g; i < e; ++i) {
            const Position& p = positions[order_[i]];
            double decayed = 0, undecayed = 0;
            sums(p, decayed, undecayed, false);
            out[order_[i]] = finish(p, decayed, undecayed);
        }
        g = e;
    }
}

}  // namespace zorvek::exact
