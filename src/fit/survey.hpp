// A survey: many wells fitted the same way, each into a folder of its own,
// and one survey-summary.csv merged from the wells' fit-summary.csv files.
//
// The first step of every survey (in one process, GNU parallel or Slurm)
// writes the manifest OUT/survey-wells.csv: every well of the wells file
// with its row, its folder name under OUT (unique by construction) and its
// files as absolute paths. The fits and the merge read the manifest, so
// every well of the manifest gets its rows in the summary, fitted, failed or
// missing, and no well outside it does. A well is fitted into
// OUT/.partial/<folder>/ and renamed to OUT/<folder>/ when it has finished
// (with its results or its fit-error.txt); a well killed on the way is
// "did not finish". The manifest format is described in README.md.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::fit {

struct WellEntry {
    int row = 0;                                // 1-based row of the wells file
    std::string well;                           // as written
    std::string folder;                         // safe folder name under the survey folder, unique in the survey
    std::filesystem::path study;                // a study file, or
    std::filesystem::path input, observations;  // a one-tracer well
};

// The manifest's name in the survey folder.
inline constexpr const char* manifestName = "survey-wells.csv";

// Reads the wells file (header well,study or well,input,observations) once,
// so a pipe serves; paths relative to the file's folder (to the working
// folder for a pipe), made absolute. Lines are capped at 1 MiB; a refused
// token is shown cut to 40 bytes. Throws InputError or FileError.
std::vector<WellEntry> readWells(const std::filesystem::path& file);
// The same on the file's text; source names it in messages.
std::vector<WellEntry> parseWells(std::string_view text, const std::string& source, const std::filesystem::path& base);

// A folder name that is safe whatever the well is called: letters, digits,
// '.', '_' and '-' only, not empty, not starting with '.' or '-'.
std::string safeFolderName(const std::string& well);
// Gives every well its folder: the well's name when it is safe, at most 64
// bytes and not a name of the survey's own files (logs, survey-*); else the
// safe name (with "well_" before such a name) cut to 64 bytes, '-' and 8
// hexadecimal digits of a hash of the name. A folder already taken by an
// earlier row gets "-r<row>" (and "well_" before it where that would begin survey-).
void assignFolders(std::vector<WellEntry>& wells);

// The manifest's text, and the wells read back from it (InputError naming
// the file on anything else).
std::string manifestText(const std::vector<WellEntry>& wells);
std::vector<WellEntry> parseManifest(std::string_view text, const std::string& source);
// OUT/survey-wells.csv read back; a FileError when OUT holds no survey.
std::vector<WellEntry> readManifest(const std::filesystem::path& out);

// Makes OUT the folder of this survey: writes the manifest when OUT has
// none; keeps it when it is the same survey (same manifest); when OUT holds
// another survey, refuses (InputError) unless force, which removes that
// survey's well folders, logs and summary first.
void prepareSurvey(const std::vector<WellEntry>& wells, const std::filesystem::path& out, bool force);

// Rows of a list "3,7,10-20" (1-based, within 1..rows), sorted, each once;
// InputError naming option otherwise. rowListText writes the list back with ranges.
std::vector<int> parseRowList(const std::string& option, const std::string& text, int rows);
std::string rowListText(const std::vector<int>& rows);

enum class WellState { Fitted, Failed, NeverRan, DidNotFinish };
struct WellStatus {
    WellState state = WellState::NeverRan;
    std::string error;  // the failure's message, or why the well is missing
};
// Where the well stands in OUT.
WellStatus wellStatus(const std::filesystem::path& out, const WellEntry& well);
// Rows of the manifest not fitted (failed or missing).
std::vector<int> unfinishedRows(const std::vector<WellEntry>& wells, const std::filesystem::path& out);

// Fits one well into its folder; throws on any error.
// Thrown by a WellFit when the survey is asked to stop (SIGINT, SIGTERM): the
// well is left unfinished (its folder stays in .partial: "did not finish") and
// no further well is started.
struct SurveyStopped : std::runtime_error {
    SurveyStopped() : std::runtime_error("the survey was stopped") {}
};

using WellFit = std::function<void(const WellEntry&, const std::filesystem::path& folder)>;
// Called for a well that failed, with its message.
using WellFailure = std::function<void(const WellEntry&, const std::string& error)>;

// Fits the wells of rows (rows of wells) in parallel over `threads`, each
// into OUT/.partial/<folder>/ with a well.txt naming it and, when it fails,
// a fit-error.txt with the message; the finished folder then replaces
// OUT/<folder>/ (a folder there without well.txt is never removed: the
// well fails). Returns how many failed.
int fitWells(const std::vector<WellEntry>& wells, const std::vector<int>& rows, const std::filesystem::path& out,
             int threads, const WellFit& fit, const WellFailure& failure,
             const std::function<void(int done, int total)>& progress);

struct SurveyCounts {
    int wells = 0, fitted = 0, failed = 0, missing = 0;
    // 0 every well fitted, 2 none ran (nothing fitted or failed), 1 otherwise.
    int status() const { return fitted == wells ? 0 : fitted + failed == 0 ? 2 : 1; }
};

// Merges the wells of OUT's manifest into OUT/survey-summary.csv: well, the
// columns of the wells' fit-summary.csv (all the columns any well has, the
// same set for every row), status (fitted, failed, missing) and error; a
// failed or missing well has one row. Draws survey-T.png/.svg. Wells not
// fitted are told to `messages` (one line each, at most `listed`). Throws
// FileError or InputError.
SurveyCounts mergeSurvey(const std::filesystem::path& out, std::ostream* messages = nullptr, int listed = 100);

// "well 'S-07' (row 7): <what>", the name cut to 40 bytes and made printable.
std::string wellLine(const WellEntry& well, const std::string& what);

// "51 wells: 49 fitted, 1 failed, 1 missing"
std::string countsText(const SurveyCounts& counts);

}  // namespace zorvek::fit
