#include "calibration/study.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

#include "calibration/fit_input.hpp"
#include "calibration/study_keys.hpp"
#include "calibration/study_model.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using namespace study_keys;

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
    checkKeys(c, root, {"well", "time", "pre_record", "tracer", "model"}, "",
              "the top level of the study (well, time, pre_record, [[tracer]], [model])");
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

    // 2. The model and its ranges (calibration/study_model.cpp).
    readStudyModel(c, root, folder, study);
    return study;
}

}  // namespace zorvek::calibration
