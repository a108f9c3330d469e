// Fixed 10-point Gauss-Legendre quadrature.
#pragma once

#include <type_traits>

namespace zorvek {

// Integral of f over [a, b]; f is called exactly ten times, never at a or b.
// f returns a double, or a record of several integrands with + and * double
// taken member by member: each member is then integrated as it would be alone.
template <class Integrand>
auto gaussLegendre10(double a, double b, Integrand&& f);

}  // namespace zorvek

namespace zorvek {

// The rule: half the standard 10-point Gauss-Legendre nodes and weights on
// [-1, 1] (Abramowitz and Stegun, Handbook of Mathematical Functions, table
// 25.4), kept as the single-precision values 0.4869533f ... widened to 64
// bits. The stored weight factors add up to 0.5000000521540642, so a constant
// is integrated with a relative excess of about 1.04e-7.
namespace gauss_legendre_10 {
inline constexpr double nodeFactor[5] = {0.4869532883167267, 0.4325317144393921, 0.33970481157302856,
                                         0.21669769287109375, 0.07443717122077942};
inline constexpr double weightFactor[5] = {0.033335670828819275, 0.0747256726026535, 0.10954319685697556,
                                           0.134633406996727, 0.14776210486888885};
}  // namespace gauss_legendre_10

template <class Integrand>
auto gaussLegendre10(double a, double b, Integrand&& f) {
    using gauss_legendre_10::nodeFactor;
    using gauss_legendre_10::weightFactor;

    // Midpoint and whole width (the factors are already halved).
    const double m = (a + b) * 0.5;
    const double r = b - a;

    // Node pairs from the outermost inwards, the upper node of each pair first.
    using Value = std::decay_t<decltype(f(a))>;
    Value sum{};
    for (int k = 0; k < 5; ++k) {
        const double d = r * nodeFactor[k];
        const Value upper = f(m + d);
        const Value lower = f(m - d);
        const Value pair = (upper + lower) * weightFactor[k];
        sum = k == 0 ? pair : pair + sum;
    }
    return sum * r;
}

}  // namespace zorvek
