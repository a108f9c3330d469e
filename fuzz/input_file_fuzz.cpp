// The whole input-file path on arbitrary bytes: the station line, the header,
// the observation question (answered 0), the data section of whichever layout
// the header selects and its preparation (CMEAN answered -10). Every input
// ends in a prepared input function or in an InputError / FileError; a grid
// that is prepared must be one the models can walk.
//
// The bytes are read twice: as a file, whose rest can be measured so that an
// oversized block is refused before anything is allocated, and like a pipe,
// where the values have to arrive before room is made for them. Both readings
// must agree: both refused, or the same input function.
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_session.hpp"
#include "control/dialog.hpp"
#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input/observations.hpp"

namespace {

using zorvek::fuzz::require;

// Read and prepare; true when the input function is ready.
bool prepare(zorvek::Zorvek& z) {
    return zorvek::fuzz::finishes([&] {
        zorvek::readInputHeader(z);
        zorvek::readObservationFile(z);
        zorvek::DataSection data = zorvek::readInputData(z);
        if (zorvek::outflowMeanNeeded(z)) zorvek::askOutflowMean(z);
        zorvek::prepareInputFunction(z, std::move(data));
    });
}

// The prepared grid: listed steps start at 1 or later, the extra point is
// counted, and every grid point has its input value.
void checkGrid(const zorvek::Zorvek& z) {
    const zorvek::InputFunction& in = z.input;
    require(z.observations.observationsPresent == 0);
    require(in.firstOutputIndex >= 1);
    require(in.stepCount >= 2);
    require(in.stepCount == in.firstOutputIndex + in.outputStepCount + 1);
    require(in.inputConcentration.size() >= in.stepCount);
    if (zorvek::isStableIsotope(z.header.tracerCode)) require(in.firstOutputIndex > zorvek::leadInSteps);
}

// The same values bit for bit (NaN where one is NaN).
bool sameValues(const zorvek::Array1<double>& a, const zorvek::Array1<double>& b) {
    if (a.size() != b.size()) return false;
    for (int i = 1; i <= a.size(); ++i)
        if (!(a(i) == b(i) || (a(i) != a(i) && b(i) != b(i)))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zorvek::fuzz::Session file("0\n-10\n", bytes, zorvek::fuzz::InputKind::File);
    zorvek::fuzz::Session pipe("0\n-10\n", bytes, zorvek::fuzz::InputKind::Pipe);
    const bool fromFile = prepare(file.z);
    const bool fromPipe = prepare(pipe.z);
    require(fromFile == fromPipe);
    if (!fromFile) return 0;

    checkGrid(file.z);
    const zorvek::InputFunction& a = file.z.input;
    const zorvek::InputFunction& b = pipe.z.input;
    require(a.firstOutputIndex == b.firstOutputIndex && a.stepCount == b.stepCount);
    require(sameValues(a.inputConcentration, b.inputConcentration));
    require(file.screen.str() == pipe.screen.str() && file.listing.str() == pipe.listing.str());
    return 0;
}
