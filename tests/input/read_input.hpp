// The data section read and the input function prepared, as the classic
// session does it, for the tests of the input layer.
#pragma once

#include <utility>

#include "input/input_function.hpp"
#include "text/reader.hpp"

namespace zorvek::testing {

// Where the weighting needs CMEAN and no observation gave it, the next typed
// line gives it (the session's dialog asks for it at this point).
inline void readAndPrepare(Zorvek& z) {
    DataSection data = readInputData(z);
    if (outflowMeanNeeded(z)) z.input.outflowMean = readValue(z.console.keyboard, "CMEAN");
    prepareInputFunction(z, std::move(data));
}

}  // namespace zorvek::testing
