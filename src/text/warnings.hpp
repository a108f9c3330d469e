// Warnings: one line each on the error stream, never on the screen or in the
// listing, so that what a session writes to them stays the same.
#pragma once

#include <string_view>

#include "text/streams.hpp"

namespace zorvek {

// "zorvek: warning: <text>" on the console's error stream (nothing when it
// has none), the text shown printable (control bytes escaped).
void writeWarning(const Console& console, std::string_view text);

}  // namespace zorvek
