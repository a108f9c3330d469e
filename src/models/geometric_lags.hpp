// Exponential-piston lag sums of a whole run by a geometric recursion.
//
// Where both ends of lag k's interval [(k - 1) dt, k dt] lie below the
// exponent bound, the exponential-piston weights of consecutive lags are in
// a fixed ratio: the decayed weight is
//   W_k = F (exp(-K (k - 1) dt) - exp(-K k dt)) = W_1 q^(k - 1),  q = exp(-K dt),
// and the undecayed one U_k = U_1 rho^(k - 1), rho = exp(-ETA dt / T). So the
// sum of output step j over its input steps, G_j = sum_i c_i W_(j - i), obeys
//   G_(j + 1) = q G_j + W_1 c_j,
// and the sums of all output steps cost O(N) instead of O(N^2). The helium
// weight is (U - W) / 4.01: the two sums are formed apart and subtracted.
//
// Accuracy. A recursion with q rounded to 64 bits carries at lag k the error
// k dq (some 1e-13 at lag 1500, one way for every input step), and each step
// rounds the sum. Here q, the first weights and the sums are held in the
// 64-bit mantissa of the x87 long double: the error of q at lag k is below
// k 2^-64 (1e-15 at lag 20 000), that of the rounding of the sums below
// 2^-64 times the number of lags a weight lasts, so the sums come out within
// a few units in the last place of a 64-bit float of the exact sums of the
// weights. The difference U - W of a slowly decaying tracer loses
// log2(U / (U - W)) of the 64 bits, not of the 53.
//
// Where the recursion leaves off:
// - Exponent bound. A weight's exponentials are exp(-min(x, 500)). Past the
//   last lag whose interval lies wholly below the bound the recursion drops
//   the lag that leaves the window (the term W_1 q^L c of lag L + 1); the
//   one lag whose interval straddles the bound keeps its own weight
//   F (exp(-K a) - exp(-500)), and later lags weigh exactly 0, as in the
//   direct loop. A window of input steps that are all 0 gives a sum of
//   exactly 0, as the direct loop's.
// - Lags formed pair by pair. The leading lags whose weights are small
//   differences of exponentials (see epmPairPrefix) are left out of the
//   sums: the caller forms them pair by pair as the direct loop does.
// - The drift of the accumulated grid (see output_concentration.cpp) shifts
//   every interval of output step j by d_j; below the bound a shift d
//   multiplies W by exp(-K d) and U by exp(-ETA d / T), so the first-order
//   correction is -d K G_W and -d (ETA/T) G_U, from the same two sums.
#pragma once

#include <vector>

#include "state/state.hpp"

namespace zorvek {

// Whether this run's sums can be formed by the recursion: a long double of
// at least 64 bits of mantissa, a positive decayed rate K and an ETA not
// below 0 (lagsApply of the fast path holds already).
bool epmGeometricApplies(const ModelParameters& p);

// Whether the weights of one exponential-piston lag are too sensitive to the
// last bits of their interval to be formed once for all output steps: the
// largest rounding error of their exponentials, relative to them, is above
// 1e-11. decayedSize and undecayedSize are the sums of the exponentials that
// enter each weight (|F| times the decayed ones); a tail is an interval
// whose exponents both reach the bound of 500 (its weight is 0). first is
// the tracer's weight (U - W for helium, else W), second the ratio's helium
// weight U - W.
bool epmLagFormedByPair(bool helium, bool ratio, double decayedSize, double undecayedSize, bool decayedTail,
                        bool undecayedTail, double first, double second);

// Number s of leading lags 1 ... s, s <= lags, whose weights are formed pair
// by pair: the lags from 1 on for which epmLagFormedByPair holds, up to the
// first for which it does not. For a geometric weight the test is the same
// on every lag (the decayed weights of a T of tens of thousands of steps:
// all lags) or holds up to some lag and then no more (the helium weight
// U - W grows against U with the lag); the lags it holds for past that are
// those next to the bound of 500, whose weights are below exp(-500) of the
// first lags' and need no care. Costs one or two exponentials per lag up to
// s + 1.
int epmPairPrefix(const ModelParameters& p, bool helium, bool ratio, double dt, int lags);

// The lag sums of an exponential-piston run over the lags k > skip of every
// output step, by the recursion, held in the wide format: formed once for
// the whole run (O(N)), then the drift-corrected sums of any output step in
// O(1). The run's derived values are in p, the step is dt, the input
// c[i - 1] = cin(i) (kept by pointer: it must outlive the sums).
class EpmLagSums {
public:
    void form(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c, int last);

    // Output step j, 2 <= j <= last, whose intervals drift by d: first the
    // tracer's sum (the tritium sum of the helium/tritium ratio, the helium
    // sum (U - W)/4.01 of helium), second the ratio's helium sum (0 for the
    // other tracers).
    void at(int j, double d, double& first, double& second) const;

    // The values `at` gives, of only the output steps steps[0] < steps[1] <
    // ... < steps[count - 1] (each in 2 ... last) with drifts drifts[i],
    // into first[i] and second[i], from sums within some units in the last
    // place of the wide format of those `form` keeps: the recursion runs up
    // to the last of them and keeps no sum of the steps before the first
    // (a fit reads a few hundred of them). `at` is void after this.
    void formAt(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c, int last,
                const int* steps, const double* drifts, int count, double* first, double* second);

    // The lags of one of the two exponentials: the geometric lags skip + 1
    // ... window, whose intervals lie wholly below the exponent bound, and
    // the one lag window + 1 whose interval straddles it.
    struct Exponential {
        long double ratio = 0;      // q = exp(-rate dt)
        long double entering = 0;   // weight of lag skip + 1, the first lag of the sums
        long double leaving = 0;    // q times the weight of lag window: what leaves the window
        long double rate = 0;       // a shift h multiplies every geometric weight by exp(-rate h)
        int window = 0;             // the last lag wholly below the bound (at most the lags of the run)
        bool geometric = false;     // lags skip + 1 ... window are not empty
        bool straddles = false;     // lag window + 1 is in the sums and straddles the bound
        double straddleWeight = 0;  // its weight, formed as the direct loop forms it
        double straddleSlope = 0;   // and its slope with respect to a shift of the interval
    };

    // A wide sum as the two doubles hi + lo whose sum it is (kernels::splitWide):
    // stored and loaded faster than the wide format itself.
    struct SplitSum {
        double hi, lo;
        long double joined() const { return static_cast<long double>(hi) + lo; }
    };

private:
    void setUp(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c, int last);
    // The values of output step j from its two geometric sums.
    void values(int j, double d, long double decayedSum, long double undecayedSum, double& first, double& second) const;

    Exponential decayed_, undecayed_;
    std::vector<long double> decayedSum_, undecayedSum_;  // the geometric sums of output step j at [j]
    std::vector<SplitSum> lateDecayed_, lateUndecayed_;   // formAt: sums from the first step asked for on
    const double* c_ = nullptr;
    long double perConversion_ = 0;  // 1 / 4.01
    bool helium_ = false, ratio_ = false;
};

}  // namespace zorvek
