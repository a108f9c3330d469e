#include "calibration/study.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "calibration/fit_input.hpp"
#include "text/errors.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using calibration::FitModel;

const FitModel allModels[] = {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                              FitModel::LinearPiston};

struct Context {
    std::string source;  // "study file 'x.toml'"
};

double numberAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const auto v = node.value<double>()) return *v;
    throw InputError(c.source, key, "not a number");
}

// A range [LO, HI] or one fixed value.
calibration::Range rangeAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const toml::array* a = node.as_array()) {
        if (a->size() != 2) throw InputError(c.source, key, "a range is [LO, HI]");
        const calibration::Range r{numberAt(c, *a->get(0), key + "[0]"), numberAt(c, *a->get(1), key + "[1]")};
        if (r.low > r.high) throw InputError(c.source, key, "the range is inverted (LO above HI)");
        if (r.low == r.high) throw InputError(c.source, key, "the range is empty; give a single value to fix the parameter");
        return r;
    }
    const double v = numberAt(c, node, key);
    return {v, v};
}

FitModel modelNamed(const Context& c, const std::string& name) {
    for (const FitModel m : allModels)
        if (name == calibration::modelName(m)) return m;
    throw InputError(c.source, "model.kind", "unknown model '" + name +
                                                 "' (exponential-piston, dispersion, piston-flow, linear-piston, all)");
}

std::vector<FitModel> modelsAt(const Context& c, const toml::node* node) {
    if (!node) return {std::begin(allModels), std::end(allModels)};
    std::vector<std::string> names;
    if (const auto s = node->value<std::string>()) {
        names.push_back(*s);
    } else if (const toml::array* a = node->as_array()) {
        for (const toml::node& n : *a) {
            const auto s2 = n.value<std::string>();
            if (!s2) throw InputError(c.source, "model.kind", "a list of model names");
            names.push_back(*s2);
        }
    } else {
        throw InputError(c.source, "model.kind", "a model name or a list of them");
    }
    std::vector<FitModel> models;
    for (const std::string& n : names) {
        if (n == "all") return {std::begin(allModels), std::end(allModels)};
        const FitModel m = modelNamed(c, n);
        if (std::find(models.begin(), models.end(), m) == models.end()) models.push_back(m);
    }
    if (models.empty()) throw InputError(c.source, "model.kind", "no model named");
    return models;
}

calibration::ErrorModel errorAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const auto s = node.value<std::string>()) {
        try {
            return parseError(*s);
        } catch (const InputError& e) {
            throw InputError(c.source, key, e.cause());
        }
    }
    calibration::ErrorModel e{calibration::ErrorKind::Absolute, numberAt(c, node, key)};
    if (!(e.value > 0)) throw InputError(c.source, key, "the error must be positive");
    return e;
}

std::string stringAt(const Context& c, const toml::table& table, const std::string& name, const std::string& key) {
    const toml::node* node = table.get(name);
    if (!node) throw InputError(c.source, key, "missing");
    const auto s = node->value<std::string>();
    if (!s || s->empty()) throw InputError(c.source, key, "a file name in quotes");
    return *s;
}

}  // namespace

Study loadStudy(const std::filesystem::path& file) {
    const Context c{"study file '" + file.string() + "'"};
    toml::table root;
    try {
        root = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream where;
        where << "line " << e.source().begin.line << ", column " << e.source().begin.column;
        if (!std::filesystem::exists(file)) throw FileError("open", file.string(), "no such file");
        throw InputError(c.source, where.str(), std::string(e.description()));
    }
    const std::filesystem::path folder = file.parent_path();
    auto resolve = [&](const std::string& name) {
        const std::filesystem::path p(name);
        return p.is_absolute() ? p : folder / p;
    };

    Study study;
    study.file = file;
    if (const toml::node* w = root.get("well")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, "well", "a name in quotes");
        study.well = *s;
        study.options.well = *s;
    }

    if (const toml::node* w = root.get("time")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, "time", "\"exact\" or \"classic\" in quotes");
        study.request.time = parseTimeConvention(c.source, "time", *s);
        study.options.time = study.request.time;
    }

    if (const toml::node* w = root.get("pre_record")) {
        std::string text;
        if (const auto s = w->value<std::string>()) text = *s;
        else if (const auto v = w->value<double>()) text = numberText(*v);
        else throw InputError(c.source, "pre_record", "\"zero\", \"steady\" or a concentration");
        study.request.preRecord = parsePreRecord(c.source, "pre_record", text);
        study.options.preRecord = study.request.preRecord;
    }

    // 1. The tracers, each read by the classic readers.
    const toml::array* tracers = root.get_as<toml::array>("tracer");
    if (!tracers || tracers->empty()) throw InputError(c.source, "[[tracer]]", "the study names no tracer");
    std::size_t index = 0;
    for (const toml::node& node : *tracers) {
        ++index;
        const std::string key = "tracer " + std::to_string(index);
        const toml::table* t = node.as_table();
        if (!t) throw InputError(c.source, key, "a [[tracer]] table");
        const auto input = resolve(stringAt(c, *t, "input", key + ", input"));
        const auto observations = resolve(stringAt(c, *t, "observations", key + ", observations"));
        std::optional<double> cmean;
        if (const toml::node* m = t->get("cmean")) cmean = numberAt(c, *m, key + ", cmean");
        calibration::TracerData tracer = loadTracer(input, observations, cmean);
        if (const toml::node* b = t->get("cbeta")) tracer.cBeta = numberAt(c, *b, key + ", cbeta");
        if (const toml::node* e = t->get("error")) tracer.error = errorAt(c, *e, key + ", error");
        if (tracers->size() > 1 && tracer.error.kind == calibration::ErrorKind::None)
            throw InputError(c.source, key + " (" + observations.string() + ")",
                             "errors are required when several tracers are fitted together, so that their "
                             "misfits can be added as chi^2: give error = \"5%\", an absolute value, or an "
                             "error column in a CSV observation file");
        calibration::prepareTracer(tracer);
        appendLeftOut(tracer, key + ", ", study.leftOut);
        if (index == 1) {
            study.options.input = input;
            study.options.observations = observations;
            study.options.cBeta = tracer.cBeta;
            study.options.cMean = cmean;
            study.options.error = tracer.error;
        }
        study.request.tracers.push_back(std::move(tracer));
    }
    if (study.well.empty()) study.well = study.request.tracers.front().wellName;

    // 2. The model and its ranges.
    const toml::table* model = root.get_as<toml::table>("model");
    study.request.models = modelsAt(c, model ? model->get("kind") : nullptr);
    if (model) {
        if (const toml::node* n = model->get("T")) {
            study.request.tGiven = true;
            study.request.t = rangeAt(c, *n, "model.T");
            study.options.t = study.request.t;
        }
        if (const toml::node* n = model->get("pd")) study.request.pd = rangeAt(c, *n, "model.pd");
        if (const toml::node* n = model->get("eta")) study.request.eta = rangeAt(c, *n, "model.eta");
        if (const toml::node* n = model->get("beta")) {
            const calibration::Range b = rangeAt(c, *n, "model.beta");
            if (!(b.low >= 0 && b.high <= 1)) throw InputError(c.source, "model.beta", "Beta must lie in [0, 1]");
            study.request.beta = {b.low, b.high};
        }
        for (const auto& [k, v] : *model) {
            const std::string name(k.str());
            if (name != "kind" && name != "T" && name != "pd" && name != "eta" && name != "beta")
                throw InputError(c.source, "model." + name, "unknown key (kind, T, pd, eta, beta)");
        }
    }
    study.options.models = study.request.models;
    study.options.eta = study.request.eta;
    study.options.pd = study.request.pd;
    study.options.beta = study.request.beta;
    return study;
}

}  // namespace zorvek::calibration
