// zorvek-fit beyond the one-tracer command line: --study, --posterior,
// the survey's --wells, --survey and --merge (fit/survey_program.hpp). Without any of
// these the one-tracer program runs as it is.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zorvek::fit {

// Exit status 0; 2 after one message on err (a survey: also when none of its
// wells ran); 1 when some wells of a survey failed or are missing.
int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace zorvek::fit
