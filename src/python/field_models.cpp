// The models of a Python fit call: the model argument (a name, a list of
// names, or 'all') with the keywords of the models of the field, as
// zorvek-fit's options give them: alpha, upper_ratio, lower_ratio (a number
// or a pair), distribution (a CSV file), uz_lag, delay_gas, and second (a
// dict: kind, T, the second's own eta, pd, alpha, upper_ratio, lower_ratio,
// distribution, and fraction, the first component's share).
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "calibration/field_model.hpp"
#include "calibration/model_point.hpp"
#include "python/bindings.hpp"

namespace zorvek::python {

namespace cal = zorvek::calibration;

namespace {

cal::Range rangeOfKey(const py::dict& d, const char* key, cal::Range fallback) {
    if (!d.contains(key)) return fallback;
    const py::object v = d[key];
    if (py::isinstance<py::sequence>(v) && !py::isinstance<py::str>(v)) {
        const auto pair = py::cast<std::vector<double>>(v);
        if (pair.size() != 2) throw py::value_error(std::string(key) + " must be a number or a pair (low, high)");
        if (!(pair[0] < pair[1]))
            throw py::value_error(std::string(key) + ": the range must be (low, high), low < high");
        return {pair[0], pair[1]};
    }
    const double x = py::cast<double>(v);
    return {x, x};
}

void strict(const py::dict& d, std::initializer_list<const char*> known, const std::string& where) {
    for (const auto& item : d) {
        const std::string key = py::str(item.first);
        bool ok = false;
        for (const char* k : known) ok = ok || key == k;
        if (!ok) throw py::type_error(where + " got an unexpected keyword '" + key + "'");
    }
}

cal::ComponentRanges shapesOf(const py::dict& d, const cal::FitRequest& request) {
    cal::ComponentRanges c;
    c.eta = rangeOfKey(d, "eta", request.eta);
    c.pd = rangeOfKey(d, "pd", request.pd);
    c.alpha = rangeOfKey(d, "alpha", c.alpha);
    c.upperRatio = rangeOfKey(d, "upper_ratio", c.upperRatio);
    c.lowerRatio = rangeOfKey(d, "lower_ratio", c.lowerRatio);
    c.t = rangeOfKey(d, "T", c.t);
    if (d.contains("distribution") && !d["distribution"].is_none()) {
        const std::string file = py::str(d["distribution"]);
        c.table = std::make_shared<const TabulatedAges>(readTabulatedAgesFile(file));
        c.tableFile = file;
    }
    return c;
}

std::vector<std::string> namesOf(const py::object& model) {
    std::vector<std::string> names;
    if (py::isinstance<py::str>(model)) {
        names.push_back(py::str(model));
    } else if (py::isinstance<py::sequence>(model)) {
        for (const py::handle m : model)
            names.push_back(py::isinstance<py::str>(m)
                                ? std::string(py::str(m))
                                : std::string(modelName(modelOf(py::reinterpret_borrow<py::object>(m)))));
    } else {
        names.push_back(modelName(modelOf(model)));
    }
    return names;
}

}  // namespace

namespace {

// The models a call asks for with the keywords of the models of the field,
// `where` ("fit()", "evaluate()") naming the call in its refusals.
std::vector<cal::FieldModel> fieldModelsAsked(const cal::FitRequest& request, const py::object& model,
                                              const py::kwargs& keywords, const std::string& where) {
    const py::dict field(keywords);
    strict(field, {"alpha", "upper_ratio", "lower_ratio", "distribution", "uz_lag", "delay_gas", "second", "fraction"},
           where);
    const cal::ComponentRanges shapes = shapesOf(field, request);
    const cal::Range lag = rangeOfKey(field, "uz_lag", {0, 0});
    const bool delayGas = field.contains("delay_gas") && py::cast<bool>(field["delay_gas"]);
    std::vector<cal::FieldModel> asked;
    for (const std::string& name : namesOf(model)) {
        std::optional<std::vector<cal::FieldModel>> m = cal::modelsNamed(name, shapes, lag);
        if (!m) {
            // The classic session's short names and menu numbers.
            m = cal::modelsNamed(modelName(modelOf(py::str(name))), shapes, lag);
        }
        for (cal::FieldModel& f : *m)
            if (!(request.time == cal::TimeConvention::Classic && name == "all" && !cal::isPlainClassic(f)))
                asked.push_back(std::move(f));
    }
    if (field.contains("second") && !field["second"].is_none()) {
        const py::dict second = field["second"];
        const std::string inSecond = where.substr(0, where.size() - 1) + "second=...)";
        strict(second, {"kind", "T", "eta", "pd", "alpha", "upper_ratio", "lower_ratio", "distribution", "fraction"},
               inSecond);
        if (asked.size() != 1)
            throw py::value_error("a binary mixture (second=...) needs one model, not a list or 'all'");
        if (!second.contains("kind")) throw py::value_error("second needs its 'kind'");
        const auto parts = cal::modelsNamed(py::str(second["kind"]), shapesOf(second, request), lag);
        if (!parts || parts->size() != 1) throw py::value_error("second: 'kind' must name one model");
        asked.front().second = parts->front().first;
        asked.front().fraction = rangeOfKey(second, "fraction", rangeOfKey(field, "fraction", {0, 1}));
    } else if (field.contains("fraction")) {
        throw py::value_error("fraction is the share of the first component of a mixture: give second=dict(...)");
    }
    for (cal::FieldModel& f : asked) {
        f.delayGas = delayGas;
        if (!cal::isPlainClassic(f)) cal::checkFieldModel(f, "the call");
    }
    return asked;
}

}  // namespace

void fieldModelsOfCall(cal::FitRequest& request, const py::object& model, const py::kwargs& keywords) {
    const std::vector<cal::FieldModel> asked = fieldModelsAsked(request, model, keywords, "fit()");
    request.models.clear();
    request.fieldModels.clear();
    cal::sortModels(asked, request.models, request.fieldModels);
    if (request.models.empty() && request.fieldModels.empty()) throw py::value_error("no model to fit");
}

exact::Shape fieldShapeOfCall(const py::object& model, double t, double eta, std::optional<double> pd,
                              const py::kwargs& keywords) {
    cal::FitRequest request;
    request.time = cal::TimeConvention::Exact;
    request.eta = {eta, eta};
    // Without pd a dispersion component is left with the fit's range, refused below.
    if (pd) request.pd = {*pd, *pd};
    const std::vector<cal::FieldModel> asked = fieldModelsAsked(request, model, keywords, "evaluate()");
    if (asked.size() != 1) throw py::value_error("evaluate() computes one model, not a list or 'all'");
    const cal::FieldModel& m = asked.front();
    for (const cal::FreeParameter& p : cal::freeParametersOf(m, {t, t})) {
        // The keyword: ETA -> eta, PD -> pd, a "2" for the second component's.
        std::string key = cal::parameterName(p.id);
        const bool ofSecond = key.size() > 1 && key.back() == '2';
        if (ofSecond) key.pop_back();
        if (key == "ETA") key = "eta";
        if (key == "PD") key = "pd";
        throw py::value_error("evaluate() needs one value of " + key + (ofSecond ? " in second=dict(...)" : "") +
                              ", not a range: give it as a number");
    }
    return cal::exactShape(cal::middlePoint(m, {t, t}));
}

}  // namespace zorvek::python
