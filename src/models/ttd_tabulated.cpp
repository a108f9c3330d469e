#include "models/ttd_tabulated.hpp"

#include <algorithm>
#include <stdexcept>

namespace zorvek::exact {

namespace {

double phi1(double z) { return z == 0 ? 1.0 : -std::expm1(-z) / z; }

double phi2(double z) {
    if (z < 0.5) {
        // sum over n of (-z)^n / (n! (n + 2)): 24 terms reach 1e-30 at z = 1/2.
        double term = 1, sum = 0.5;
        for (int n = 1; n <= 24; ++n) {
            term *= -z / n;
            sum += term / (n + 2);
        }
        return sum;
    }
    return (1 - std::exp(-z) * (1 + z)) / (z * z);
}

// Integral from `from` over a length u of (p + m (tau - from)) e^(-s tau).
double segment(double s, double from, double u, double p, double m) {
    const double z = s * u;
    return std::exp(-s * from) * (p * u * phi1(z) + m * u * u * phi2(z));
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
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double h = a[i + 1] - a[i];
            below_[c][i + 1] =
                below_[c][i] + segment(s, a[i], h, table->left[i], (table->right[i] - table->left[i]) / h);
        }
        for (std::size_t i = n - 1; i-- > 0;) {
            const double h = a[i + 1] - a[i];
            above_[c][i] =
                above_[c][i + 1] + segment(s, a[i], h, table->left[i], (table->right[i] - table->left[i]) / h);
        }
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
    const double h = a[i + 1] - a[i];
    const double m = (table_->right[i] - table_->left[i]) / h;
    return below_[c][i] + segment(rate_[c], a[i], x - a[i], table_->left[i], m);
}

double TabulatedDistribution::beyond(int c, double x) const {
    const std::vector<double>& a = table_->age;
    if (!(x > a.front())) return above_[c].front();
    if (x >= a.back()) return 0;
    const std::size_t i = interval(x);
    const double h = a[i + 1] - a[i];
    const double m = (table_->right[i] - table_->left[i]) / h;
    const double px = table_->left[i] + m * (x - a[i]);
    return above_[c][i + 1] + segment(rate_[c], x, a[i + 1] - x, px, m);
}

Tails TabulatedDistribution::tails(int c, double x) const {
    const std::vector<double>& a = table_->age;
    if (!(x > a.front())) return {0, above_[c].front()};
    if (x >= a.back()) return {below_[c].back(), 0};
    const std::size_t i = interval(x);
    const double h = a[i + 1] - a[i];
    const double m = (table_->right[i] - table_->left[i]) / h;
    const double part = segment(rate_[c], a[i], x - a[i], table_->left[i], m);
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
    const double m = (table_->right[i] - table_->left[i]) / (a[i + 1] - a[i]);
    const double g = table_->left[i] + m * (x - a[i]);
    const double s = rate_[c], e = std::exp(-s * x);
    out[0] = g * e;
    out[1] = (m - s * g) * e;
    out[2] = (s * s * g - 2 * s * m) * e;
}

}  // namespace zorvek::exact
