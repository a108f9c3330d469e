// The error model of data without stated errors, and what it adds to the
// objective.
//
// constant: one unknown sigma for every observation; the objective is SS and
// its intervals and AICc those of nonlinear least squares.
//
// relative: sigma_i = s C_i, proportional to the model value C_i at the
// observation, with one common unknown scale s (the relative error, the same
// for every observation and tracer). The Gaussian log-likelihood is
//   -2 ln L = n ln(2 pi) + 2 n ln s + 2 sum ln C_i + Q / s^2,
//   Q = sum ((Cob_i - C_i) / C_i)^2,
// minimised over s at s^2 = Q / n. With s profiled out, and the constants
// n ln(2 pi) + n dropped, the objective is the deviance
//   D = n ln(Q / n) + 2 sum ln C_i,
// the analogue of n ln(SS / n) of the constant model (the same constants
// dropped there), so that the AICc of the two error models can be compared.
// The sum of ln C_i stays: without it the objective would be that of a
// weighted least-squares fit whose weights move with the parameters, and the
// fit would favour large model values (a larger C shrinks every weighted
// residual). D is only defined where every model value is positive; the
// objective is +inf elsewhere.
// The intervals use the rule of the SS path written for a deviance: the SS
// bound SS <= SSmin (1 + F(1, n-p; 1-alpha) / (n-p)) is
//   n ln SS <= n ln SSmin + n ln(1 + F / (n - p)),
// and D is bounded by the same increment. The scale reported is
// s = sqrt(Q / (n - p)), the residual standard error of the weighted fit.
#pragma once

#include <string>
#include <vector>

namespace zorvek::calibration {

enum class ErrorModelKind {
    Constant,  // one unknown sigma: SS
    Relative,  // sigma proportional to the model value, one unknown scale
};

// "constant" or "relative".
const char* errorModelName(ErrorModelKind kind);
// Throws InputError naming `key` at `source` for any other word.
ErrorModelKind parseErrorModel(const std::string& source, const std::string& key, const std::string& text);

// The sums of the relative model over some observations.
struct RelativeSums {
    double q = 0;          // sum of ((Cob - C) / C)^2
    double logModel = 0;   // sum of ln C
    int n = 0;             // observations
    bool positive = true;  // every C > 0 and finite
    void add(double cob, double c);
    RelativeSums& operator+=(const RelativeSums& o);
};

// D = n ln(Q / n) + 2 sum ln C; +inf when a model value is not positive or
// there is no observation. Q is held above n * 1e-300 so that a perfect fit
// has a finite deviance.
double relativeDeviance(const RelativeSums& sums);

// The increment of the deviance for an interval at confidence `level`:
// n ln(1 + F(1, n - k; level) / (n - k)); NaN when n <= k.
double relativeIntervalIncrement(int n, int k, double level);

// The estimated relative error s = sqrt(Q / (n - k)) (a fraction); NaN when n <= k.
double relativeScale(const RelativeSums& sums, int k);

// Whether the misfit of a fit without stated errors grows with the values:
// Spearman's rank correlation rho of |residual| with the model value over
// the observations, and its one-sided p-value for rho > 0 from Student's t
// with n - 2 degrees of freedom (t = rho sqrt((n - 2) / (1 - rho^2))). Ties
// get their mean rank. NaN for fewer than 3 observations.
struct ResidualTrend {
    double rho = 0, pValue = 0;
    int n = 0;
};
ResidualTrend residualTrend(const std::vector<double>& model, const std::vector<double>& observed);

// The rule by which a report suggests the relative model: at least 10
// observations, rho > 0 and the one-sided p-value below 0.01.
bool suggestsRelative(const ResidualTrend& trend);

}  // namespace zorvek::calibration
