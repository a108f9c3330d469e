#include "calibration/study.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

#include "calibration/fit_input.hpp"
#include "calibration/study_model.hpp"
#include "calibration/study_toml.hpp"
#include "calibration/study_tracer.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

using namespace study_toml;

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

    // 2. The model and its ranges (calibration/study_model.cpp).
    readStudyModel(c, root, folder, study);
    return study;
}

}  // namespace zorvek::calibration
