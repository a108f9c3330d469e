// The input file: station name, the nine header values and the data section.
#pragma once

#include <string>

#include "state/session.hpp"

namespace zorvek {

// The four layouts of the data section, chosen by tracerCode and inputMode.
enum class DataLayout {
    MonthlyWithAlpha,  // A: 12 x count monthly concentrations, precipitation, 12 Alpha
    DirectInput,       // B: count values of the input function
    StableMonthly,     // C: count monthly isotope contents, precipitation, 12 Alpha
    StableWeighted     // D: count monthly input values, already weighted
};
DataLayout chooseDataLayout(const InputHeader& header);

// The grid counts that the header's times give, each quotient truncated
// toward zero on its own.
struct GridCounts {
    int firstOutputIndex = 0;  // trunc((outputStartTime - inputStartTime) / timeStep) + 1
    int outputStepCount = 0;   // trunc((endTime - outputStartTime) / timeStep)
    int valueCount = 0;        // their sum: grid steps covered by the file
};

// The grid counts of a header the program can work with; a header that gives
// no grid (time step not above 0, first output step before step 1, no steps,
// counts beyond a 32-bit integer) is refused with an InputError naming the
// header value. source names the file in the message.
GridCounts gridCounts(const InputHeader& header, const std::string& source);

// gridCounts, and a decaying tracer must have a half-life above 0 that gives
// a finite decay constant (a negative one would make the tracer grow).
// Throws InputError naming the header value.
GridCounts checkInputHeader(const InputHeader& header, const std::string& source);

// Whether a tracer code is one of the listed tracers (1 to 7, 71); any other
// code is computed as a generic decaying tracer with the file's half-life.
bool isListedTracer(double tracerCode);

// The one-line warning for a tracer code that is none of the listed ones,
// empty for a listed code. source names the file.
std::string unlistedTracerWarning(const InputHeader& header, const std::string& source);

// Grid steps covered by the file: each quotient truncated on its own.
int inputValueCount(const InputHeader& header);

// Line 1 into stationName, then block 1 (nine values) into the header; the
// header is checked before anything else is read.
void readInputHeader(Zorvek& z);
// The blocks of the data section as read, nothing weighted yet.
struct DataSection {
    DataLayout layout = DataLayout::DirectInput;
    int count = 0;                        // grid steps covered by the file
    Array1<double> monthlyConcentration;  // A: 12 x count values; C: count values
    Array1<double> monthlyPrecipitation;  // A: 12 x count values; C: count values [mm/month]
    Array1<double> alpha;                 // A and C: 12 infiltration coefficients
    Array1<double> inputValues;           // B: the input function (room for count + 2); D: count monthly values
};

// Read the data section of the layout the header gives, for count grid steps.
DataSection readDataSection(TextSource& file, const InputHeader& header, int count);

}  // namespace zorvek
