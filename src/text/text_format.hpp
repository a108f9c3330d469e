// The printf conversions of the plot texts, independent of the user's locale.
//
// formatText knows "%d" (a whole number) and "%.Nf" (a real with N decimals,
// rounded to nearest as printf does, NaN and infinities as "nan", "inf");
// everything else in the format is copied. The decimal point is always '.',
// whatever locale the program runs in.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zorvek {

// One argument of a conversion.
struct FormatArgument {
    enum class Kind { Integer, Real };
    Kind kind;
    long long integer = 0;
    double real = 0;

    FormatArgument(int v) : kind(Kind::Integer), integer(v) {}
    FormatArgument(double v) : kind(Kind::Real), real(v) {}
};

// The text of format with the arguments in order. A conversion without an
// argument left, or of the wrong kind, is a programming error (std::logic_error).
std::string formatText(std::string_view format, std::initializer_list<FormatArgument> arguments);

// The shortest "%.Ng" text, N from 6 to 16, that reads back to the same
// double, or the "%.17g" text when none does (0.1 -> "0.1", 1.0/3 ->
// "0.3333333333333333", 1e-7 -> "1e-07"; NaN -> "nan", infinities "inf").
std::string formatRoundTrip(double value);

}  // namespace zorvek
