// simulate: the outflow concentration of one or several mean transit times.
#include <cmath>

#include <pybind11/stl.h>

#include "models/exact_response.hpp"
#include "models/exact_series.hpp"
#include "models/model_table.hpp"
#include "python/bindings.hpp"

namespace zorvek::python {

namespace {

struct ModelName {
    const char* name;
    Model model;
};
constexpr ModelName modelNames[] = {
    {"exponential-piston", Model::ExponentialPiston},
    {"epm", Model::ExponentialPiston},
    {"exponential", Model::ExponentialPiston},
    {"dispersion", Model::Dispersion},
    {"dm", Model::Dispersion},
    {"piston-flow", Model::PistonFlow},
    {"piston", Model::PistonFlow},
    {"pfm", Model::PistonFlow},
    {"linear-piston", Model::LinearPiston},
    {"lpm", Model::LinearPiston},
    {"linear", Model::LinearPiston},
};

std::optional<Model> modelOfName(const std::string& name) {
    for (const ModelName& e : modelNames)
        if (name == e.name) return e.model;
    return std::nullopt;
}

void requireFinite(double value, const char* name) {
    if (!std::isfinite(value)) throw py::value_error(std::string(name) + " must be a finite number");
}

// The parameters of the calculation as the dialog leaves them: ETA only for
// the exponential-piston and linear-piston models, PD only for dispersion.
RunSpec makeSpec(Model model, double eta, std::optional<double> pd, double beta, double cBeta) {
    requireFinite(eta, "eta");
    requireFinite(beta, "beta");
    requireFinite(cBeta, "cbeta");
    if (!(beta >= 0 && beta <= 1)) throw py::value_error("beta must lie in [0, 1]");
    RunSpec spec;
    spec.model = model;
    spec.beta = beta;
    spec.cBeta = cBeta;
    spec.eta = 0;
    spec.pd = 0;
    const ModelParameter parameter = modelEntry(model).parameter;
    if (parameter == ModelParameter::Eta) {
        if (!(eta >= 1)) throw py::value_error("eta must be at least 1 (eta = 1 is the pure exponential model)");
        spec.eta = eta;
    }
    if (parameter == ModelParameter::Pd) {
        if (!pd) throw py::value_error("the dispersion model needs pd (D/vx)");
        requireFinite(*pd, "pd");
        if (!(*pd > 0)) throw py::value_error("pd must be greater than 0");
        spec.pd = *pd;
    }
    return spec;
}

// The exact unit of a run's parameters at mean transit time T.
exact::Shape exactShapeOf(const RunSpec& spec, double T) {
    exact::Shape shape;
    shape.model = spec.model;
    shape.meanTransitTime = T;
    if (spec.eta > 0) shape.eta = spec.eta;
    shape.pd = spec.pd;
    shape.beta = spec.beta;
    shape.cBeta = spec.cBeta;
    return shape;
}

// Runs of the exact convention at the listed times of the classic axis (the
// axis from one classic run): every T's whole series through one
// SeriesEvaluator, which keeps the record's spectrum for all of them;
// tracer-free water before the record.
void simulateExact(const PreparedInput& input, const RunSpec& spec, const std::vector<double>& ts,
                   std::vector<RunCurve>& runs) {
    const RunCurve axis = simulateRun(input, spec, ts.front());
    const auto first = static_cast<std::size_t>(listedFirst(input));
    const auto count = static_cast<std::size_t>(listedCount(input));
    const auto& labels = axis.series.outputTime.raw();
    const std::vector<double> at(labels.begin() + static_cast<std::ptrdiff_t>(first),
                                 labels.begin() + static_cast<std::ptrdiff_t>(first + count));
    exact::StepInput record = exact::stepInputOf(input.header, input.input);
    exact::SeriesEvaluator series(record);
    exact::Response r(std::move(record), exact::tracerOfCode(input.header.tracerCode), input.header.halfLife,
                      exact::PreRecord{});
    std::vector<exact::Value> values(at.size());
    for (double t : ts) {
        r.setModel(exactShapeOf(spec, t));
        series.evaluate(r, at, values, false);
        RunCurve run = axis;
        run.t = t;
        for (std::size_t k = 0; k < count; ++k) run.series.concentration.raw()[first + k] = values[k].value;
        runs.push_back(std::move(run));
    }
}

// The exact convention's parameters of an evaluate call: the classic four
// checked as simulate checks them, any other model (or a lag, a mixture)
// through the keywords of the models of the field (python/field_models.cpp).
exact::Shape evaluatedShape(const py::object& model, double t, double eta, std::optional<double> pd, double beta,
                            double cBeta, const py::kwargs& field) {
    exact::Shape shape;
    const bool classicName = !py::isinstance<py::str>(model) || modelOfName(py::str(model)).has_value();
    if (classicName && field.empty()) {
        shape = exactShapeOf(makeSpec(modelOf(model), eta, pd, beta, cBeta), t);
    } else {
        makeSpec(Model::PistonFlow, eta, std::nullopt, beta, cBeta);  // beta and cbeta
        shape = fieldShapeOfCall(model, t, eta, pd, field);
    }
    shape.beta = beta;
    shape.cBeta = cBeta;
    return shape;
}

}  // namespace

Model modelOf(const py::object& model) {
    if (py::isinstance<py::str>(model)) {
        const std::string name = py::str(model);
        if (const std::optional<Model> m = modelOfName(name)) return *m;
        throw py::value_error("unknown model '" + name +
                              "': exponential-piston, dispersion, piston-flow or linear-piston (or 0-3)");
    }
    // A number: a Python or numpy integer (not a bool, not a float).
    if (py::isinstance<py::bool_>(model) || !PyIndex_Check(model.ptr()))
        throw py::type_error(
            "model must be a model name (exponential-piston, dispersion, piston-flow, "
            "linear-piston) or a number 0-3, not " +
            std::string(py::str(py::type::handle_of(model).attr("__name__"))));
    const py::int_ number(model);
    if (number.attr("__ge__")(0).cast<bool>() && number.attr("__le__")(3).cast<bool>())
        if (const auto m = modelFromNumber(static_cast<double>(number.cast<int>()))) return *m;
    throw py::value_error("the model number must be 0, 1, 2 or 3");
}

const char* modelName(Model model) {
    for (const ModelName& e : modelNames)
        if (e.model == model) return e.name;
    return "exponential-piston";
}

void bindSimulate(py::module_& m) {
    py::class_<Simulation, std::shared_ptr<Simulation>>(
        m, "Simulation", "Outflow concentrations of one or several runs (mean transit times) of one model.")
        .def_property_readonly(
            "input", [](const Simulation& s) { return std::const_pointer_cast<PreparedInput>(s.input); },
            "The Input the runs were computed on.")
        .def_property_readonly(
            "model", [](const Simulation& s) { return modelName(s.spec.model); }, "Model name.")
        .def_property_readonly(
            "eta", [](const Simulation& s) { return s.spec.eta; }, "ETA (0 for the models without it).")
        .def_property_readonly(
            "pd", [](const Simulation& s) { return s.spec.pd; }, "PD = D/vx (0 for the models without it).")
        .def_property_readonly(
            "beta", [](const Simulation& s) { return s.spec.beta; }, "Portion of the extra component.")
        .def_property_readonly(
            "cbeta", [](const Simulation& s) { return s.spec.cBeta; }, "Concentration of the extra component.")
        .def_property_readonly(
            "T",
            [](const Simulation& s) -> py::object {
                if (s.singleT) return py::float_(s.runs.front().t);
                std::vector<double> t;
                for (const RunCurve& r : s.runs) t.push_back(r.t);
                return toArray(t);
            },
            "Mean transit time(s): a float, or an array when several were given.")
        .def_property_readonly(
            "times",
            [](const Simulation& s) {
                const auto first = static_cast<std::size_t>(listedFirst(*s.input));
                const auto count = static_cast<std::size_t>(listedCount(*s.input));
                const auto& t = s.runs.front().series.outputTime.raw();
                return toArray(std::vector<double>(t.begin() + first, t.begin() + first + count));
            },
            "Time labels of the listed period, as in ZORV-FIT.txt.")
        .def_property_readonly(
            "values",
            [](const Simulation& s) -> py::object {
                const auto first = static_cast<py::ssize_t>(listedFirst(*s.input));
                const auto count = static_cast<py::ssize_t>(listedCount(*s.input));
                const auto runs = static_cast<py::ssize_t>(s.runs.size());
                py::array_t<double> a({runs, count});
                auto v = a.mutable_unchecked<2>();
                for (py::ssize_t r = 0; r < runs; ++r)
                    for (py::ssize_t k = 0; k < count; ++k)
                        v(r, k) = s.runs[static_cast<std::size_t>(r)]
                                      .series.concentration.raw()[static_cast<std::size_t>(first + k)];
                if (s.singleT) return a[py::int_(0)];
                return a;
            },
            "Outflow concentration over the listed period: shape (n,) for one T,\n"
            "(len(T), n) for several, as in ZORV-FIT.txt.")
        .def_property_readonly(
            "time", [](const Simulation& s) { return s.exactTime ? "exact" : "classic"; },
            "Time convention of the values: 'classic' (the listing's) or 'exact'.")
        .def("__len__", [](const Simulation& s) { return s.runs.size(); })
        .def("__repr__", [](const Simulation& s) {
            return "<zorvek.Simulation model=" + std::string(modelName(s.spec.model)) +
                   " runs=" + std::to_string(s.runs.size()) + ">";
        });

    m.def(
        "simulate",
        [](std::shared_ptr<PreparedInput> input, const py::object& model, const py::object& T, double eta,
           std::optional<double> pd, double beta, double cbeta, bool referenceLoop, const std::string& time) {
            if (time != "exact" && time != "classic") throw py::value_error("time must be 'exact' or 'classic'");
            RunSpec spec = makeSpec(modelOf(model), eta, pd, beta, cbeta);
            spec.referenceLoop = referenceLoop;
            auto sim = std::make_shared<Simulation>();
            sim->input = input;
            sim->spec = spec;
            sim->exactTime = time == "exact";
            const py::array_t<double, py::array::c_style | py::array::forcecast> t(T);
            if (t.ndim() > 1) throw py::value_error("T must be a number or a one-dimensional array");
            sim->singleT = t.ndim() == 0;
            std::vector<double> ts(t.data(), t.data() + t.size());
            if (ts.empty()) throw py::value_error("T holds no mean transit time");
            for (double value : ts)
                if (!(value > 0) || !std::isfinite(value))
                    throw py::value_error("every mean transit time T must be a finite number greater than 0");
            py::gil_scoped_release release;
            if (sim->exactTime)
                simulateExact(*input, spec, ts, sim->runs);
            else
                for (double value : ts) sim->runs.push_back(simulateRun(*input, spec, value));
            return sim;
        },
        py::arg("input"), py::arg("model"), py::arg("T"), py::arg("eta") = 1.0, py::arg("pd") = py::none(),
        py::arg("beta") = 0.0, py::arg("cbeta") = 0.0, py::kw_only(), py::arg("reference_loop") = false,
        py::arg("time") = "classic",
        "simulate(input, model, T, eta=1, pd=None, beta=0, cbeta=0, *, reference_loop=False, time='classic')"
        " -> Simulation\n\n"
        "Outflow concentration of the input for each mean transit time T (a number, or\n"
        "an array of them: one run each), on the output axis of the listed period.\n\n"
        "model: 'exponential-piston' (0; eta = 1 is the exponential model), 'dispersion'\n"
        "(1; needs pd = D/vx > 0), 'piston-flow' (2), 'linear-piston' (3; eta = 1 is the linear\n"
        "model). eta (>= 1) is used by models 0 and 3 only, pd by model 1 only. The outflow\n"
        "is the model's water, portion 1 - beta, mixed with an extra component of constant\n"
        "concentration cbeta, portion beta. The values are those of the classic listing and\n"
        "of ZORV-FIT.txt: result.times and result.values (one row per T when T is an array).\n\n"
        "reference_loop=True computes with the direct pair loops instead of the weights\n"
        "formed once per lag: slower, the same values to about 1e-12 (for checking).\n\n"
        "time='exact': each value is instead the model's exact continuous-time outflow at\n"
        "its time label (as evaluate() gives it, tracer-free water before the record),\n"
        "every T's whole series by convolutions that share the record's spectrum;\n"
        "result.time names the convention. fit_statistics takes classic simulations only.");

    m.def(
        "evaluate",
        [](std::shared_ptr<PreparedInput> input, const py::object& model, double T,
           const py::array_t<double, py::array::c_style | py::array::forcecast>& times, double eta,
           std::optional<double> pd, double beta, double cbeta, const std::string& preKind, double preValue,
           const py::kwargs& field) {
            exact::PreRecord pre;
            if (preKind == "steady") pre.kind = exact::PreRecordKind::Steady;
            if (preKind == "value") pre = {exact::PreRecordKind::Value, preValue};
            exact::Shape shape = evaluatedShape(model, T, eta, pd, beta, cbeta, field);
            const std::vector<double> at(times.data(), times.data() + times.size());
            std::vector<exact::Value> values(at.size());
            {
                py::gil_scoped_release release;
                exact::StepInput record = exact::stepInputOf(input->header, input->input);
                // Many times of one place within a step (a whole series) through
                // convolutions of the record (models/exact_series.hpp).
                exact::SeriesEvaluator series(record);
                exact::Response r(std::move(record), exact::tracerOfCode(input->header.tracerCode),
                                  input->header.halfLife, pre);
                r.setModel(shape);
                series.evaluate(r, at, values, false);
            }
            std::vector<double> out;
            for (const exact::Value& v : values) out.push_back(v.value);
            return toArray(out);
        },
        py::arg("input"), py::arg("model"), py::arg("T"), py::arg("times"), py::arg("eta") = 1.0,
        py::arg("pd") = py::none(), py::arg("beta") = 0.0, py::arg("cbeta") = 0.0, py::arg("pre_record") = "zero",
        py::arg("pre_value") = 0.0,
        "evaluate(input, model, T, times, eta=1, pd=None, beta=0, cbeta=0, pre_record='zero', **field) -> array\n\n"
        "The model's exact continuous-time outflow at arbitrary times (a number or an\n"
        "array, any order, from the record's start to its end): the input as a step\n"
        "function (each value over its time step), exact ln 2, 4 pi and piston delay, as\n"
        "zorvek-fit compares observations under time='exact'. model, eta, pd, beta and\n"
        "cbeta as in simulate() (eta >= 1, pd > 0, beta in [0, 1]). pre_record: the water\n"
        "older than the record is 'zero' (tracer-free), 'steady' (the record's first value)\n"
        "or holds the given concentration. A time past the record's end raises ValueError.\n\n"
        "The models of the field, with fit()'s names and keywords, each one number here:\n"
        "model 'partial-exponential' (upper_ratio, lower_ratio: unsampled thickness above\n"
        "and below the screen / screen length; both 0 is the exponential model), 'gamma'\n"
        "(alpha; 1 is the exponential model), 'tabulated' (distribution=FILE, T unused: the\n"
        "table's mean); uz_lag: unsaturated-zone travel time L (time unit; the input's\n"
        "tracers move with the water, delayed by L, and decay over it; delay_gas is\n"
        "accepted for fit()'s sake); second=dict(kind=..., T=..., its shape keys) and\n"
        "fraction (the first component's share) for a binary mixture.");
}

}  // namespace zorvek::python
