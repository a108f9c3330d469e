// Wells made from known models by a convolution written here, apart from
// the program's models: the outflow at any time t of a step input (value k
// held over [t0 + (k - 1) dt, t0 + k dt), the README's input file), each
// step weighted by the integral of the decayed transit-time density
// g(tau) e^(-lambda tau) over the ages its water has at t. The integrals are
// closed forms:
//   exponential piston (ETA = 1: exponential), g = (eta/T) e^(-eta tau/T + eta - 1)
//     for tau >= T (1 - 1/eta): an exponential integral;
//   piston flow: a delay of exactly T;
//   dispersion, g = (4 pi PD tau/T)^(-1/2) tau^(-1) e^(-(1 - tau/T)^2 / (4 PD tau/T)):
//     the inverse Gaussian density of mean T and shape T / (2 PD), whose
//     decayed integral is e^((l/m)(1 - r)) times the inverse Gaussian
//     distribution function of mean m / r, r = sqrt(1 + 2 m^2 lambda / l)
//     (Chhikara and Folks 1989, The Inverse Gaussian Distribution, sec. 2.2:
//     exponential tilting, and the distribution function
//     F(x) = Phi(sqrt(l/x)(x/m - 1)) + e^(2l/m) Phi(-sqrt(l/x)(x/m + 1))).
// Water older than the record is tracer-free; exact ln 2.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace zorvek::testing {

enum class TruthModel { ExponentialPiston, PistonFlow, Dispersion };

struct Truth {
    TruthModel model = TruthModel::ExponentialPiston;
    double t = 10;     // T
    double shape = 1;  // ETA (exponential piston) or PD (dispersion)
};

// A step input: values[k] over [start + k step, start + (k + 1) step).
struct StepRecord {
    double start = 0, step = 1;
    std::vector<double> values;
    double halfLife = 0;  // 0: no decay
};

namespace detail {

inline double normalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// Inverse Gaussian distribution function of mean m and shape l at x.
inline double inverseGaussianCdf(double x, double m, double l) {
    if (!(x > 0)) return 0;
    const double a = std::sqrt(l / x);
    const double first = normalCdf(a * (x / m - 1));
    const double tail = 0.5 * std::erfc(a * (x / m + 1) / std::numbers::sqrt2);
    const double second = tail > 0 ? std::exp(2 * l / m + std::log(tail)) : 0.0;
    return first + second;
}

// The integral of g(tau) e^(-lambda tau) over tau in [a, b].
inline double window(const Truth& m, double lambda, double a, double b) {
    a = std::max(a, 0.0);
    if (!(b > a)) return 0;
    switch (m.model) {
        case TruthModel::PistonFlow:  // entry time in [t - b, t - a)
            return (m.t > a && m.t <= b) ? std::exp(-lambda * m.t) : 0.0;
        case TruthModel::ExponentialPiston: {
            const double eta = m.shape, rate = eta / m.t + lambda, delay = m.t * (1 - 1 / eta);
            a = std::max(a, delay);
            if (!(b > a)) return 0;
            return eta / m.t * std::exp(eta - 1) / rate * (std::exp(-rate * a) - std::exp(-rate * b));
        }
        case TruthModel::Dispersion: {
            const double mean = m.t, l = m.t / (2 * m.shape);
            const double r = std::sqrt(1 + 2 * mean * mean * lambda / l);
            const double tilted = mean / r;
            return std::exp(l / mean * (1 - r)) * (inverseGaussianCdf(b, tilted, l) - inverseGaussianCdf(a, tilted, l));
        }
    }
    return 0;
}

}  // namespace detail

// The outflow at time t.
inline double outflow(const StepRecord& in, const Truth& m, double t) {
    const double lambda = in.halfLife > 0 ? std::numbers::ln2 / in.halfLife : 0.0;
    if (m.model == TruthModel::PistonFlow) {
        // The value of the step that holds the entry time t - T.
        const double k = std::floor((t - m.t - in.start) / in.step);
        if (!(k >= 0 && k < static_cast<double>(in.values.size()))) return 0;
        return in.values[static_cast<std::size_t>(k)] * std::exp(-lambda * m.t);
    }
    double c = 0;
    for (std::size_t k = 0; k < in.values.size(); ++k) {
        const double from = in.start + static_cast<double>(k) * in.step;
        if (from >= t) break;
        // Water of step k is between t - from - step and t - from old at t.
        c += in.values[k] * detail::window(m, lambda, t - from - in.step, t - from);
    }
    return c;
}

// Observations at `times` with Gaussian noise proportional to the value
// (Cob = C (1 + noise z)), from one seed.
struct Sample {
    double time, value, exact;
};
inline std::vector<Sample> sampleWell(const StepRecord& in, const Truth& m, const std::vector<double>& times,
                                      double noise, std::mt19937_64& rng) {
    std::normal_distribution<double> normal(0, 1);
    std::vector<Sample> out;
    for (const double t : times) {
        const double c = outflow(in, m, t);
        out.push_back({t, c * (1 + noise * normal(rng)), c});
    }
    return out;
}

}  // namespace zorvek::testing
