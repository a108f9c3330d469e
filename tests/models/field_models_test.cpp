// The models of the field in the exact time convention: partial
// exponential, gamma, tabulated, binary mixtures and the unsaturated-zone
// lag. Held against a brute-force quadrature of the convolution written here
// (its own densities, its own Gauss-Legendre rule, no code of the units),
// closed forms, the reductions to the classic models, and the published
// forward references of PyAges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/ttd_table.hpp"
#include "models/exact_response.hpp"
#include "models/ttd_gamma.hpp"
#include "models/ttd_partial_exponential.hpp"
#include "models/ttd_tabulated.hpp"

namespace zorvek {
namespace {

using exact::Distribution;
using exact::Response;
using exact::Shape;
using exact::StepInput;
using exact::TracerKind;

constexpr double tritiumHalfLife = 12.32;
const double lambda = std::numbers::ln2 / tritiumHalfLife;

// ------------------------------------------------------------ the reference

struct Rule {
    std::vector<double> x, w;
};

// The 20-point Gauss-Legendre rule on [-1, 1], by Newton's method.
const Rule& rule() {
    static const Rule r = [] {
        Rule q;
        const int n = 20;
        for (int i = 1; i <= n; ++i) {
            double z = std::cos(std::numbers::pi * (i - 0.25) / (n + 0.5)), d = 0;
            for (int it = 0; it < 100; ++it) {
                double p0 = 1, p1 = z;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                d = n * (z * p1 - p0) / (z * z - 1);
                const double step = p1 / d;
                z -= step;
                if (std::fabs(step) < 1e-16) break;
            }
            q.x.push_back(z);
            q.w.push_back(2 / ((1 - z * z) * d * d));
        }
        return q;
    }();
    return r;
}

// A density as published, with the places where it jumps or is singular.
struct Density {
    std::function<double(double)> g;
    std::vector<double> breaks;
    double horizon;  // beyond it no mass that counts
};

double gauss(const std::function<double(double)>& f, double a, double b) {
    double sum = 0;
    for (std::size_t k = 0; k < rule().x.size(); ++k)
        sum += (b - a) / 2 * rule().w[k] * f((a + b) / 2 + (b - a) / 2 * rule().x[k]);
    return sum;
}

// Integral of f over [a, b] in pieces of at most `width`, split at the
// breaks; a piece that starts at 0 is cut dyadically towards 0 (80 levels)
// for densities singular there (the gamma of alpha < 1).
double integrate(const Density& d, const std::function<double(double)>& f, double a, double b, double width) {
    std::vector<double> cuts{a};
    for (double c : d.breaks)
        if (c > a && c < b) cuts.push_back(c);
    cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    double sum = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int pieces = std::max(1, static_cast<int>(std::ceil((cuts[i + 1] - cuts[i]) / width)));
        const double h = (cuts[i + 1] - cuts[i]) / pieces;
        for (int p = 0; p < pieces; ++p) {
            const double lo = cuts[i] + p * h, hi = lo + h;
            if (lo == 0) {
                double top = hi;
                for (int level = 0; level < 80; ++level, top /= 2) sum += gauss(f, top / 2, top);
            } else {
                sum += gauss(f, lo, hi);
            }
        }
    }
    return sum;
}

// The convolution at t for the step input (value k over [t0 + (k-1) dt, t0 + k dt)),
// decay rate s, water older than the record tracer-free.
double convolution(const Density& d, const StepInput& in, double t, double s) {
    const auto f = [&](double tau) { return d.g(tau) * std::exp(-s * tau); };
    const double age = t - in.start;
    double sum = 0;
    for (std::size_t k = 1; k <= in.values.size(); ++k) {
        const double b = age - (k - 1.0) * in.step, a = std::max(0.0, age - k * in.step);
        if (b <= 0) break;
        if (a >= d.horizon) continue;
        sum += in.values[k - 1] * integrate(d, f, a, std::min(b, d.horizon), in.step / 4);
    }
    return sum;
}

// Partial exponential as Jurgens et al. (2016) draw it: depths of an
// exponential aquifer of thickness H = above + screen + below, age
// Ta ln(H / (H - z)), uniform flow over the screen's depths.
Density partialExponential(double t, double above, double below) {
    const double h = above + 1 + below;
    // Mean of the sampled ages for Ta = 1 over the screen's depths [above, above + 1]:
    // the antiderivative of ln(H / (H - z)) is z ln H + (H - z) ln(H - z) + z.
    const auto antiderivative = [h](double z) {
        return z * std::log(h) + (h > z ? (h - z) * std::log(h - z) : 0.0) + z;
    };
    const double meanForUnitTa = antiderivative(above + 1) - antiderivative(above);
    const double ta = t / meanForUnitTa;
    const double t1 = ta * std::log(h / (h - above));
    const double t2 = below > 0 ? ta * std::log(h / below) : 1e300;
    return {[=](double tau) { return tau >= t1 && tau <= t2 ? h / ta * std::exp(-tau / ta) : 0.0; },
            {t1, t2},
            below > 0 ? t2 : t1 + 80 * ta};
}

Density gammaDensity(double t, double alpha) {
    const double beta = alpha / t;
    return {[=](double tau) {
                return tau <= 0 ? 0.0
                                : std::exp(alpha * std::log(beta) + (alpha - 1) * std::log(tau) - beta * tau -
                                           std::lgamma(alpha));
            },
            {},
            t * (80 + 20 / alpha)};
}

// The test's table: a density rising from 0 at 2 to a peak at 10, falling
// to 0 at 60, with a kink at 25 (raw values, normalised by the reader).
const char* tableText = "age,density\n2,0\n10,4\n25,2\n60,0\n";
std::shared_ptr<const TabulatedAges> testTable() {
    return std::make_shared<TabulatedAges>(readTabulatedAges(tableText, "test table"));
}
Density tableDensity() {
    // Normalised by hand: mass of the raw triangles 8*4/2 + 15*(4+2)/2 + 35*2/2 = 16 + 45 + 35 = 96.
    return {[](double tau) {
                double raw = 0;
                if (tau >= 2 && tau <= 10)
                    raw = 4 * (tau - 2) / 8;
                else if (tau > 10 && tau <= 25)
                    raw = 4 - 2 * (tau - 10) / 15;
                else if (tau > 25 && tau <= 60)
                    raw = 2 - 2 * (tau - 25) / 35;
                return raw / 96;
            },
            {2, 10, 25, 60},
            60};
}

Density mixture(const Density& a, const Density& b, double f) {
    std::vector<double> breaks = a.breaks;
    breaks.insert(breaks.end(), b.breaks.begin(), b.breaks.end());
    return {[=](double tau) { return f * a.g(tau) + (1 - f) * b.g(tau); }, breaks, std::max(a.horizon, b.horizon)};
}

// Inverse Gaussian of the dispersion model (Maloszewski and Zuber 1982).
Density dispersionDensity(double t, double pd) {
    return {[=](double tau) {
                if (tau <= 0) return 0.0;
                return std::sqrt(t / (4 * std::numbers::pi * pd * tau * tau * tau)) *
                       std::exp(-(1 - tau / t) * (1 - tau / t) * t / (4 * pd * tau));
            },
            {},
            t * (20 + 400 * pd)};
}

// ------------------------------------------------------------ fixtures

StepInput tritiumRecord() {
    StepInput in;
    in.start = 1950;
    in.step = 1;
    in.values = {5,   6,   8,   20,  150, 80,  120, 160, 300, 420, 180, 220, 1100, 3000, 1800, 900, 600,
                 400, 320, 300, 260, 250, 160, 130, 120, 100, 80,  75,  70,  60,   55,   50,   42,  38,
                 33,  30,  28,  25,  22,  20,  18,  17,  16,  15,  14,  13,  12,   12,   11,   10,  10};
    return in;
}

Shape pem(double t, double upper, double lower) {
    Shape s;
    s.distribution = Distribution::PartialExponential;
    s.meanTransitTime = t;
    s.upperRatio = upper;
    s.lowerRatio = lower;
    return s;
}

Shape gamma(double t, double alpha) {
    Shape s;
    s.distribution = Distribution::Gamma;
    s.meanTransitTime = t;
    s.alpha = alpha;
    return s;
}

Shape classic(Model model, double t, double eta = 1, double pd = 0) {
    Shape s;
    s.model = model;
    s.meanTransitTime = t;
    s.eta = eta;
    s.pd = pd;
    return s;
}

Shape tabulated() {
    Shape s;
    s.distribution = Distribution::Tabulated;
    s.table = testTable();
    return s;
}

exact::Component componentOf(const Shape& s) { return exact::firstComponent(s); }

Shape mixed(Shape first, const Shape& second, double fraction) {
    first.second = componentOf(second);
    first.fraction = fraction;
    return first;
}

struct Case {
    const char* name;
    Shape shape;
    Density density;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"partial exponential T 20, ratios 0.16 / 0.85", pem(20, 0.16, 0.85), partialExponential(20, 0.16, 0.85)},
        {"partial exponential T 8.3, ratios 1.5 / 0.2", pem(8.3, 1.5, 0.2), partialExponential(8.3, 1.5, 0.2)},
        {"partial exponential T 15, screen to the base (ratio 0.5 / 0)", pem(15, 0.5, 0),
         partialExponential(15, 0.5, 0)},
        {"gamma T 10 alpha 0.5", gamma(10, 0.5), gammaDensity(10, 0.5)},
        {"gamma T 15 alpha 2.5", gamma(15, 2.5), gammaDensity(15, 2.5)},
        {"gamma T 4 alpha 7", gamma(4, 7), gammaDensity(4, 7)},
        {"tabulated (mean 22.4)", tabulated(), tableDensity()},
        {"mixture 0.66 PEM 12 + 0.34 dispersion 30 PD 0.1",
         mixed(pem(12, 0.3, 0.5), classic(Model::Dispersion, 30, 1, 0.1), 0.66),
         mixture(partialExponential(12, 0.3, 0.5), dispersionDensity(30, 0.1), 0.66)},
        {"mixture 0.4 gamma 5 alpha 0.7 + 0.6 tabulated", mixed(gamma(5, 0.7), tabulated(), 0.4),
         mixture(gammaDensity(5, 0.7), tableDensity(), 0.4)},
    };
    return c;
}

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// ------------------------------------------------------------ forward values

TEST(FieldModels, TritiumAndHeliumAtFractionalTimesAgreeWithTheQuadrature) {
    const StepInput in = tritiumRecord();
    for (const Case& c : cases()) {
        Response tritium(in, TracerKind::Decaying, tritiumHalfLife);
        Response helium(in, TracerKind::Helium, tritiumHalfLife);
        tritium.setModel(c.shape);
        helium.setModel(c.shape);
        for (double t : {1955.3, 1963.37, 1964.0, 1977.77, 1999.999}) {
            const double w = convolution(c.density, in, t, lambda);
            const double u = convolution(c.density, in, t, 0);
            EXPECT_LT(relative(tritium.at(t).value, w), 1e-10) << c.name << " at " << t;
            EXPECT_LT(relative(helium.at(t).value, (u - w) / 4.01), 1e-9) << c.name << " at " << t;
        }
        // Many times at once: the same values.
        const std::vector<double> times = {1990.5, 1975.5, 1963.37, 1999.25, 1951.0};
        std::vector<exact::Value> many(times.size());
        tritium.evaluate(times, many);
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_LT(relative(many[i].value, tritium.at(times[i]).value), 1e-12) << c.name << " at " << times[i];
    }
}

TEST(FieldModels, InterpolatedAtManyOffsetsAgreesWithTheWindows) {
    // A wide gamma (deviation and exponential scale over 20 steps) and a
    // table of ages far apart on monthly steps: at several places within a
    // step their distribution function is interpolated between the grid
    // points (the gamma's first 16 steps and the table's intervals that hold
    // one of its ages formed exactly).
    StepInput in;
    in.start = 1900;
    in.step = 1.0 / 12;
    for (int i = 0; i < 1501; ++i) in.values.push_back(10 + 5 * std::sin(0.37 * i) + (i % 97 == 0 ? 400 : 0));
    const Shape shapes[] = {gamma(30, 0.3),
                            gamma(30, 0.8),
                            gamma(30, 2.5),
                            gamma(30, 3.0),
                            gamma(30, 9.0),
                            tabulated(),
                            mixed(gamma(30, 0.5), tabulated(), 0.5)};
    for (const Shape& shape : shapes) {
        const double alpha = shape.alpha;
        Response r(in, TracerKind::HeliumTritiumRatio, tritiumHalfLife);
        r.setModel(shape);
        const std::vector<double> times = {1960.031, 1990.5, 2003.2077, 2024.99};
        std::vector<exact::Value> many(times.size());
        r.evaluate(times, many);
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_LT(relative(many[i].value, r.at(times[i]).value), 1e-10) << "alpha " << alpha << " at " << times[i];
    }
}

// ------------------------------------------------------------ closed forms

TEST(FieldModels, DistributionsHoldUnitMassAndMeanT) {
    // Mass G_0(infinity) = 1 and mean = integral of the tail 1 - G_0(x).
    exact::Channels ch;
    ch.used[0] = ch.used[1] = true;
    ch.rate[0] = lambda;
    exact::PartialExponentialDistribution p;
    exact::GammaDistribution g;
    exact::TabulatedDistribution tab;
    const auto table = testTable();
    struct Unit {
        const char* name;
        const exact::TransitDistribution* unit;
        double mean;
    };
    p.configure(20, 0.16, 0.85, ch);
    const Unit first{"partial exponential", &p, 20};
    g.configure(10, 0.5, ch);
    const Unit second{"gamma", &g, 10};
    tab.configure(table.get(), ch);
    // The table by hand: moments 352/3 + 2250/3 + 3850/3 of the raw mass 96.
    const Unit third{"tabulated", &tab, 6452.0 / 288};
    for (const Unit& u : {first, second, third}) {
        EXPECT_NEAR(u.unit->beyond(1, 0), 1, 1e-14) << u.name;
        EXPECT_NEAR(u.unit->cdf(1, 1e300), 1, 1e-14) << u.name;
        std::vector<double> breaks{u.unit->supportLower(), u.unit->supportUpper()};
        breaks.insert(breaks.end(), table->age.begin(), table->age.end());
        Density none{[](double) { return 0.0; }, breaks, 0};
        const double mean = integrate(
            none, [&](double x) { return u.unit->beyond(1, x); }, 0, 5000, 0.5);
        EXPECT_NEAR(mean, u.mean, 1e-9 * u.mean) << u.name;
    }
    EXPECT_NEAR(table->mean, 6452.0 / 288, 1e-13);
}

TEST(FieldModels, SteadyInputGivesCinTimesTheMeanDecay) {
    // Constant input and the same before the record: C = Cin E[e^(-lambda tau)].
    StepInput in;
    in.start = 1900;
    in.step = 0.5;
    in.values.assign(200, 7.5);
    const double k = lambda;
    // PEM: E = ((1 + n_l)/Ta) e^(-lambda tau_1) (1 - e^(-K (tau_2 - tau_1))) / K, K = 1/Ta + lambda.
    exact::Channels ch;
    exact::PartialExponentialDistribution p;
    p.configure(20, 0.16, 0.85, ch);
    const double ta = p.aquiferMean(), t1 = p.supportLower(), t2 = p.supportUpper(), kk = 1 / ta + k;
    const double pemE = 1.85 / ta * std::exp(-k * t1) * (1 - std::exp(-kk * (t2 - t1))) / kk;
    struct Steady {
        const char* name;
        Shape shape;
        double expected;
    };
    const Steady steady[] = {
        {"gamma alpha 0.5", gamma(10, 0.5), std::pow(1 + k * 10 / 0.5, -0.5)},
        {"gamma alpha 3", gamma(40, 3), std::pow(1 + k * 40 / 3, -3)},
        {"partial exponential", pem(20, 0.16, 0.85), pemE},
        {"mixture gamma + piston flow", mixed(gamma(10, 0.5), classic(Model::PistonFlow, 500), 0.3),
         0.3 * std::pow(1 + k * 10 / 0.5, -0.5) + 0.7 * std::exp(-k * 500)},
        {"tabulated", tabulated(),
         integrate(
             tableDensity(), [&](double tau) { return tableDensity().g(tau) * std::exp(-k * tau); }, 0, 60, 0.5)},
    };
    for (const Steady& s : steady) {
        Response r(in, TracerKind::Decaying, tritiumHalfLife, {exact::PreRecordKind::Steady});
        r.setModel(s.shape);
        for (double t : {1900.0, 1937.3, 1999.9})
            EXPECT_NEAR(r.at(t).value, 7.5 * s.expected, 1e-12 * 7.5) << s.name << " at " << t;
    }
}

TEST(FieldModels, UnitPulsesGiveTheClosedFormWindowIntegrals) {
    StepInput in;
    in.start = 0;
    in.step = 1;
    in.values.assign(40, 0.0);
    in.values[9] = 1;  // over [9, 10)
    const double t = 17.35, a = t - 10, b = t - 9;
    Response r(in, TracerKind::Decaying, tritiumHalfLife);
    // Gamma alpha 2: P(2, z) = 1 - e^(-z) (1 + z); G = (beta/beta')^2 P(2, beta' x).
    const double beta = 2.0 / 6, rate = beta + lambda;
    const auto p2 = [](double z) { return 1 - std::exp(-z) * (1 + z); };
    r.setModel(gamma(6, 2));
    EXPECT_NEAR(r.at(t).value, (beta / rate) * (beta / rate) * (p2(rate * b) - p2(rate * a)), 1e-15);
    // Partial exponential, n_u = 1, n_l = 1 (H = 3 s): tau_1 = Ta ln 1.5,
    // tau_2 = Ta ln 3, g = (3/Ta) e^(-tau/Ta); T = Ta (1 + 2 ln 1.5 - ln 3).
    const double tt = 8;
    const double ta = tt / (1 + 2 * std::log(1.5) - std::log(3.0));
    const double lo = std::max(a, ta * std::log(1.5)), hi = std::min(b, ta * std::log(3.0));
    const double kk = 1 / ta + lambda;
    r.setModel(pem(tt, 1, 1));
    EXPECT_NEAR(r.at(t).value, 3 / ta * (std::exp(-kk * lo) - std::exp(-kk * hi)) / kk, 1e-15);
}

// ------------------------------------------------------------ reductions

TEST(FieldModels, PartialExponentialAndGammaReduceToTheClassicModels) {
    const StepInput in = tritiumRecord();
    struct Reduction {
        const char* name;
        Shape field, classic;
    };
    const Reduction reductions[] = {
        {"PEM without unsampled thickness is EM", pem(12, 0, 0), classic(Model::ExponentialPiston, 12)},
        {"PEM screened to the base is EPM, ETA = 1 + ln(1 + n_u)", pem(17.3, 0.6, 0),
         classic(Model::ExponentialPiston, 17.3, 1 + std::log(1.6))},
        {"PEM screened to the base, n_u = e - 1: ETA 2", pem(30, std::numbers::e - 1, 0),
         classic(Model::ExponentialPiston, 30, 2)},
        {"gamma alpha 1 is EM", gamma(9.4, 1), classic(Model::ExponentialPiston, 9.4)},
    };
    for (const Reduction& c : reductions)
        for (TracerKind kind : {TracerKind::Decaying, TracerKind::HeliumTritiumRatio}) {
            Response field(in, kind, tritiumHalfLife, {exact::PreRecordKind::Steady});
            Response reference(in, kind, tritiumHalfLife, {exact::PreRecordKind::Steady});
            field.setModel(c.field);
            reference.setModel(c.classic);
            for (double t : {1952.5, 1963.37, 1980.0, 2000.7}) {
                EXPECT_LT(relative(field.at(t).value, reference.at(t).value), 1e-12) << c.name << " at " << t;
                EXPECT_NEAR(field.at(t).olderShare, reference.at(t).olderShare, 1e-14) << c.name << " at " << t;
            }
        }
}

// ------------------------------------------------------------ mixtures

TEST(FieldModels, MixtureIsLinearInItsComponents) {
    const StepInput in = tritiumRecord();
    const Shape young = pem(48, 0.16, 0.85);
    const Shape old = classic(Model::PistonFlow, 120);
    const Shape both = mixed(young, old, 0.66);
    Response mix(in, TracerKind::HeliumTritiumRatio, tritiumHalfLife, {exact::PreRecordKind::Value, 5});
    Response a(in, TracerKind::HeliumTritiumRatio, tritiumHalfLife, {exact::PreRecordKind::Value, 5});
    Response b(in, TracerKind::HeliumTritiumRatio, tritiumHalfLife, {exact::PreRecordKind::Value, 5});
    mix.setModel(both);
    a.setModel(young);
    b.setModel(old);
    EXPECT_NEAR(mix.meanAge(), 0.66 * 48 + 0.34 * 120, 1e-12);
    for (double t : {1960.2, 1988.91, 2000.5}) {
        const exact::Value m = mix.at(t), x = a.at(t), y = b.at(t);
        EXPECT_NEAR(m.tracer, 0.66 * x.tracer + 0.34 * y.tracer, 1e-12 * m.tracer) << t;
        EXPECT_NEAR(m.helium, 0.66 * x.helium + 0.34 * y.helium, 1e-12 * m.helium) << t;
        // The ratio is that of the mixed water, not the mixture of ratios.
        EXPECT_NEAR(m.value, m.helium / m.tracer, 1e-12 * m.value) << t;
        EXPECT_NEAR(m.olderShare, 0.66 * x.olderShare + 0.34 * y.olderShare, 1e-14) << t;
    }
    // Fraction 1 and 0: the components alone.
    Shape first = mixed(young, old, 1), second = mixed(young, old, 0);
    mix.setModel(first);
    EXPECT_EQ(mix.at(1988.91).value, a.at(1988.91).value);
    mix.setModel(second);
    EXPECT_EQ(mix.at(1988.91).value, b.at(1988.91).value);
}

// ------------------------------------------------------------ unsaturated zone

TEST(FieldModels, UnsaturatedZoneDecaysTritiumAndLosesItsHelium) {
    // Hand-worked: piston flow T = 10 behind a lag L = 5, 100 TU since the
    // start of the record. Water leaving at t entered the unsaturated zone
    // at t - 15: tritium 100 e^(-15 lambda); helium-3 grows only over the
    // 10 saturated years from the 100 e^(-5 lambda) that reached the water
    // table: 100 e^(-5 lambda) (1 - e^(-10 lambda)) / 4.01, not
    // 100 (1 - e^(-15 lambda)) / 4.01.
    StepInput in;
    in.start = 1950;
    in.step = 1;
    in.values.assign(60, 100.0);
    Shape s = classic(Model::PistonFlow, 10);
    s.uzLag = 5;
    Response tritium(in, TracerKind::Decaying, tritiumHalfLife);
    Response helium(in, TracerKind::Helium, tritiumHalfLife);
    tritium.setModel(s);
    helium.setModel(s);
    EXPECT_NEAR(tritium.at(1990.3).value, 100 * std::exp(-15 * lambda), 1e-12);
    EXPECT_NEAR(helium.at(1990.3).value, 100 * std::exp(-5 * lambda) * (1 - std::exp(-10 * lambda)) / 4.01, 1e-12);
    EXPECT_NEAR(helium.at(1990.3).value, 100 * (std::exp(-5 * lambda) - std::exp(-15 * lambda)) / 4.01, 1e-12);
    // 1963.5: entered at 1948.5, before the record: tracer-free.
    EXPECT_EQ(tritium.at(1963.5).value, 0);
    EXPECT_EQ(tritium.at(1963.5).olderShare, 1);
    EXPECT_NEAR(tritium.at(1966.0).value, 100 * std::exp(-15 * lambda), 1e-12);

    // A gas tracer is not delayed (in equilibrium with the soil air), unless asked.
    StepInput gas;
    gas.start = 1950;
    gas.step = 1;
    for (int i = 0; i < 60; ++i) gas.values.push_back(i);  // value i over [1950 + i, 1951 + i)
    Response cfc(gas, TracerKind::Stable, 0, {}, {}, exact::Phase::Gas);
    cfc.setModel(s);
    EXPECT_EQ(cfc.at(1990.3).value, 30);  // entered at 1980.3
    s.delayGas = true;
    cfc.setModel(s);
    EXPECT_EQ(cfc.at(1990.3).value, 25);  // entered at 1975.3
    Response water(gas, TracerKind::Stable, 0);
    s.delayGas = false;
    water.setModel(s);
    EXPECT_EQ(water.at(1990.3).value, 25);  // deuterium moves with the water
}

TEST(FieldModels, UnsaturatedZoneLagOfADistributionIsItsResponseEarlierAndDecayed) {
    // Any model: C_L(t) = e^(-lambda L) C_0(t - L) for tritium, and helium
    // e^(-lambda L) times the helium of the saturated zone at t - L.
    const StepInput in = tritiumRecord();
    for (const Case& c : cases()) {
        Shape lagged = c.shape;
        lagged.uzLag = 4.3;
        for (TracerKind kind : {TracerKind::Decaying, TracerKind::Helium}) {
            Response with(in, kind, tritiumHalfLife), without(in, kind, tritiumHalfLife);
            with.setModel(lagged);
            without.setModel(c.shape);
            for (double t : {1970.77, 1995.5})
                EXPECT_NEAR(with.at(t).value, std::exp(-lambda * 4.3) * without.at(t - 4.3).value,
                            1e-12 * without.at(t - 4.3).value)
                    << c.name << " at " << t;
        }
    }
}

// ------------------------------------------------------------ refusals

TEST(FieldModels, RefusesParametersTheModelsDoNotAllow) {
    Response r(tritiumRecord(), TracerKind::Decaying, tritiumHalfLife);
    Shape noTable;
    noTable.distribution = Distribution::Tabulated;
    Shape lag = gamma(10, 1);
    lag.uzLag = -1;
    Shape lonelyFraction = gamma(10, 1);
    lonelyFraction.fraction = 0.5;
    const Shape bad[] = {
        pem(10, -0.1, 0),
        pem(10, 0, -1),
        pem(0, 0.1, 0.1),
        gamma(10, 0),
        gamma(-1, 2),
        noTable,
        lag,
        lonelyFraction,
        mixed(gamma(10, 1), gamma(5, 1), 1.2),
        mixed(gamma(10, 1), classic(Model::ExponentialPiston, 5, 0.5), 0.5),
    };
    for (const Shape& s : bad) EXPECT_THROW(r.setModel(s), std::invalid_argument);
    EXPECT_THROW(r.at(1980), std::logic_error);  // the refused set leaves no model
}

// ------------------------------------------------------------ PyAges

// The forward references of PyAges (J.-R. de Dreuzy, CNRS; CC BY 4.0;
// github.com/dreuzy/PyAges, validation/tracerlpm/benchmark/references/
// forward_reference.csv, commit a5d4f27): scipy quad of the convolution
// with an input interpolated linearly between monthly knots at the months'
// middles from 1900 + 1/24 on, tracer-free before the first knot, no decay.
// Their convention differs from the step input for a varying input, so only
// the constant input (100 from the first knot on) is matched exactly:
// C(t) = 100 G_0(t - t0) in both. The stored version of the file holds no
// gamma rows; its exponential rows (EMM) are the gamma of alpha 1 and the
// partial exponential without unsampled thickness, and its EPM rows the
// partial exponential screened to the base. Rows: model, parameters,
// observation year, concentration, covered mass.
TEST(FieldModels, ConstantInputAgreesWithThePublishedForwardReferencesOfPyAges) {
    struct Row {
        const char* name;
        Shape shape;
        double year, concentration, covered;
    };
    const double e15 = std::exp(0.5) - 1, e3 = std::exp(2.0) - 1;  // PEM ratios of EPM ETA 1.5 and 3
    const Row rows[] = {
        {"EMM tau 20 as gamma alpha 1", gamma(20, 1), 1995, 99.133026164345, 0.991330261643},
        {"EMM tau 20 as gamma alpha 1", gamma(20, 1), 2020, 99.751607837333, 0.997516078373},
        {"EMM tau 80 as gamma alpha 1", gamma(80, 1), 1995, 69.485834472378, 0.694858344724},
        {"EMM tau 80 as gamma alpha 1", gamma(80, 1), 2010, 74.702868260625, 0.747028682606},
        {"EMM tau 80 as PEM 0/0", pem(80, 0, 0), 2020, 77.675359595727, 0.776753595957},
        {"EPM tau 40 eta 1.5 as PEM", pem(40, e15, 0), 1995, 95.315624139577, 0.953156241396},
        {"EPM tau 40 eta 1.5 as PEM", pem(40, e15, 0), 2020, 98.165572055589, 0.981655720556},
        {"EPM tau 40 eta 3 as PEM", pem(40, e3, 0), 1995, 99.403517164976, 0.994035171650},
        {"EPM tau 40 eta 3", classic(Model::ExponentialPiston, 40, 3), 2010, 99.806350375873, 0.998063503759},
        {"DM tau 40 DP 0.2", classic(Model::Dispersion, 40, 1, 0.2), 1995, 96.045792789990, 0.960457927900},
        {"DM tau 40 DP 1", classic(Model::Dispersion, 40, 1, 1), 2010, 92.143870863239, 0.921438708632},
        {"DM tau 10 DP 1", classic(Model::Dispersion, 10, 1, 1), 2020, 99.844889305954, 0.998448893060},
    };
    StepInput in;
    in.start = 1900 + 1.0 / 24;
    in.step = 1.0 / 12;
    in.values.assign(12 * 125, 100.0);
    for (const Row& row : rows) {
        Response r(in, TracerKind::Stable, 0);
        r.setModel(row.shape);
        const exact::Value v = r.at(row.year);
        // The reference carries 12 decimals and quad's tolerance 1e-9.
        EXPECT_NEAR(v.value, row.concentration, 2e-9 * row.concentration) << row.name << " " << row.year;
        EXPECT_NEAR(1 - v.olderShare, row.covered, 2e-9) << row.name << " " << row.year;
    }
}

}  // namespace
}  // namespace zorvek
