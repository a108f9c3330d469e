// The split of a wide (x87 long double) sum into two doubles, for the
// exponential-piston recursion (models/geometric_lags.cpp), whose sums are
// stored and loaded faster so than in the wide format itself. An inline
// header of the kernels' folder that models/ may include: the inline
// assembly stays here.
#pragma once

namespace zorvek::kernels {

// A wide number g as the two doubles hi + lo whose sum it is: hi the double
// nearest to g, lo = g - hi, exact in the wide format; with x87's 64 bits lo
// has at most 64 - 53 bits, so it is exact as a double too (for any g far
// from the double range's ends). A wider format (quadruple precision) keeps
// 106 of its bits.
inline void splitWide(long double g, double& hi, double& lo) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && __LDBL_MANT_DIG__ == 64
    // With GCC straight from the x87 register: hi rounded into its place, g - hi
    // formed against it there and rounded into lo (the compiler's own code takes
    // hi through a vector register and the stack). The roundings of the lines below.
    asm("fstl %0\n\tfsubl %0\n\tfstpl %1" : "=m"(hi), "=m"(lo) : "t"(g) : "st");
#else
    const double h = static_cast<double>(g);
    hi = h;
    lo = static_cast<double>(g - h);
#endif
}

}  // namespace zorvek::kernels
