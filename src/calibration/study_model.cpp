#include "calibration/study_model.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using namespace study_toml;

const char* const modelNames =
    "exponential-piston, dispersion, piston-flow, linear-piston, partial-exponential, "
    "gamma, tabulated, all";

// The names of `kind`: one, or a list; every model of "all" when absent.
std::vector<std::pair<std::string, const toml::node*>> kindNames(const Context& c, const toml::node* node,
                                                                 const std::string& key) {
    std::vector<std::pair<std::string, const toml::node*>> names;
    if (!node) return {{"all", nullptr}};
    if (const auto s = node->value<std::string>()) {
        names.emplace_back(*s, node);
    } else if (const toml::array* a = node->as_array()) {
        for (const toml::node& n : *a) {
            const auto s2 = n.value<std::string>();
            if (!s2) throw InputError(c.source, at(n, key), "a list of model names");
            names.emplace_back(*s2, &n);
        }
    } else {
        throw InputError(c.source, at(*node, key), "a model name or a list of them");
    }
    if (names.empty()) throw InputError(c.source, at(*node, key), "no model named");
    return names;
}

// The shape ranges of a component's table; a tabulated one's table read.
ComponentRanges shapesAt(const Context& c, const toml::table& t, const std::string& prefix,
                         const std::filesystem::path& folder, const FitRequest& request) {
    ComponentRanges r;
    r.eta = request.eta;
    r.pd = request.pd;
    const auto range = [&](const char* name, Range& into) {
        if (const toml::node* n = t.get(name)) into = rangeAt(c, *n, prefix + name);
    };
    range("eta", r.eta);
    range("pd", r.pd);
    range("alpha", r.alpha);
    range("upper_ratio", r.upperRatio);
    range("lower_ratio", r.lowerRatio);
    range("T", r.t);
    if (const toml::node* n = t.get("distribution")) {
        const auto s = n->value<std::string>();
        if (!s || s->empty()) throw InputError(c.source, at(*n, prefix + "distribution"), "a file name in quotes");
        const std::filesystem::path p(*s);
        const std::filesystem::path file = p.is_absolute() ? p : folder / p;
        r.table = std::make_shared<const TabulatedAges>(readTabulatedAgesFile(file));
        r.tableFile = file.string();
    }
    return r;
}

// The models that one name of `kind` asks for, shaped by the table.
std::vector<FieldModel> modelsOf(const Context& c, const std::string& name, const toml::node* where,
                                 const ComponentRanges& shapes, Range lag, const std::string& key) {
    const std::optional<std::vector<FieldModel>> m = modelsNamed(name, shapes, lag);
    if (!m)
        throw InputError(c.source, where ? at(*where, key) : "key " + key,
                         "unknown model " + shownToken(name) + " (" + modelNames + ")");
    for (const FieldModel& f : *m)
        if (f.first.distribution == exact::Distribution::Tabulated && !f.first.table)
            throw InputError(c.source, where ? at(*where, key) : "key " + key,
                             "a tabulated model needs distribution = \"FILE.csv\" (age,density or age,cumulative)");
    return *m;
}

}  // namespace

void readStudyModel(const Context& c, const toml::table& root, const std::filesystem::path& folder, Study& study) {
    const toml::node* modelNode = root.get("model");
    const toml::table* model = root.get_as<toml::table>("model");
    if (modelNode && !model) throw InputError(c.source, at(*modelNode, "model"), "a table [model]");
    if (model)
        checkKeys(c, *model,
                  {"kind", "T", "pd", "eta", "beta", "alpha", "upper_ratio", "lower_ratio", "distribution", "uz_lag",
                   "delay_gas", "second"},
                  "model.", "[model]");
    FitRequest& request = study.request;
    Range lag{0, 0};
    bool delayGas = false;
    ComponentRanges shapes;
    if (model) {
        if (const toml::node* n = model->get("T")) {
            request.tGiven = true;
            request.t = rangeAt(c, *n, "model.T");
            study.options.t = request.t;
        }
        if (const toml::node* n = model->get("pd")) request.pd = rangeAt(c, *n, "model.pd");
        if (const toml::node* n = model->get("eta")) request.eta = rangeAt(c, *n, "model.eta");
        if (const toml::node* n = model->get("beta")) {
            const Range b = rangeAt(c, *n, "model.beta");
            if (!(b.low >= 0 && b.high <= 1))
                throw InputError(c.source, at(*n, "model.beta"), "Beta must lie in [0, 1]");
            request.beta = {b.low, b.high};
        }
        if (const toml::node* n = model->get("uz_lag")) lag = rangeAt(c, *n, "model.uz_lag");
        if (const toml::node* n = model->get("delay_gas")) {
            const auto v = n->value<bool>();
            if (!v || !n->is_boolean()) throw InputError(c.source, at(*n, "model.delay_gas"), "true or false");
            delayGas = *v;
        }
        shapes = shapesAt(c, *model, "model.", folder, request);
        if (model->get("T")) shapes.t = Range{0, 0};  // the first's T is the request's
    }

    // The models, and a second component.
    std::vector<FieldModel> asked;
    // Only the classic four have the classic time convention: "all" means them there.
    const bool classicTime = request.time == TimeConvention::Classic;
    for (const auto& [name, where] : kindNames(c, model ? model->get("kind") : nullptr, "model.kind"))
        for (FieldModel& m : modelsOf(c, name, where, shapes, lag, "model.kind"))
            if (!(classicTime && name == "all" && !isPlainClassic(m))) asked.push_back(std::move(m));
    if (const toml::node* secondNode = model ? model->get("second") : nullptr) {
        const toml::table* second = secondNode->as_table();
        if (!second) throw InputError(c.source, at(*secondNode, "model.second"), "a table [model.second]");
        checkKeys(c, *second,
                  {"kind", "T", "pd", "eta", "alpha", "upper_ratio", "lower_ratio", "distribution", "fraction"},
                  "model.second.", "[model.second]");
        if (asked.size() != 1)
            throw InputError(c.source, at(*secondNode, "model.second"),
                             "a binary mixture needs one model kind in [model] (not a list or \"all\")");
        const toml::node* kind = second->get("kind");
        if (!kind) throw InputError(c.source, at(*secondNode, "model.second.kind"), "missing");
        const auto names = kindNames(c, kind, "model.second.kind");
        ComponentRanges shapes2 = shapesAt(c, *second, "model.second.", folder, request);
        const std::vector<FieldModel> parts = modelsOf(c, names.front().first, kind, shapes2, lag, "model.second.kind");
        if (names.size() != 1 || parts.size() != 1)
            throw InputError(c.source, at(*kind, "model.second.kind"), "one model name");
        const toml::node* t2 = second->get("T");
        if (!t2 && parts.front().first.distribution != exact::Distribution::Tabulated)
            throw InputError(c.source, at(*secondNode, "model.second.T"), "missing (the second component's T)");
        asked.front().second = parts.front().first;
        const toml::node* fraction = second->get("fraction");
        asked.front().fraction = fraction ? rangeAt(c, *fraction, "model.second.fraction") : Range{0, 1};
    }
    for (FieldModel& m : asked) {
        m.delayGas = delayGas;
        if (!isPlainClassic(m)) checkFieldModel(m, c.source);
    }
    sortModels(asked, request.models, request.fieldModels);

    // The engine's own checks of the ranges and counts, named by the study's keys.
    try {
        checkRequest(request);
    } catch (const InputError& e) {
        const std::string& option = e.item();
        if (option == "--time classic") throw InputError(c.source, "key time", e.cause());
        std::string key = option.rfind("--", 0) == 0 ? "model." + option.substr(2) : "model.kind";
        const toml::node* n = model ? model->get(key.substr(6)) : nullptr;
        if (!n && key == "model.T") key += " (the default range, one time step to the record length)";
        throw InputError(c.source, n ? at(*n, key) : "key " + key, e.cause());
    }
    study.options.models = request.models;
    study.options.fieldModels = request.fieldModels;
    study.options.eta = request.eta;
    study.options.pd = request.pd;
    study.options.beta = request.beta;
}

}  // namespace zorvek::calibration
