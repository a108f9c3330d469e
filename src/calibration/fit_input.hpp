// Reading one tracer's data for the calibration: the classic input file
// through the classic readers (same refusals), and the observations from a
// classic observation file or a CSV table with named columns
// (input/observation_table.hpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/tracer_data.hpp"
#include "input/observation_table.hpp"

namespace zorvek::calibration {

struct ObservationFile {
    std::string wellName;
    std::vector<calibration::Observation> observations;
    bool hasErrors = false;  // a CSV file with an error column
    bool csv = false;
};

// The text without white space at either end.
std::string trimmedField(std::string s);
// The comma-separated fields of one CSV line, each trimmed (quotes taken
// off a quoted field); a trailing comma gives an empty last field.
std::vector<std::string> csvFields(const std::string& line);

// Classic format (NOB and well name in I3,A, then NOB pairs) or a CSV table,
// told apart by the first line (isObservationCsvHeader); the file is read
// once, whole, so a pipe serves. columns and tracerCode (of the input the
// observations belong to) choose a CSV table's columns and check its units.
// Throws InputError or FileError.
ObservationFile readObservations(const std::filesystem::path& path, const ObservationColumns& columns = {},
                                 std::optional<double> tracerCode = std::nullopt);

// The prepared tracer: header, input function (with CMEAN from the
// observations, or cmean where the classic session would ask for it),
// observations. prepareTracer is left to the caller, after the error model is set.
calibration::TracerData loadTracer(const std::filesystem::path& input, const std::filesystem::path& observations,
                                   std::optional<double> cmean, const ObservationColumns& columns = {});

// The same from the text of an input file (a record the program forms
// itself, such as a built-in atmospheric history); name names it in messages.
calibration::TracerData loadTracerText(const std::string& name, std::string inputText,
                                       const std::filesystem::path& observations, std::optional<double> cmean,
                                       const ObservationColumns& columns = {});

// One line per observation of a prepared tracer that the fit does not use
// (outside the listed period): "<prefix>observation 3 at 1961.5".
void appendLeftOut(const calibration::TracerData& tracer, const std::string& prefix, std::vector<std::string>& leftOut);

}  // namespace zorvek::calibration
