#include "calibration/error_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "text/errors.hpp"

namespace zorvek::calibration {

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// Ranks 1..n with ties at their mean rank.
std::vector<double> ranks(const std::vector<double>& v) {
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> r(v.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
        const double mean = 0.5 * static_cast<double>(i + j) + 1;
        for (std::size_t k = i; k <= j; ++k) r[order[k]] = mean;
        i = j + 1;
    }
    return r;
}

}  // namespace

const char* errorModelName(ErrorModelKind kind) { return kind == ErrorModelKind::Relative ? "relative" : "constant"; }

ErrorModelKind parseErrorModel(const std::string& source, const std::string& key, const std::string& text) {
    if (text == "constant") return ErrorModelKind::Constant;
    if (text == "relative") return ErrorModelKind::Relative;
    throw InputError(source, key, "'" + text + "' is not an error model (constant, relative)");
}

void RelativeSums::add(double cob, double c) {
    ++n;
    if (!(c > 0) || !std::isfinite(c)) {
        positive = false;
        return;
    }
    const double z = (cob - c) / c;
    q += z * z;
    logModel += std::log(c);
}

RelativeSums& RelativeSums::operator+=(const RelativeSums& o) {
    q += o.q;
    logModel += o.logModel;
    n += o.n;
    positive = positive && o.positive;
    return *this;
}

double relativeDeviance(const RelativeSums& s) {
    if (!s.positive || s.n == 0 || !std::isfinite(s.q)) return std::numeric_limits<double>::infinity();
    const double n = s.n;
    return n * std::log(std::max(s.q, n * 1e-300) / n) + 2 * s.logModel;
}

double relativeIntervalIncrement(int n, int k, double level) {
    if (n - k <= 0) return undefined;
    const boost::math::fisher_f f(1.0, static_cast<double>(n - k));
    return n * std::log1p(boost::math::quantile(f, level) / (n - k));
}

double relativeScale(const RelativeSums& s, int k) {
    if (s.n - k <= 0 || !s.positive) return undefined;
    return std::sqrt(s.q / (s.n - k));
}

ResidualTrend residualTrend(const std::vector<double>& model, const std::vector<double>& observed) {
    ResidualTrend t;
    t.n = static_cast<int>(std::min(model.size(), observed.size()));
    if (t.n < 3) {
        t.rho = t.pValue = undefined;
        return t;
    }
    std::vector<double> size(static_cast<std::size_t>(t.n)), value(model.begin(), model.begin() + t.n);
    for (std::size_t i = 0; i < size.size(); ++i) size[i] = std::fabs(observed[i] - model[i]);
    const std::vector<double> a = ranks(size), b = ranks(value);
    const double mean = 0.5 * (t.n + 1);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - mean) * (b[i] - mean);
        saa += (a[i] - mean) * (a[i] - mean);
        sbb += (b[i] - mean) * (b[i] - mean);
    }
    if (!(saa > 0 && sbb > 0)) {
        t.rho = t.pValue = undefined;
        return t;
    }
    t.rho = sab / std::sqrt(saa * sbb);
    const double dof = t.n - 2;
    if (t.rho >= 1) {
        t.pValue = 0;
        return t;
    }
    const double stat = t.rho * std::sqrt(dof / (1 - t.rho * t.rho));
    t.pValue = boost::math::cdf(boost::math::complement(boost::math::students_t(dof), stat));
    return t;
}

bool suggestsRelative(const ResidualTrend& t) { return t.n >= 10 && t.rho > 0 && t.pValue < 0.01; }

}  // namespace zorvek::calibration
