#include "input/input_function.hpp"

#include <utility>

#include "text/errors.hpp"
#include "text/layout.hpp"
#include "input/block_limits.hpp"
#include "input/input_file.hpp"

namespace zorvek {

namespace {

constexpr int monthsPerYear = 12;
constexpr int leadInYears = 8;

constexpr const char* rememberLine = "/,15X,'*** Remember: 1 means January of first year,',' etc.  ***'";

// Control information of the stable-isotope input, on the screen (10X) and in
// the listing (15X); the values are the mean contents in infiltration, in the
// outflow and in precipitation, and the mean monthly precipitation.
constexpr const char* controlBlockScreen =
    "///,10X,'******************************************************'"
    "/10X,'***      CONTROL INFORMATION ABOUT INPUT DATA ',4X,' ***'"
    "/10X,'***      ************************************ ',4X,' ***'"
    "/10X,'***                                         ',6X,' ***'"
    "/10X,'*** mean isotope content in infiltration    ',F6.2,' ***'"
    "/10X,'*** mean isotope content in the outflow     ',F6.2,' ***'"
    "/10X,'***                                         ',6X,' ***'"
    "/10X,'*** mean isotope content in precipitation   ',F6.2,' ***'"
    "/10X,'*** mean monthly precipitation [mm/month]   ',F6.1,' ***'"
    "/10X,'***                                         ',6X,' ***'"
    "/10X,'******************************************************'///";
constexpr const char* controlBlockListing =
    "///,15X,'******************************************************'"
    "/15X,'***      CONTROL INFORMATION ABOUT INPUT DATA ',4X,' ***'"
    "/15X,'***      ************************************ ',4X,' ***'"
    "/15X,'***                                         ',6X,' ***'"
    "/15X,'*** mean isotope content in infiltration    ',F6.2,' ***'"
    "/15X,'*** mean isotope content in the outflow     ',F6.2,' ***'"
    "/15X,'***                                         ',6X,' ***'"
    "/15X,'*** mean isotope content in precipitation   ',F6.2,' ***'"
    "/15X,'*** mean monthly precipitation [mm/month]   ',F6.1,' ***'"
    "/15X,'***                                         ',6X,' ***'"
    "/15X,'******************************************************'///";

// Calendar month 1..12 of monthly value k, value 1 being January.
int calendarMonth(int k) { return (k - 1) % monthsPerYear + 1; }

void writeControlInformation(Zorvek& z) {
    const InputFunction& in = z.input;
    const LayoutValue values[] = {in.meanInfiltrationContent, in.outflowMean, in.meanPrecipitationContent,
                                  in.meanPrecipitation};
    writeLayout(z.listing.target, rememberLine);
    writeLayout(z.console.screen, controlBlockScreen, values);
    writeLayout(z.listing.target, controlBlockListing, values);
}

// Layout A: inputConcentration(i) of each year i = 1..years is the
// infiltration-weighted mean of its twelve monthly concentrations. A year
// without infiltration is refused with an InputError naming the year.
void weightAnnualInput(Zorvek& z, int years) {
    InputFunction& in = z.input;
    for (int i = 1; i <= years; ++i) {
        // Infiltration-weighted mean concentration of year i.
        double numerator = 0;
        double denominator = 0;
        for (int j = 1; j <= monthsPerYear; ++j) {
            const int k = monthsPerYear * (i - 1) + j;
            numerator += in.alpha(j) * in.monthlyConcentration(k) * in.monthlyPrecipitation(k);
            denominator += in.alpha(j) * in.monthlyPrecipitation(k);
        }
        if (denominator == 0) {
            const double yearStart = z.header.inputStartTime + (i - 1) * z.header.timeStep;
            throw InputError(
                z.inputFile.source.name,
                "monthly precipitation and Alpha of year " + std::to_string(i) + " (" + numberText(yearStart) + ")",
                "the year's infiltration, the sum of Alpha times precipitation, is 0, "
                "so its concentrations cannot be weighted");
        }
        in.inputConcentration(i) = numerator / denominator;
    }
}

// Lead-in of the stable isotopes: eight years of monthlyMeanInput in grid
// steps 1..96, then weightedMonthlyInput(1..months) from step 97.
void putLeadIn(InputFunction& in, int months) {
    for (int b = 1; b <= leadInYears; ++b)
        for (int j = 1; j <= monthsPerYear; ++j)
            in.inputConcentration(monthsPerYear * (b - 1) + j) = in.monthlyMeanInput(j);
    for (int k = 1; k <= months; ++k) in.inputConcentration(leadInSteps + k) = in.weightedMonthlyInput(k);
}

// Layout C: with the outflow content CMEAN, the weighted monthly input, the
// four means, the mean seasonal cycle, the lead-in and the control
// information on the screen and in the listing.
void prepareStableMonthly(Zorvek& z, int months) {
    InputFunction& in = z.input;
    const double n = months;  // every mean divides by the whole count N

    // The weighting centre: the mean outflow content, from the observations or typed.
    const double cMean = in.outflowMean;

    // Only whole years take part in the weighting.
    const int years = months / monthsPerYear;
    const int weighted = monthsPerYear * years;

    // Mean monthly precipitation and mean monthly infiltration.
    double meanPrecipitation = 0;
    double meanInfiltration = 0;
    for (int k = 1; k <= weighted; ++k) {
        meanPrecipitation += in.monthlyPrecipitation(k) / n;
        meanInfiltration += in.alpha(calendarMonth(k)) * in.monthlyPrecipitation(k) / n;
    }
    if (years >= 1 && meanInfiltration == 0)
        throw InputError(z.inputFile.source.name,
                         "monthly precipitation and Alpha of months 1 to " + std::to_string(weighted),
                         "the mean monthly infiltration, Alpha times precipitation, is 0, "
                         "so the monthly input cannot be weighted");

    // Weight each month's deviation from CMEAN by its share of the infiltration.
    for (int k = 1; k <= weighted; ++k)
        in.weightedMonthlyInput(k) = cMean + (in.monthlyConcentration(k) - cMean) * in.monthlyPrecipitation(k) *
                                                 in.alpha(calendarMonth(k)) / meanInfiltration;

    // Mean content in infiltration; the weighted series becomes the input.
    double meanInfiltrationContent = 0;
    for (int k = 1; k <= months; ++k) {
        meanInfiltrationContent += in.weightedMonthlyInput(k) / n;
        in.inputConcentration(k) = in.weightedMonthlyInput(k);
    }

    // Mean content in precipitation, unweighted.
    double meanPrecipitationContent = 0;
    for (int k = 1; k <= months; ++k) meanPrecipitationContent += in.monthlyConcentration(k) / n;

    // Mean seasonal cycle over the whole years.
    for (int j = 1; j <= monthsPerYear; ++j) {
        in.monthlyMeanInput(j) = 0;
        for (int y = 1; y <= years; ++y)
            in.monthlyMeanInput(j) += in.inputConcentration(monthsPerYear * (y - 1) + j) / years;
    }

    in.meanPrecipitation = meanPrecipitation;
    in.meanInfiltration = meanInfiltration;
    in.meanInfiltrationContent = meanInfiltrationContent;
    in.meanPrecipitationContent = meanPrecipitationContent;

    putLeadIn(in, months);
    writeControlInformation(z);
}

// Layout D: the overall mean of the read series as the seasonal cycle, then
// the lead-in.
void prepareStableWeighted(Zorvek& z, int months) {
    InputFunction& in = z.input;
    const double n = months;

    // The overall mean of the series stands for every calendar month.
    double mean = 0;
    for (int k = 1; k <= months; ++k) mean += in.weightedMonthlyInput(k) / n;
    for (int j = 1; j <= monthsPerYear; ++j) in.monthlyMeanInput(j) = mean;

    putLeadIn(in, months);
}

}  // namespace

DataSection readInputData(Zorvek& z) {
    const InputHeader& h = z.header;
    InputFunction& in = z.input;
    const GridCounts grid = checkInputHeader(h, z.inputFile.source.name);

    // Set the decay constant; the stable isotopes and freon do not decay.
    z.params.decayConstant = decays(h.tracerCode) ? ln2 / h.halfLife : 0;

    // Count the grid steps, then read the blocks they give.
    in.firstOutputIndex = grid.firstOutputIndex;
    in.outputStepCount = grid.outputStepCount;
    in.stepCount = in.firstOutputIndex + in.outputStepCount;
    return readDataSection(z.inputFile.source, h, in.stepCount);
}

bool outflowMeanNeeded(const Zorvek& z) {
    // Typed only when no observation file gave it: a mean of exactly 0 is a
    // mean like any other.
    return chooseDataLayout(z.header) == DataLayout::StableMonthly && z.observations.observationsPresent == 0;
}

void prepareInputFunction(Zorvek& z, DataSection data) {
    InputFunction& in = z.input;
    const double code = z.header.tracerCode;
    const int n = data.count;
    // Every layout leaves room for the lead-in it may need and the extra point.
    const int stableGridSize = n + leadInSteps + 2;

    // Turn the blocks into the input function.
    switch (data.layout) {
        case DataLayout::MonthlyWithAlpha:
            in.monthlyConcentration = std::move(data.monthlyConcentration);
            in.monthlyPrecipitation = std::move(data.monthlyPrecipitation);
            in.alpha = std::move(data.alpha);
            in.inputConcentration.reset(n + 2);
            weightAnnualInput(z, n);
            break;
        case DataLayout::StableMonthly:
            in.monthlyConcentration = std::move(data.monthlyConcentration);
            in.monthlyPrecipitation = std::move(data.monthlyPrecipitation);
            in.alpha = std::move(data.alpha);
            in.weightedMonthlyInput.reset(n);
            in.inputConcentration.reset(stableGridSize);
            prepareStableMonthly(z, n);
            break;
        case DataLayout::StableWeighted:
            in.weightedMonthlyInput = std::move(data.inputValues);
            in.inputConcentration.reset(stableGridSize);
            prepareStableWeighted(z, n);
            break;
        case DataLayout::DirectInput:
            in.inputConcentration = std::move(data.inputValues);
            break;
    }

    // Put the lead-in of the stable isotopes before the record.
    if (isStableIsotope(code)) {
        in.stepCount = in.stepCount + leadInSteps;
        in.firstOutputIndex = in.firstOutputIndex + leadInSteps;
    }

    // Add the extra point at the end: a copy of the last step, except after annual weighting.
    in.inputConcentration.ensure(in.stepCount + 2);
    if (data.layout != DataLayout::MonthlyWithAlpha)
        in.inputConcentration(in.stepCount + 1) = in.inputConcentration(in.stepCount);

    // Count the extra point as a grid point.
    in.stepCount = in.stepCount + 1;
}

}  // namespace zorvek
