// The tracers of a study file: its [[tracer]] tables, each read with the
// classic readers, or formed from a built-in atmospheric history, and named
// by its kind.
//
//   [[tracer]]
//   kind = "CFC-12"                # see models/tracer_kinds.hpp (optional for a classic input file)
//   input = "atmosphere:north"     # a built-in history (or "atmosphere:south"), or a classic input file
//   observations = "w1-cfc12.csv"  # classic or CSV time,value[,error]
//   unit = "pmol/kg"               # the observations' unit, one that fits the kind
//   error = "5%"                   # or an absolute value (in `unit`); omitted: the CSV error column
//   cbeta = 0                      # concentration of the extra component (optional)
//   cmean = ...                    # CMEAN of a monthly stable-isotope input (optional)
//   pre_record = "steady"          # this tracer's water older than the record (optional; default the study's)
//
// Without kind a tracer is what its input file's tracer code says, as
// before. With a kind:
// - the unit must be one of the kind's (tracerUnits); where a kind has more
//   than one, it must be given;
// - observations of a gas in pmol/kg or fmol/kg are converted to pptv with
//   the study's [recharge] conditions (calibration/recharge.hpp), which are
//   then required; helium-3 in TU is modelled as the decayed tritium in TU;
// - a built-in history becomes an annual step record: step [Y, Y + 1) holds
//   the history at Y + 0.5 (linear between its rows), from the first to the
//   last year the history covers; an observation after the history's last
//   row is refused (never extrapolated). Argon-39 and krypton-81 are a
//   constant activity over 1900 to 2100 with the same activity before it;
// - a gas, a built-in history, a converted unit or helium-3 in TU is fitted
//   in the exact time convention only: time = "classic" is refused;
// - a user's input file must be of the kind (its tracer code: 1 tritium; 7 or
//   1 helium-3, whose input is the tritium record; 6 a CFC or SF6; 4
//   krypton-85; 3 carbon-14; a decaying code for argon-39 and krypton-81),
//   and its half-life is the file's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/objective.hpp"
#include "calibration/study_toml.hpp"
#include "calibration/tracer_data.hpp"
#include "input/atmosphere.hpp"
#include "models/tracer_kinds.hpp"

namespace zorvek::calibration {

struct StudyTracerPlace {
    study_toml::Context context;
    std::filesystem::path folder;           // of the study file: relative paths are read from there
    const char* dataEnvironment = nullptr;  // the value of ZORVEK_DATA (nullptr: not set)
    TimeConvention time = TimeConvention::Exact;
    const toml::node* timeNode = nullptr;  // the study's time key, for messages (nullptr: not given)
};

struct StudyTracers {
    std::vector<TracerData> tracers;                          // read and prepared
    std::vector<std::string> leftOut;                         // observations outside the output period, as text
    std::vector<std::filesystem::path> inputs, observations;  // as named (a built-in history: "atmosphere:north")
    std::optional<double> firstCMean;
};

// The units a kind's observations may be given in, the default first when
// it has one (single-unit kinds).
std::vector<std::string_view> tracerUnits(const TracerSpec& kind);

// The classic input text of a built-in history: annual steps [Y, Y + 1)
// holding the history at Y + 0.5, tracer code `code`, half-life halfLife.
std::string builtInInputText(const AtmosphereHistory& history, double code, double halfLife);

// Reads the study's [[tracer]] tables (and its [recharge] when a tracer
// needs it). Throws InputError naming the study file and the key, or FileError.
StudyTracers loadStudyTracers(const toml::table& root, const StudyTracerPlace& place);

}  // namespace zorvek::calibration
