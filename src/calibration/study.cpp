#include "calibration/study.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

#include "calibration/fit_input.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using calibration::FitModel;

const FitModel allModels[] = {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                              FitModel::LinearPiston};

// Where a value of the study stands, for messages: "study file 'x.toml'"
// and "line 4, key model.T".
struct Context {
    std::string source;  // "study file 'x.toml'"
};

std::string at(const toml::node& node, const std::string& key) {
    const auto line = node.source().begin.line;
    return line > 0 ? "line " + std::to_string(line) + ", key " + key : "key " + key;
}

// Edit distance of two short names (insertions, deletions, substitutions
// and swaps of neighbours), for the "did you mean" of an unknown key.
std::size_t distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Every key of a table must be one of `known`; an unknown one (a typo would
// otherwise leave a default in force without a word) is named with its
// table and line, and the nearest known key when it is a near miss.
void checkKeys(const Context& c, const toml::table& table, std::initializer_list<const char*> known,
               const std::string& prefix, const std::string& tableName) {
    for (const auto& [k, v] : table) {
        const std::string name(k.str());
        if (std::any_of(known.begin(), known.end(), [&](const char* n) { return name == n; })) continue;
        std::string list, nearest;
        std::size_t best = 3;  // at most two edits away
        for (const char* n : known) {
            list += (list.empty() ? "" : ", ") + std::string(n);
            const std::size_t dist = distance(name, n);
            if (dist < best && dist < std::max<std::size_t>(2, name.size() / 2 + 1)) {
                best = dist;
                nearest = n;
            }
        }
        const auto line = k.source().begin.line;
        const std::string where = (line > 0 ? "line " + std::to_string(line) + ", key " : "key ") + prefix +
                                  printable(name.substr(0, characterBoundary(name, 40)));
        throw InputError(c.source, where,
                         "unknown key in " + tableName + (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)") +
                             "; its keys are " + list);
    }
}

double numberAt(const Context& c, const toml::node& node, const std::string& key) {
    const auto v = node.value<double>();
    if (!v || node.is_boolean()) throw InputError(c.source, at(node, key), "not a number");
    if (!std::isfinite(*v)) throw InputError(c.source, at(node, key), "not a finite number");
    return *v;
}

// A range [LO, HI] or one fixed value.
calibration::Range rangeAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const toml::array* a = node.as_array()) {
        if (a->size() != 2) throw InputError(c.source, at(node, key), "a range is [LO, HI]");
        const calibration::Range r{numberAt(c, *a->get(0), key + "[0]"), numberAt(c, *a->get(1), key + "[1]")};
        if (r.low > r.high) throw InputError(c.source, at(node, key), "the range is inverted (LO above HI)");
        if (r.low == r.high)
            throw InputError(c.source, at(node, key), "the range is empty; give a single value to fix the parameter");
        return r;
    }
    const double v = numberAt(c, node, key);
    return {v, v};
}

FitModel modelNamed(const Context& c, const toml::node& node, const std::string& name) {
    for (const FitModel m : allModels)
        if (name == calibration::modelName(m)) return m;
    throw InputError(
        c.source, at(node, "model.kind"),
        "unknown model " + shownToken(name) + " (exponential-piston, dispersion, piston-flow, linear-piston, all)");
}

std::vector<FitModel> modelsAt(const Context& c, const toml::node* node) {
    if (!node) return {std::begin(allModels), std::end(allModels)};
    std::vector<std::pair<std::string, const toml::node*>> names;
    if (const auto s = node->value<std::string>()) {
        names.emplace_back(*s, node);
    } else if (const toml::array* a = node->as_array()) {
        for (const toml::node& n : *a) {
            const auto s2 = n.value<std::string>();
            if (!s2) throw InputError(c.source, at(n, "model.kind"), "a list of model names");
            names.emplace_back(*s2, &n);
        }
    } else {
        throw InputError(c.source, at(*node, "model.kind"), "a model name or a list of them");
    }
    std::vector<FitModel> models;
    for (const auto& [n, where] : names) {
        if (n == "all") return {std::begin(allModels), std::end(allModels)};
        const FitModel m = modelNamed(c, *where, n);
        if (std::find(models.begin(), models.end(), m) == models.end()) models.push_back(m);
    }
    if (models.empty()) throw InputError(c.source, at(*node, "model.kind"), "no model named");
    return models;
}

calibration::ErrorModel errorAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const auto s = node.value<std::string>()) {
        try {
            return parseError(*s);
        } catch (const InputError& e) {
            throw InputError(c.source, at(node, key), e.cause());
        }
    }
    calibration::ErrorModel e{calibration::ErrorKind::Absolute, numberAt(c, node, key)};
    if (!(e.value > 0)) throw InputError(c.source, at(node, key), "the error must be positive");
    return e;
}

std::string stringAt(const Context& c, const toml::table& table, const std::string& name, const std::string& key,
                     const toml::node& where) {
    const toml::node* node = table.get(name);
    if (!node) throw InputError(c.source, at(where, key), "missing");
    const auto s = node->value<std::string>();
    if (!s || s->empty()) throw InputError(c.source, at(*node, key), "a file name in quotes");
    return *s;
}

// The study's text, read once (a FIFO or a process substitution serves as
// well as a file). A study is a few hundred bytes; 1 MiB is far beyond one.
std::string studyText(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw FileError("open", file.string(), "it is a folder, not a study file (give the .toml file in it)");
    return readWholeFile(file, file.string(), maxLineLength);
}

}  // namespace

Study loadStudy(const std::filesystem::path& file) {
    const Context c{"study file '" + file.string() + "'"};
    const std::string text = studyText(file);
    toml::table root;
    try {
        root = toml::parse(text, file.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream where;
        where << "line " << e.source().begin.line << ", column " << e.source().begin.column;
        throw InputError(c.source, where.str(), printable(std::string(e.description())));
    }
    checkKeys(c, root, {"well", "time", "pre_record", "error_model", "tracer", "model"}, "",
              "the top level of the study (well, time, pre_record, error_model, [[tracer]], [model])");
    const std::filesystem::path folder = file.parent_path();
    auto resolve = [&](const std::string& name) {
        const std::filesystem::path p(name);
        return p.is_absolute() ? p : folder / p;
    };

    Study study;
    study.file = file;
    if (const toml::node* w = root.get("well")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, at(*w, "well"), "a name in quotes");
        study.well = *s;
        study.options.well = *s;
    }

    if (const toml::node* w = root.get("time")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, at(*w, "time"), "\"exact\" or \"classic\" in quotes");
        study.request.time = parseTimeConvention(c.source, at(*w, "time"), *s);
        study.options.time = study.request.time;
    }

    if (const toml::node* w = root.get("pre_record")) {
        std::string text;
        if (const auto s = w->value<std::string>())
            text = *s;
        else if (const auto v = w->value<double>())
            text = numberText(*v);
        else
            throw InputError(c.source, at(*w, "pre_record"), "\"zero\", \"steady\" or a concentration");
        study.request.preRecord = parsePreRecord(c.source, at(*w, "pre_record"), text);
        study.options.preRecord = study.request.preRecord;
    }

    if (const toml::node* w = root.get("error_model")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, at(*w, "error_model"), "\"constant\" or \"relative\" in quotes");
        study.request.errorModel = parseErrorModel(c.source, at(*w, "error_model"), *s);
        study.options.errorModel = study.request.errorModel;
    }

    // 1. The tracers, each read by the classic readers.
    const toml::array* tracers = root.get_as<toml::array>("tracer");
    if (root.get("tracer") && !tracers)
        throw InputError(c.source, at(*root.get("tracer"), "tracer"), "tracers are tables [[tracer]]");
    if (!tracers || tracers->empty()) throw InputError(c.source, "[[tracer]]", "the study names no tracer");
    std::size_t index = 0;
    for (const toml::node& node : *tracers) {
        ++index;
        const std::string key = "tracer[" + std::to_string(index) + "]";
        const toml::table* t = node.as_table();
        if (!t) throw InputError(c.source, at(node, key), "a [[tracer]] table");
        const std::string prefix = "tracer[" + std::to_string(index) + "].";
        checkKeys(c, *t, {"input", "observations", "error", "cbeta", "cmean"}, prefix,
                  "[[tracer]] " + std::to_string(index));
        const auto input = resolve(stringAt(c, *t, "input", prefix + "input", node));
        const auto observations = resolve(stringAt(c, *t, "observations", prefix + "observations", node));
        std::optional<double> cmean;
        if (const toml::node* m = t->get("cmean")) cmean = numberAt(c, *m, prefix + "cmean");
        const toml::node* cbeta = t->get("cbeta");
        const double cBeta = cbeta ? numberAt(c, *cbeta, prefix + "cbeta") : 0.0;
        const toml::node* error = t->get("error");
        const std::optional<calibration::ErrorModel> errorModel =
            error ? std::optional(errorAt(c, *error, prefix + "error")) : std::nullopt;
        calibration::TracerData tracer = loadTracer(input, observations, cmean);
        tracer.cBeta = cBeta;
        if (errorModel) tracer.error = *errorModel;
        if (index > 1 && isStableIsotope(tracer.header.tracerCode) !=
                             isStableIsotope(study.request.tracers.front().header.tracerCode)) {
            const bool months = isStableIsotope(tracer.header.tracerCode);
            throw InputError(c.source, at(node, key) + " (" + input.string() + ")",
                             std::string("its input is in ") + (months ? "months" : "years") +
                                 " (monthly stable isotopes are in months, other tracers in years) and tracer 1's in " +
                                 (months ? "years" : "months") +
                                 ": one T cannot be applied in two time units; fit them in separate studies");
        }
        if (tracers->size() > 1 && tracer.error.kind == calibration::ErrorKind::None)
            throw InputError(c.source, at(node, key) + " (" + observations.string() + ")",
                             "errors are required when several tracers are fitted together, so that their "
                             "misfits can be added as chi^2: give error = \"5%\", an absolute value, or an "
                             "error column in a CSV observation file");
        calibration::prepareTracer(tracer);
        appendLeftOut(tracer, "tracer " + std::to_string(index) + ", ", study.leftOut);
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
    const toml::node* modelNode = root.get("model");
    const toml::table* model = root.get_as<toml::table>("model");
    if (modelNode && !model) throw InputError(c.source, at(*modelNode, "model"), "a table [model]");
    if (model) checkKeys(c, *model, {"kind", "T", "pd", "eta", "beta"}, "model.", "[model]");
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
            if (!(b.low >= 0 && b.high <= 1))
                throw InputError(c.source, at(*n, "model.beta"), "Beta must lie in [0, 1]");
            study.request.beta = {b.low, b.high};
        }
    }
    // The engine's own checks of the ranges and counts, named by the study's keys.
    try {
        calibration::checkRequest(study.request);
    } catch (const InputError& e) {
        const std::string& option = e.item();
        std::string key = option.rfind("--", 0) == 0 ? "model." + option.substr(2) : "model.kind";
        const toml::node* n = model ? model->get(key.substr(6)) : nullptr;
        if (!n && key == "model.T") key += " (the default range, one time step to the record length)";
        throw InputError(c.source, n ? at(*n, key) : "key " + key, e.cause());
    }
    study.options.models = study.request.models;
    study.options.eta = study.request.eta;
    study.options.pd = study.request.pd;
    study.options.beta = study.request.beta;
    return study;
}

}  // namespace zorvek::calibration
