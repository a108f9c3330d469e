// Dispersion-model weights of whole runs of lags: the 10-point quadrature of
// the decayed and the helium integrand over each lag's interval
// [(k - 1) dt, k dt], and of their derivatives with respect to tau (the slope
// of a lag's weight under a shift of its interval). The one place where both
// the classic run's fast path and the calibration's sparse run form them.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "state/state.hpp"

namespace zorvek {

// Where the weights of lags first ... last go, each array indexed by lag.
// A null array is not formed (and its integrand not evaluated, unless another
// array needs it); the slopes need their integrand's array too.
struct DispersionLagArrays {
    double* decayed = nullptr;       // quadrature of dispersionWeight
    double* helium = nullptr;        // quadrature of dispersionHeliumWeight
    double* decayedSlope = nullptr;  // quadrature of d/dtau dispersionWeight
    double* heliumSlope = nullptr;   // quadrature of d/dtau dispersionHeliumWeight
};

// How the exponentials of the nodes are formed.
enum class LagExponentials {
    // By std::exp, the rest of the node's arithmetic in vector lanes where
    // the processor has AVX2: every weight is that of gaussLegendre10 of
    // dispersionNode to the last bit (what the classic run needs).
    Library,
    // By the lanes' own exponential (models/lane_exp.hpp), within two units
    // in the last place of std::exp, with one division per node (1/tau, none
    // with a DispersionNodeTable that holds it) and
    // exp(-(lambda tau + B)) as exp(-lambda tau) exp(-B): a weight is within
    // some tens of units in the last place of the scalar quadrature's, and
    // within about 7.5 x more where the node exponents reach x (the far
    // tails, whose weights are that much smaller). A slope's rate dB/dtau is
    // formed as the difference 1/(4 PD T) - T^2/(4 PD T) tau^-2, so a slope
    // is held to units in the last place of its value times
    // |rate| + 2/(4 PD T) (tests/models/dispersion_lags_test.cpp derives both
    // bounds). Where the processor has FMA the exponential, the rule's pair
    // sums and the slopes' products and sums are fused multiply-adds (one
    // rounding where there were two, within the same bounds): the weights
    // then differ in their last bits from those of an AVX2 processor without
    // FMA, and are the same on every processor with it. Without AVX2 as
    // Library.
    Lanes,
    // Lanes as an AVX2 processor without FMA forms them (for tests).
    LanesUnfused,
    // gaussLegendre10 of dispersionNode lag by lag, no lanes (for tests).
    Scalar,
};

// The node values that depend only on the time step and the decay constant
// (1/tau, tau^-3/2, exp(-lambda tau), (1 - exp(-lambda tau)) / 4.01 and
// lambda exp(-lambda tau) / 4.01 at the ten nodes of every lag), for
// the weights with the lanes' own exponential: kept from one run to the next
// (the runs of a calibration change T and PD, not these), they spare each
// later run a division, a square root and an exponential per node. A weight
// has the same bits whether its nodes came from the table or not.
class DispersionNodeTable {
public:
    static constexpr int mostLags = 1 << 16;  // lags kept at most (50 doubles each)

    // The values of lags 1 ... min(last, mostLags), formed where missing (all
    // anew for another step or decay constant), four lags to a block; null
    // where the lanes are not taken.
    const double* require(double dt, double lambda, int last);
    int formed() const { return formed_; }  // lags held: 1 ... formed()
    double dt() const { return dt_; }
    double lambda() const { return lambda_; }
    const double* values() const { return values_.data(); }  // as require() returned them

private:
    double dt_ = 0, lambda_ = 0;
    int formed_ = 0;
    std::vector<double> values_;
};

// The node tables of one grid, shared read-only by the threads that
// evaluate on it (they depend on the step and the decay constant alone):
// the first thread to ask for a step and decay constant forms its table,
// under a lock, and every thread then reads it without one. A table handed
// out never changes; a request for more lags than it holds forms a larger
// one (at least twice as many lags), the smaller living on while a thread
// still holds it.
class SharedDispersionNodes {
public:
    // A table of dt and lambda holding lags 1 ... min(last, mostLags) (or
    // more); null where the lanes are not taken.
    std::shared_ptr<const DispersionNodeTable> table(double dt, double lambda, int last);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<const DispersionNodeTable>> tables_;  // the largest of each key
};

// Forms lags first ... last (1 <= first). The weight of a lag does not depend
// on which other lags are formed with it, nor on which other arrays are asked
// for, to the last bit. With lanes four lags are taken together, one in each
// lane, by the steps of gaussLegendre10 in their order, and in Library mode
// the nodes by the operations of dispersionNode (square roots and divisions
// are correctly rounded in lanes as in scalar code; no fused multiply-add in
// Library mode, whatever the processor).
// With the lanes' own exponential, `nodes` (if given) supplies the node
// values and keeps them for later calls.
void dispersionLagWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                          LagExponentials how = LagExponentials::Library, DispersionNodeTable* nodes = nullptr);
// The same with the node values of a table formed already (read, not grown;
// its lags up to formed() taken where its step and decay constant are p's).
void dispersionLagWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                          LagExponentials how, const DispersionNodeTable& formed);

// Whether dispersionLagWeights takes the lags in vector lanes on this processor.
bool dispersionLanesAvailable();

}  // namespace zorvek
