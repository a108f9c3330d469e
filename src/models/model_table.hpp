// One table of the models: what each needs besides T, its plot label, its delay,
// the weighting function g(t) of its table and the routines that form its
// interval weights and convolve the input with them.
#pragma once

#include <optional>

#include "models/model_convolutions.hpp"
#include "state/state.hpp"

namespace zorvek {

// The one parameter a model asks for after Beta and CBeta.
enum class ModelParameter { None, Eta, Pd };

struct ModelEntry {
    Model model;
    ModelParameter parameter;
    const char* plotLabel;  // parameter line of the transit-time plot (a printf format), or nullptr
    // Delay of the model's grid: T for piston flow, t_p for a piston-flow section.
    double (*delay)(const ModelParameters& p);
    // g(u(k)) at the table points u = t/T for mean transit time t; g(k) is 0 on entry.
    void (*tabulate)(const ModelParameters& p, double t, const Array1<double>& u, Array1<double>& g);
    // Whether the run forms the rate of the exponential-piston weights,
    // lambda + ETA/T (else it is set to 1, unused).
    bool formsEpmRate;
    // The convolution with the interval weights: the direct pair loops, the
    // fast path (nullptr where the direct loop is linear in N already) and
    // the lags that the fast path forms pair by pair (nullptr: none).
    DirectLoop directLoop;
    FastRun fastRun;
    PairLags pairLags;
};

// The entry of a model.
const ModelEntry& modelEntry(Model model);

// The model of a menu number; nullopt for any number that names none.
std::optional<Model> modelFromNumber(double number);

}  // namespace zorvek
