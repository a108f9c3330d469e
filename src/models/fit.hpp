// Comparison of a run with the observations, as a pure function.
//
// The model value at each observation time is interpolated linearly on the
// run's extended series (RunSeries::fitTime, fitConcentration). From the
// deviations follow the spread SIGMA = sqrt(SS)/NOB and the model efficiency
// E = 1 - SS/SM, where SS sums the squared residuals and SM the squared
// deviations of the model values from the mean observed concentration CMEAN.
#pragma once

#include <vector>

#include "state/state.hpp"

namespace zorvek {

// The measured values a run is compared with.
struct Observations {
    std::vector<double> time;           // Tob [time unit]
    std::vector<double> concentration;  // Cob [tracer unit]
    double outflowMean = 0;             // CMEAN [tracer unit]
};

// A statistic that cannot be formed (a zero divisor, no observation used) is NaN.
struct FitResult {
    double sigma = 0;                // SIGMA = sqrt(SS) / NOB, NOB the observations used [tracer unit]
    double efficiency = 0;           // E = 1 - SS / SM [-]
    std::vector<double> modelValue;  // Cth at each observation [tracer unit]
    std::vector<double> residual;    // Cob - Cth at each observation [tracer unit]
    std::vector<bool> used;          // whether each observation lies in the series' period and is in SS and SM
    int usedCount = 0;               // NOB of the statistics
};

// The sums of the statistics over the observations used, added in their
// order: SS of the squared residuals, SM of the squared deviations of the
// model values from CMEAN, and their count NOB. The one place where the
// classic fit and the calibration's objective form SIGMA and E.
struct FitSums {
    int count = 0;  // NOB
    double ss = 0;  // SS
    double sm = 0;  // SM

    void add(double cth, double cob, double cMean) {
        ss = ss + (cth - cob) * (cth - cob);
        sm = sm + (cMean - cth) * (cMean - cth);
        ++count;
    }
    // SIGMA = sqrt(SS) / NOB, NaN without observations.
    double sigma() const;
    // E = 1 - SS / SM, NaN when SM = 0 (no spread of the model values about CMEAN).
    double efficiency() const;
};

// The first observationCount observations and CMEAN of a program's records.
Observations observationsOf(const ObservationSet& observations, const InputFunction& input);

// The model value at time tob: the grid value at a grid time, linear between
// two grid times from firstMatchedIndex on; outside them (before that grid
// time, or at and after the extended point) the value of the extended point,
// NaN for a series without points.
double modelValueAt(const RunSeries& series, double tob, Evaluation how = Evaluation::Fast);

// SIGMA, E, model values and residuals of one run. Only observations within
// the series' period (periodStart <= Tob <= periodEnd) enter SS, SM and NOB;
// the model value and residual of the others are given all the same.
FitResult fitRun(const RunSeries& series, const Observations& observations, Evaluation how = Evaluation::Fast);

}  // namespace zorvek
