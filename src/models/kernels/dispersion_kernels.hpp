// The dispersion quadrature of whole runs of lags in AVX2 lanes (see
// models/dispersion_lags.hpp for what the weights are and how they are held).
// Call these only where lanesAvailable().
#pragma once

#include "models/dispersion_lags.hpp"

namespace zorvek::kernels {

// Whether the lanes can run here: an AVX2 build on an AVX2 processor.
bool dispersionLanesAvailable();

// Doubles of the node table (DispersionNodeTable) of one block of four lags.
inline constexpr int dispersionPartsPerBlock = 200;

// Lags first ... last with std::exp at every node and the rest of each node
// by the operations of dispersionNode: every weight is gaussLegendre10 of
// dispersionNode to the last bit (the classic run's; built without fused
// operations). decayed, helium and slopes: the integrands and slopes to form.
void dispersionLibraryLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                            bool decayed, bool helium, bool slopes);

// Lags first ... last with the lanes' own exponential (LagExponentials::Lanes
// and LanesUnfused), fused where `fused` (only on a processor with FMA); the
// nodes' parts from `parts` (blocks of four lags from lag first on) or, when
// null, formed here.
void dispersionOwnExpLanes(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                           bool decayed, bool helium, bool slopes, bool fused, const double* parts);

// The node table's values of lags first ... last (whole blocks of four lags).
void formDispersionParts(double dt, double lambda, int first, int last, double* to);

// exp(-x[i]) into y[i], i < count, 0 <= x <= 500, by the lanes' own
// exponential, fused or not (for the tests of its accuracy).
void laneExpNegative(const double* x, double* y, int count, bool fused);

}  // namespace zorvek::kernels
