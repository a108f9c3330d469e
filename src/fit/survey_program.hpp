// The survey commands of zorvek-fit: a whole survey in one process
// (--wells), the first step of a cluster survey (--wells ... --prepare), one
// task of it (--survey DIR with --rows, --failed-only, --task and --chunk)
// and the merge (--merge DIR).
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "fit/survey.hpp"

namespace zorvek::fit {

struct SurveyCommand {
    std::string wells;        // --wells FILE: the survey's wells file
    std::string survey;       // --survey DIR: the wells of DIR's manifest
    std::string merge;        // --merge DIR
    std::string rows;         // --rows LIST (or --row N); empty: all
    bool failedOnly = false;  // only the wells not fitted yet
    bool force = false;       // replace another survey in the folder
    bool prepare = false;     // write the manifest, print "COUNT ROWS", fit nothing
    int task = 0, chunk = 0;  // the task-th chunk of chunk wells of the rows chosen
    bool outGiven = false;    // --out was given (not allowed with --survey)
};

// Runs the command with the wells fitted by fit into folders of out (the
// folder of --wells, else the --survey or --merge folder), over threads.
// Prints the outcome to `out` and each well not fitted to `err`. Returns the
// exit status: 0 every well chosen fitted, 1 some failed or are missing, 2
// nothing ran. Throws InputError / FileError on bad input.
int runSurvey(const SurveyCommand& command, const std::filesystem::path& folder, int threads, const WellFit& fit,
              const std::function<void(int done, int total)>& progress, std::ostream& out, std::ostream& err);

}  // namespace zorvek::fit
