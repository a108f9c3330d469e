// What one fit is asked for, as a command line or the first tracer of a
// study gives it: the files of the tracer, its extra component and error
// model, the models and the ranges of their parameters.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "input/observation_table.hpp"

namespace zorvek::calibration {

struct FitSettings {
    std::filesystem::path input, observations;
    std::vector<FitModel> models;
    std::vector<FieldModel> fieldModels;  // the models of the field (exact convention)
    std::optional<Range> t, eta, pd;
    BetaRange beta{0, 0};
    double cBeta = 0;
    std::optional<double> cMean;
    ErrorModel error;                                      // kind None: as the observation file says
    ErrorModelKind errorModel = ErrorModelKind::Constant;  // without stated errors: SS or relative
    TimeConvention time = TimeConvention::Exact;
    exact::PreRecord preRecord;  // the water older than the record (exact convention)
    std::string well;            // the well's name in reports and figures; empty: the observation file's
    ObservationColumns columns;  // of a CSV observation table; empty: the usual names
};

// LO:HI or a single VALUE (LO = HI). Throws InputError naming the option.
Range parseRange(const std::string& option, const std::string& text);
// ABS or PCT%. Throws InputError.
ErrorModel parseError(const std::string& text);
// zero, steady or a concentration. Throws InputError naming key at source.
exact::PreRecord parsePreRecord(const std::string& source, const std::string& key, const std::string& text);
// "zero", "steady" or the concentration.
std::string preRecordText(const exact::PreRecord& pre);

}  // namespace zorvek::calibration
