// Tick values and their labels for linear and logarithmic axes.
#pragma once

#include <string>
#include <vector>

namespace zorvek::plots {

// Labels for the values tickValues gave: plain decimals between 1e-4 and 1e6
// (1960, 0.01), the same number of decimals on a linear axis (0.0, 0.5, 1.0),
// powers of ten beyond (2×10⁻⁵); negative values with a minus sign (−2).
std::vector<std::string> tickLabels(const std::vector<double>& ticks, bool logarithmic);

// True when v is a power of ten (to rounding): the decades of a log axis.
bool isDecade(double v);

// The unlabelled minor ticks of a logarithmic axis whose ticks are decades
// only: 2..9 times each decade inside [lo, hi].
std::vector<double> logMinorTicks(double lo, double hi);

}  // namespace zorvek::plots
