#include "input/input_file.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "text/errors.hpp"
#include "text/reader.hpp"
#include "input/block_limits.hpp"

namespace zorvek {

namespace {

constexpr int stationNameLength = 20;
constexpr int headerValueCount = 9;
constexpr int monthsPerYear = 12;

// The largest file the grid can take: stepCount + 1 points must still fit an
// int after the lead-in (N + 98 points for the stable isotopes).
constexpr long long largestValueCount = INT_MAX - leadInSteps - 2;

const char* const outputStartItem = "header value 2 (output start time)";
const char* const endTimeItem = "header value 3 (end time)";
const char* const timeStepItem = "header value 4 (time step)";
const char* const halfLifeItem = "header value 5 (half-life)";

// A quotient of the grid, truncated toward zero; refused when it is beyond
// what the counts can hold.
long long truncatedSteps(double span, double timeStep, const std::string& source, const char* item) {
    const double steps = std::trunc(span / timeStep);
    if (!std::isfinite(steps) || std::fabs(steps) > static_cast<double>(largestValueCount))
        throw InputError(source, item,
                         "the time span holds more steps than the program can count (" + numberText(span / timeStep) +
                             " steps of " + numberText(timeStep) + ")");
    return static_cast<long long>(steps);
}

// Read one block of count values into array(1..count), the array made
// arraySize long; the block is refused before anything is allocated when the
// rest of the file cannot hold it. The values are read before the array is
// sized, so that a source that cannot be measured (a pipe) gets room only
// for values that have arrived.
void readBlock(TextSource& source, Array1<double>& array, long long count, long long arraySize, std::string_view item) {
    checkBlockFits(source, count, item);
    std::vector<double> values;
    if (count >= 1) values = readValues(source, static_cast<int>(count), item);
    array.reset(static_cast<int>(std::max(count, arraySize)));
    std::copy(values.begin(), values.end(), array.data());
}

}  // namespace

DataLayout chooseDataLayout(const InputHeader& header) {
    const bool stable = isStableIsotope(header.tracerCode);
    if (stable && header.inputMode != 1) return DataLayout::StableMonthly;
    if (stable) return DataLayout::StableWeighted;
    if (header.inputMode != 0) return DataLayout::DirectInput;
    return DataLayout::MonthlyWithAlpha;
}

GridCounts gridCounts(const InputHeader& header, const std::string& source) {
    const double dt = header.timeStep;
    if (!(dt > 0) || !std::isfinite(dt))
        throw InputError(source, timeStepItem, "must be greater than 0, is " + numberText(dt));

    const long long first =
        truncatedSteps(header.outputStartTime - header.inputStartTime, dt, source, outputStartItem) + 1;
    if (first < 1)
        throw InputError(source, outputStartItem,
                         "lies before the input start time " + numberText(header.inputStartTime) +
                             ": the first output step would be " + std::to_string(first) + ", it must be 1 or more");

    const long long output = truncatedSteps(header.endTime - header.outputStartTime, dt, source, endTimeItem);
    const long long count = first + output;
    if (count < 1)
        throw InputError(
            source, endTimeItem,
            "the grid has no steps: the file would cover " + std::to_string(count) + " steps, it must cover 1 or more");
    if (count > largestValueCount)
        throw InputError(source, endTimeItem,
                         "the file would cover " + std::to_string(count) + " steps, more than the program can count");

    return {static_cast<int>(first), static_cast<int>(output), static_cast<int>(count)};
}

GridCounts checkInputHeader(const InputHeader& header, const std::string& source) {
    const GridCounts counts = gridCounts(header, source);
    if (decays(header.tracerCode) && !std::isfinite(ln2 / header.halfLife))
        throw InputError(source, halfLifeItem,
                         "is " + numberText(header.halfLife) +
                             " for a decaying tracer: the decay constant 0.693 / half-life would be infinite");
    if (decays(header.tracerCode) && header.halfLife < 0)
        throw InputError(source, halfLifeItem,
                         "is " + numberText(header.halfLife) +
                             " for a decaying tracer: it must be greater than 0 (a negative half-life "
                             "would make the tracer grow)");
    return counts;
}

bool isListedTracer(double code) {
    for (double listed : {TracerKind::Tritium, TracerKind::Deuterium, TracerKind::Carbon14, TracerKind::Krypton85,
                          TracerKind::Oxygen18, TracerKind::Freon, TracerKind::Helium, TracerKind::HeliumTritium})
        if (code == listed) return true;
    return false;
}

std::string unlistedTracerWarning(const InputHeader& header, const std::string& source) {
    if (isListedTracer(header.tracerCode)) return {};
    return source + ", header value 7 (tracer code): " + numberText(header.tracerCode) +
           " is none of the listed tracers (1 to 7, 71): treated as a generic decaying tracer with half-life " +
           numberText(header.halfLife);
}

int inputValueCount(const InputHeader& header) { return gridCounts(header, "the input file").valueCount; }

void readInputHeader(Zorvek& z) {
    TextSource& file = z.inputFile.source;
    InputHeader& h = z.header;
    z.input.outflowMean = 0;

    // Line 1: the station name; block 1: the nine header values.
    h.stationName = readTextLine(file, stationNameLength, "station name (line 1)");
    const std::vector<double> v = readValues(file, headerValueCount, "header values");
    h.inputStartTime = v[0];
    h.outputStartTime = v[1];
    h.endTime = v[2];
    h.timeStep = v[3];
    h.halfLife = v[4];
    h.inputMode = v[5];
    h.tracerCode = v[6];
    h.plotConcentrationMin = v[7];
    h.plotConcentrationMax = v[8];

    // Refuse a header that gives no grid before any data are read.
    checkInputHeader(h, file.name);
}

DataSection readDataSection(TextSource& file, const InputHeader& header, int count) {
    DataSection data;
    data.layout = chooseDataLayout(header);
    data.count = count;
    const long long months = static_cast<long long>(monthsPerYear) * count;
    // Room for the extra point and the point after it.
    const long long gridSize = static_cast<long long>(count) + 2;

    switch (data.layout) {
        case DataLayout::MonthlyWithAlpha:
            // Blocks 2 to 4: monthly concentrations, monthly precipitation, Alpha.
            readBlock(file, data.monthlyConcentration, months, months, "monthly concentrations");
            readBlock(file, data.monthlyPrecipitation, months, months, "monthly precipitation");
            readBlock(file, data.alpha, monthsPerYear, monthsPerYear, "infiltration coefficients Alpha");
            break;
        case DataLayout::StableMonthly:
            // The weighting and the seasonal cycle take whole years only: months
            // beyond them would get input 0, and fewer than twelve a record of zeros.
            if (count % monthsPerYear != 0) {
                const int years = count / monthsPerYear;
                const int extra = count % monthsPerYear;
                throw InputError(
                    file.name, "header values 1 and 3 (start and end time)",
                    "the monthly record covers " + std::to_string(count) + " months, not a whole number of years: " +
                        std::to_string(extra) + " months more than " + std::to_string(years) + " years, or " +
                        std::to_string(monthsPerYear - extra) + " missing for " + std::to_string(years + 1));
            }
            // Blocks 2 to 4: monthly isotope contents, monthly precipitation, Alpha.
            readBlock(file, data.monthlyConcentration, count, count, "monthly isotope contents");
            readBlock(file, data.monthlyPrecipitation, count, count, "monthly precipitation");
            readBlock(file, data.alpha, monthsPerYear, monthsPerYear, "infiltration coefficients Alpha");
            break;
        case DataLayout::StableWeighted:
            // Block 2: the monthly input, already weighted.
            readBlock(file, data.inputValues, count, count, "monthly input values");
            break;
        case DataLayout::DirectInput:
            // Block 2: the input function itself, one value per grid step.
            readBlock(file, data.inputValues, count, gridSize, "input function values");
            break;
    }
    return data;
}

}  // namespace zorvek
