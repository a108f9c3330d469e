#include "calibration/study.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

#include "calibration/fit_input.hpp"
#include "calibration/study_toml.hpp"
#include "calibration/study_tracer.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using calibration::FitModel;
using study_toml::at;
using study_toml::checkKeys;
using study_toml::Context;
using study_toml::numberAt;

const FitModel allModels[] = {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                              FitModel::LinearPiston};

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

// The study's text, read once (a FIFO or a process substitution serves as
// well as a file). A study is a few hundred bytes; 1 MiB is far beyond one.
std::string studyText(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw FileError("open", file.string(), "it is a folder, not a study file (give the .toml file in it)");
    return readWholeFile(file, file.string(), maxLineLength);
}

}  // namespace

Study loadStudy(const std::filesystem::path& file, const char* dataEnvironment) {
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
    checkKeys(c, root, {"well", "time", "pre_record", "error_model", "tracer", "recharge", "model"}, "",
              "the top level of the study (well, time, pre_record, error_model, [[tracer]], [recharge], [model])");
    const std::filesystem::path folder = file.parent_path();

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
        study.request.preRecord = study_toml::preRecordAt(c, *w, "pre_record");
        study.options.preRecord = study.request.preRecord;
    }

    if (const toml::node* w = root.get("error_model")) {
        const auto s = w->value<std::string>();
        if (!s) throw InputError(c.source, at(*w, "error_model"), "\"constant\" or \"relative\" in quotes");
        study.request.errorModel = parseErrorModel(c.source, at(*w, "error_model"), *s);
        study.options.errorModel = study.request.errorModel;
    }

    // 1. The tracers, each read by the classic readers or formed from a built-in history.
    StudyTracers tracers = loadStudyTracers(root, {c, folder, dataEnvironment, study.request.time, root.get("time")});
    study.request.tracers = std::move(tracers.tracers);
    study.leftOut = std::move(tracers.leftOut);
    {
        const TracerData& first = study.request.tracers.front();
        study.options.input = tracers.inputs.front();
        study.options.observations = tracers.observations.front();
        study.options.cBeta = first.cBeta;
        study.options.cMean = tracers.firstCMean;
        study.options.error = first.error;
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
