// Limits that keep a file's content from driving the readers: a count read
// from a file (or derived from its header) is refused when the rest of the
// file cannot hold that many values, before anything is allocated for it.
#pragma once

#include <string>
#include <string_view>

#include "text/streams.hpp"

namespace zorvek {

// Most values the rest of a file can still hold: every value takes at least
// one digit and, except the last, one separator. A source whose position
// cannot be measured (a pipe) is not limited.
long long valuesLeftIn(TextSource& source);

// Refuse a block of count values (InputError naming the block) when it is
// larger than the rest of the file can hold or than an int can count.
void checkBlockFits(TextSource& source, long long count, std::string_view item);

// A number as it is shown in messages: the shortest text that reads back
// to the same 64-bit float ("1952", "0.5", "1e+300").
std::string numberText(double value);

}  // namespace zorvek
