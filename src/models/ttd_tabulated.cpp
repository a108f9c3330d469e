#include "models/ttd_tabulated.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zorvek::exact {

namespace {

// The series of phi1 and phi2 below z = 1/2: phi1 = sum (-z)^n / (n + 1)!,
// phi2 = sum (-z)^n (n + 1) / (n + 2)!, n = 0 ... 17 (the terms fall below
// 1e-19 at z = 1/2), their coefficients formed once.
constexpr int seriesTerms = 18;
struct SeriesCoefficients {
    double one[seriesTerms], two[seriesTerms];
};
constexpr SeriesCoefficients seriesCoefficients() {
    SeriesCoefficients c{};
    double term = 1;  // (-1)^n / n!
    for (int n = 0; n < seriesTerms; ++n) {
        if (n > 0) term *= -1.0 / n;
        c.one[n] = term / (n + 1);
        c.two[n] = term / (n + 2);
    }
    return c;
}
constexpr SeriesCoefficients series = seriesCoefficients();

// Horner's scheme over the first `terms` coefficients of both series.
template <int terms>
void seriesSums(double z, double& one, double& two) {
    one = series.one[terms - 1];
    two = series.two[terms - 1];
    for (int n = terms - 2; n >= 0; --n) {
        one = one * z + series.one[n];
        two = two * z + series.two[n];
    }
}

// Integral over a length u of (p + m v) e^(-s v) dv, v from 0: u p phi1(z)
// + u^2 m phi2(z), z = s u, with one exponential: phi1 = -expm1(-z)/z,
// phi2 = (-expm1(-z) - z e^(-z)) / z^2 (by its series below z = 1/2, where
// the difference would cancel; 10 terms below z = 1/16, where the 11th
// falls below 1e-19).
double lengthIntegral(double s, double u, double p, double m) {
    const double z = s * u;
    if (z == 0) return u * (p + m * u / 2);
    if (z < 0.5) {
        double one, two;
        if (z < 0.0625) {
            seriesSums<10>(z, one, two);
        } else {
            seriesSums<seriesTerms>(z, one, two);
        }
        return u * (p * one + m * u * two);
    }
    const double em1 = std::expm1(-z);
    const double phi1 = -em1 / z;
    const double phi2 = (-em1 - z * (1 + em1)) / (z * z);
    return u * (p * phi1 + m * u * phi2);
}

// Integral from `from` over a length u of (p + m (tau - from)) e^(-s tau),
// e^(-s from) given.
double segment(double decayAtFrom, double s, double u, double p, double m) {
    return decayAtFrom * lengthIntegral(s, u, p, m);
}

}  // namespace

void TabulatedDistribution::configure(const TabulatedAges* table, const Channels& channels) {
    if (!table || table->age.size() < 2) throw std::invalid_argument("a tabulated distribution needs its table");
    table_ = table;
    const std::vector<double>& a = table->age;
    const std::size_t n = a.size();
    for (int c = 0; c < 2; ++c) {
        const double s = channels.rate[c];
        rate_[c] = s;
        below_[c].assign(n, 0.0);
        above_[c].assign(n, 0.0);
        decay_[c].resize(n);
        slope_.resize(n - 1);
        for (std::size_t i = 0; i < n; ++i) decay_[c][i] = std::exp(-s * a[i]);
        for (std::size_t i = 0; i + 1 < n; ++i) slope_[i] = (table->right[i] - table->left[i]) / (a[i + 1] - a[i]);
        for (std::size_t i = 0; i + 1 < n; ++i)
            below_[c][i + 1] = below_[c][i] + segment(decay_[c][i], s, a[i + 1] - a[i], table->left[i], slope_[i]);
        for (std::size_t i = n - 1; i-- > 0;)
            above_[c][i] = above_[c][i + 1] + segment(decay_[c][i], s, a[i + 1] - a[i], table->left[i], slope_[i]);
    }
}

std::size_t TabulatedDistribution::interval(double x) const {
    const std::vector<double>& a = table_->age;
    const auto it = std::upper_bound(a.begin(), a.end(), x);
    return static_cast<std::size_t>(it - a.begin()) - 1;
}

double TabulatedDistribution::cdf(int c, double x) const {
    const std::vector<double>& a = table_->age;
    if (!(x > a.front())) return 0;
    if (x >= a.back()) return below_[c].back();
    const std::size_t i = interval(x);
    return below_[c][i] + segment(decay_[c][i], rate_[c], x - a[i], table_->left[i], slope_[i]);
}

double TabulatedDistribution::beyond(int c, double x) const {
    const std::vector<double>& a = table_->age;
    if (!(x > a.front())) return above_[c].front();
    if (x >= a.back()) return 0;
    const std::size_t i = interval(x);
    const double m = slope_[i];
    const double px = table_->left[i] + m * (x - a[i]);
    return above_[c][i + 1] + std::exp(-rate_[c] * x) * lengthIntegral(rate_[c], a[i + 1] - x, px, m);
}

Tails TabulatedDistribution::tails(int c, double x) const {
    const std::vector<double>& a = table_->age;
    if (!(x > a.front())) return {0, above_[c].front()};
    if (x >= a.back()) return {below_[c].back(), 0};
    const std::size_t i = interval(x);
    const double part = segment(decay_[c][i], rate_[c], x - a[i], table_->left[i], slope_[i]);
    return {below_[c][i] + part, above_[c][i] - part};
}

bool TabulatedDistribution::interpolates(int, double dt) const {
    // Worth it where the table's ages lie on average two steps apart or more.
    const std::vector<double>& a = table_->age;
    return (a.back() - a.front()) / static_cast<double>(a.size() - 1) >= 2 * dt;
}

bool TabulatedDistribution::smooth(double lo, double hi) const {
    const std::vector<double>& a = table_->age;
    const auto it = std::lower_bound(a.begin(), a.end(), lo);
    return it == a.end() || *it > hi;
}

void TabulatedDistribution::density(int c, double x, double out[3]) const {
    // h = g e^(-s x), g linear: h' = (g' - s g) e^(-s x), h'' = (s^2 g - 2 s g') e^(-s x).
    const std::vector<double>& a = table_->age;
    const std::size_t i = std::min(interval(x), a.size() - 2);
    const double m = slope_[i];
    const double g = table_->left[i] + m * (x - a[i]);
    const double s = rate_[c], e = std::exp(-s * x);
    out[0] = g * e;
    out[1] = (m - s * g) * e;
    out[2] = (s * s * g - 2 * s * m) * e;
}

}  // namespace zorvek::exact
