/*
 * Turns a warning text into one escaped line on the error stream and flushes it at once.
 */
#include "text/warnings.hpp"

#include <ostream>

#include "text/characters.hpp"

namespace zorvek {

void writeWarning(const Console& console, std::string_view text) {
    if (console.errors == nullptr) return;
    *console.errors << "zorvek: warning: " << printable(text) << '\n' << std::flush;
}

}  // namespace zorvek
