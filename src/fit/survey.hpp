// A survey: many wells fitted the same way, each into a folder of its own,
// and one survey-summary.csv merged from the wells' fit-summary.csv files.
// The merge is shared by the in-process survey, GNU parallel and Slurm.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zorvek::fit {

struct WellEntry {
    int row = 0;                      // 1-based row of the wells file
    std::string well;                 // as written
    std::string folder;               // safe folder name under the survey folder
    std::filesystem::path study;      // a study file, or
    std::filesystem::path input, observations;  // a one-tracer well
};

// Reads FILE.csv with the header well,study or well,input,observations;
// paths relative to the file's folder. Throws InputError.
std::vector<WellEntry> readWells(const std::filesystem::path& file);

// A folder name that is safe whatever the well is called: letters, digits,
// '.', '_' and '-' only, not empty, not starting with '.' or '-'.
std::string safeFolderName(const std::string& well);

// Fits one well into its folder; throws on any error.
using WellFit = std::function<void(const WellEntry&, const std::filesystem::path& folder)>;

// Fits the wells (all, or only `row` when > 0) in parallel over `threads`,
// each into out/<folder>/ with a well.txt naming it and, when it fails, a
// fit-error.txt with the message. Returns how many failed.
int fitWells(const std::vector<WellEntry>& wells, int row, const std::filesystem::path& out, int threads,
             const WellFit& fit, const std::function<void(int done, int total)>& progress);

// Merges out/*/ into out/survey-summary.csv (well first, then the columns
// of fit-summary.csv, then error) and draws survey-T.png/.svg. Returns how
// many wells failed. Throws FileError.
int mergeSurvey(const std::filesystem::path& out);

}  // namespace zorvek::fit
