// A tabulated distribution (input/ttd_table.hpp): a density linear over
// each interval [a_i, a_(i+1)] of the table, from p at a_i with slope m
// (constant for a table of the distribution function), 0 outside the table.
// Per interval in closed form, with u = x - a_i:
//   integral from a_i to x of (p + m (tau - a_i)) e^(-s tau) dtau
//     = e^(-s a_i) (p u phi1(s u) + m u^2 phi2(s u)),
//   phi1(z) = (1 - e^(-z)) / z,  phi2(z) = (1 - e^(-z) (1 + z)) / z^2
// (both by their series for z < 1/2), and G_s at the table's ages summed
// once per parameter set. Its T is the table's mean.
#pragma once

#include <vector>

#include "models/transit_distribution.hpp"

namespace zorvek::exact {

class TabulatedDistribution final : public TransitDistribution {
public:
    // std::invalid_argument without a table (or one of fewer than two ages).
    void configure(const TabulatedAges* table, const Channels& channels);
    Scheme scheme() const override { return Scheme::Windows; }
    double cdf(int c, double x) const override;
    double beyond(int c, double x) const override;
    double mean() const override { return table_->mean; }
    double supportLower() const override { return table_->age.front(); }
    double supportUpper() const override { return table_->age.back(); }
    // G_s is summed, not normalised: mass 1 and tails G_s, G_s(inf) - G_s.
    Tails tails(int c, double x) const override;
    double cutLow(int) const override { return table_->age.front(); }
    double cutHigh(int) const override { return table_->age.back(); }
    double tailsTotal(int c) const override { return below_[c].back(); }
    // Within an interval of the table F is a polynomial of degree 3 times
    // exponentials of s x: its interpolation holds to rounding there; the
    // grid intervals that hold an age of the table are formed exactly.
    bool interpolates(int c, double dt) const override;
    bool smooth(double a, double b) const override;
    void density(int c, double x, double out[3]) const override;

private:
    // The interval that holds x (a_i <= x < a_(i+1)), x inside the table.
    std::size_t interval(double x) const;
    const TabulatedAges* table_ = nullptr;
    double rate_[2] = {0, 0};
    std::vector<double> below_[2], above_[2];  // G_s(a_i), G_s(inf) - G_s(a_i)
    std::vector<double> decay_[2];             // e^(-s a_i)
    std::vector<double> slope_;                // m of interval i
};

}  // namespace zorvek::exact
