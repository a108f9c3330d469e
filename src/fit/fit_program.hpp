// zorvek-fit beyond the one-tracer command line: --study, --posterior,
// the survey's --wells, --survey and --merge (fit/survey_program.hpp). Without any of
// these the one-tracer program runs as it is.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zorvek::fit {

// The signal that asks the run to stop (SIGINT or SIGTERM), 0 while none
// has come; called from any thread between batches of evaluations.
using StopSignal = std::function<int()>;

// Exit status 0; 2 after one message on err (a survey: also when none of its
// wells ran); 1 when some wells of a survey failed or are missing; 128 + the signal after one line when stop() asked to stop (the
// unfinished files removed, the output folder as it was).
int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal,
               const StopSignal& stop = {});

}  // namespace zorvek::fit
