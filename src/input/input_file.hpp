// The input file: station name, the nine header values and the data section.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// The four layouts of the data section, chosen by tracerCode and inputMode.
enum class DataLayout {
    MonthlyWithAlpha,     // A: 12 x count monthly concentrations, precipitation, 12 Alpha
    DirectInput,          // B: count values of the input function
    StableMonthly,        // C: count monthly isotope contents, precipitation, 12 Alpha
    StableWeighted        // D: count monthly input values, already weighted
};
DataLayout chooseDataLayout(const InputHeader& header);

// Grid steps covered by the file: each quotient truncated on its own.
int inputValueCount(const InputHeader& header);

// Line 1 into stationName, then block 1 (nine values) into the header.
void readInputHeader(Zorvek& z);
// Layout A: monthly data and Alpha, weighted into inputConcentration(1..count).
void readAnnualInput(Zorvek& z, int count);
// Layouts B, C and D (C and D go on with the stable-isotope preparation).
void readInputVariant(Zorvek& z, int count);

}  // namespace zorvek
