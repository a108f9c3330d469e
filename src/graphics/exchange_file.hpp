// saveint.tmp: the whole-number settings handed to the concentration plot.
//
// Two lines, each ended by CR LF: the five counts in the layout 5(1X,I11),
// then the tracer code in the layout 1X,F24.15. The reader takes the file
// apart at blanks only and converts each token like atoi, so the second line
// gives the whole part of the tracer code.
#pragma once

#include <string>
#include <string_view>

#include "state/session.hpp"

namespace zorvek {

inline constexpr const char* exchangeFileName = "saveint.tmp";

// The F24.15 field of the tracer code: 16 significant digits at most, later
// digits written as 0; values below 1 or from 10^7 up in the exponent form
// d.dddddddddddddddE+xxx.
std::string formatTracerCodeField(double value);

// The atoi conversion of one token: leading white space, an optional sign,
// the digits up to the first other character; no digits give 0. Values
// beyond the 32-bit range are held at its ends.
int tokenValue(std::string_view token);

// The two lines of saveint.tmp for the program state.
std::string plotExchangeText(const Zorvek& z);
// Write saveint.tmp in the program's folder from the program state; a
// failure is a FileError.
void writePlotExchangeFile(Zorvek& z);
// The six settings of the text of an exchange file, as readPlotExchangeFile
// takes them from the file.
PlotSettings plotSettingsOf(std::string_view text);

// Read the six settings from saveint.tmp and delete the file. Missing tokens
// (and a missing file) give 0.
PlotSettings readPlotExchangeFile(Zorvek& z);

}  // namespace zorvek
