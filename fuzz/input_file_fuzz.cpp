// The whole input-file path on arbitrary bytes: the station line, the header,
// the observation question (answered 0), the data section of whichever layout
// the header selects and its preparation (CMEAN answered -10). Every input
// ends in a prepared input function or in an InputError / FileError; a grid
// that is prepared must be one the models can walk.
#include <cstdint>
#include <string>

#include "fuzz_session.hpp"
#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input/observations.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    zorvek::fuzz::Session session("0\n-10\n", std::string(reinterpret_cast<const char*>(data), size));
    zorvek::Zorvek& z = session.z;
    const bool prepared = zorvek::fuzz::finishes([&] {
        zorvek::readInputHeader(z);
        zorvek::readObservationFile(z);
        zorvek::prepareInputFunction(z);
    });
    if (!prepared) return 0;

    // The prepared grid: listed steps start at 1 or later, the extra point is
    // counted, and every grid point has its input value.
    const zorvek::InputFunction& in = z.input;
    require(z.observations.observationsPresent == 0);
    require(in.firstOutputIndex >= 1);
    require(in.stepCount >= 2);
    require(in.stepCount == in.firstOutputIndex + in.outputStepCount + 1);
    require(in.inputConcentration.size() >= in.stepCount);
    if (zorvek::isStableIsotope(z.header.tracerCode)) require(in.firstOutputIndex > zorvek::leadInSteps);
    return 0;
}
