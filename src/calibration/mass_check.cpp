#include "calibration/mass_check.hpp"

#include <algorithm>
#include <cmath>

#include "models/quadrature.hpp"
#include "models/weights.hpp"

namespace zorvek::calibration {

namespace {

// Cumulative distribution of the dispersion model, an inverse Gaussian of
// mean T and shape T/(2 PD) (Kreft and Zuber 1978, Chem. Eng. Sci. 33,
// 1471-1480): Phi(r (x/T - 1)) + exp(1/PD) Phi(-r (x/T + 1)), r = sqrt(T/(2 PD x)).
double dispersionMass(double t, double pd, double x) {
    if (!(x > 0)) return 0;
    const double r = std::sqrt(t / (2 * pd * x));
    const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    // exp(1/PD) Phi(-z) by its logarithm, so that a small PD does not overflow.
    const double z = r * (x / t + 1);
    const double tail = std::exp(1 / pd + std::log(std::max(phi(-z), 1e-300)));
    return std::min(1.0, phi(r * (x / t - 1)) + (phi(-z) > 0 ? tail : 0.0));
}

}  // namespace

double MassBalance::relativeError() const {
    if (exact == 0) return discrete == 0 ? 0.0 : HUGE_VAL;
    return (discrete - exact) / exact;
}

MassBalance massBalance(const ModelPoint& point, const TracerData& tracer) {
    ModelParameters p = classicParameters(point, tracer);
    p.decayConstant = 0;
    deriveRunValues(p);
    const double dt = tracer.header.timeStep;
    const int n = tracer.input.stepCount;
    const int lags = n - 1;
    const double span = lags * dt;  // transit times after the delay that the record holds
    MassBalance m;
    switch (point.model) {
        case FitModel::PistonFlow:
            // One input step moved by T: nothing is lost.
            m.discrete = m.exact = 1;
            break;
        case FitModel::ExponentialPiston: {
            for (int k = 1; k <= lags; ++k) m.discrete += epmIntervalWeights(p, (k - 1) * dt, k * dt).u;
            m.exact = 1 - std::exp(-p.eta * span / p.meanTransitTime);
            break;
        }
        case FitModel::Dispersion: {
            const auto g = [&p](double tau) { return dispersionWeight(p, tau); };
            for (int k = 1; k <= lags; ++k) m.discrete += gaussLegendre10((k - 1) * dt, k * dt, g);
            m.exact = dispersionMass(p.meanTransitTime, p.pd, span);
            break;
        }
        case FitModel::LinearPiston: {
            // Steps of equal weight over the span 2T/ETA after the delay.
            const int steps = std::min(linearStepCount(p, dt), n);
            m.discrete = std::max(steps, 0) * (p.eta * dt * halfStep / p.meanTransitTime);
            m.exact = std::min(1.0, n * dt / (2 * p.meanTransitTime / p.eta));
            break;
        }
    }
    return m;
}

bool massConserved(const ModelPoint& point, const TracerData& tracer) {
    return std::fabs(massBalance(point, tracer).relativeError()) <= massTolerance;
}

}  // namespace zorvek::calibration
