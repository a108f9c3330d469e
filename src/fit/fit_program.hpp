// zorvek-fit beyond the one-tracer command line: --study, --posterior,
// --wells (with --row for one well of a survey) and --merge. Without any of
// these the one-tracer program runs as it is.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zorvek::fit {

// Exit status 0; 2 after one message on err; 1 when some wells of a survey failed.
int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace zorvek::fit
