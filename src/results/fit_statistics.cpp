// Comparison of a run with the observations.
//
// The model value at each observation time is interpolated linearly on the
// output time axis. From the deviations follow the spread SIGMA = sqrt(SS)/NOB
// and the model efficiency E = 1 - SS/SM, where SS sums the squared residuals
// and SM the squared deviations of the model values from the mean observed
// concentration CMEAN.
#include "results/fit_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "text/files.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

constexpr const char* wellStarsLayout = "25X,'***********************************'";
constexpr const char* wellNameLayout = "25X,'*  OBSERVATION WELL NO. ',A,'  *'";

constexpr const char* fitStarsLayout = "16X,'*****************************************************'";
constexpr const char* fitSummaryLayout =
    "16X,'* *  NOB =',I3,2X,'ME =',F8.3,6X,'SIGMA =',F8.3,2X,'* *'";
constexpr const char* residualLayout =
    "16X,'I=',I3,2X,'Tob=',F7.1,1X,'Cob=',E10.4,2X,'Cob-Cth=',E10.4";

constexpr const char* observationLineLayout = "1X,F8.2,1X,F10.2";
constexpr const char* outflowMeanLayout = "/,5X,'COUT MEAN =',F6.2";
constexpr const char* observationFileName = "ZORV-OBS.txt";

// The stable isotopes carry 96 lead-in months ahead of the record; their
// model values there are never matched with an observation.
constexpr int stableFirstSearchIndex = leadInSteps + 1;

// A statistic with a zero divisor has no value; it is printed as asterisks.
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// Continue the run by one grid point, at index m + 1, along the slope of its
// last two points. A series of a single point (m = 1) has no slope: the point
// is repeated, so that index 2 holds the same time and value. With no point
// at all (m < 1) there is nothing to continue from.
void extrapolateOneStep(Array1<double>& time, Array1<double>& c, int m) {
    if (m >= 2) {
        time(m + 1) = 2 * time(m) - time(m - 1);
        c(m + 1) = 2 * c(m) - c(m - 1);
    } else if (m == 1) {
        time(2) = time(1);
        c(2) = c(1);
    }
}

// Linear interpolation at tob between grid points k and k + 1.
double interpolated(const Array1<double>& time, const Array1<double>& c, int k, double tob) {
    return c(k) + (c(k + 1) - c(k)) * (tob - time(k)) / (time(k + 1) - time(k));
}

// The model value at time tob: exact at a grid time, linear between two grid
// times from k0 on; beyond the walk (after the extrapolated point or before
// time(k0)) the extrapolated value `beyond`.
double modelValueAt(const Array1<double>& time, const Array1<double>& c, int k0, int m, double tob,
                    double beyond) {
    for (int k = k0; k <= m; ++k) {
        if (time(k) == tob) return c(k);
        if (time(k + 1) <= tob) continue;
        if (time(k) >= tob) continue;
        return interpolated(time, c, k, tob);
    }
    return beyond;
}

// Whether time(first..last) never decreases (and holds no NaN, which compares false).
bool nonDecreasing(const Array1<double>& time, int first, int last) {
    for (int k = first; k < last; ++k)
        if (!(time(k) <= time(k + 1))) return false;
    return true;
}

// The same value as modelValueAt, found by bisection, for a time axis that
// does not decrease over k0 ... m + 1 (k0 <= m) and a tob that is a number.
// Let q be the first index of k0 ... m + 1 whose time is not below tob. The
// walk passes over every k < q - 1 (time(k + 1) < tob). At k = q - 1 (if
// q > k0) it interpolates when time(q) > tob, and passes over it when
// time(q) = tob; then the equality at q takes the grid value, if q is still
// part of the walk (q <= m). When q = k0 and time(k0) > tob, every k of the
// walk has time(k) > tob and is passed over; when no time reaches tob, every
// k has time(k + 1) < tob. In those cases, and when time(m + 1) = tob, the
// walk ends without a match and the value is `beyond`. Equal times change
// nothing of this: q is the first of them, as the walk finds it.
double modelValueBySearch(const Array1<double>& time, const Array1<double>& c, int k0, int m, double tob,
                          double beyond) {
    const double* t = time.data();  // t[k - 1] is time(k)
    const int q = static_cast<int>(std::lower_bound(t + (k0 - 1), t + (m + 1), tob) - t) + 1;
    if (q <= m && time(q) == tob) return c(q);
    if (q > k0 && q <= m + 1 && time(q) > tob) return interpolated(time, c, q - 1, tob);
    return beyond;
}

void writeObservationFile(Zorvek& z, int nob) {
    const ObservationSet& obs = z.observations;
    std::ofstream stream;
    openForWriting(stream, pathInFolder(z.console, observationFileName), observationFileName);
    TextTarget file{&stream, false, observationFileName};
    for (int i = 1; i <= nob; ++i)
        writeLayout(file, observationLineLayout, {obs.observedTime(i), obs.observedConcentration(i)});
    writeLayout(file, outflowMeanLayout, {z.input.outflowMean});
    closeWritten(stream, observationFileName);
}

}  // namespace

void writeObservationHeader(Zorvek& z) {
    TextTarget& listing = z.listing.target;
    writeLayout(listing, wellStarsLayout);
    writeLayout(listing, wellNameLayout, {z.observations.wellName});
}

void computeFitStatistics(Zorvek& z, int runIndex) {
    const ObservationSet& obs = z.observations;
    RunSet& runs = z.runs;
    const int m = z.input.stepCount - 1;
    const int nob = obs.observationCount;
    const double cMean = z.input.outflowMean;

    // The extrapolated point lives at index m + 1 of both series.
    Array1<double>& time = runs.outputTime;
    Array1<double>& c = runs.cOut(runIndex);
    time.ensure(m + 1);
    c.ensure(m + 1);

    // 1. Sums of squares.
    double ss = 0;
    double sm = 0;

    // 2. One grid point beyond the table.
    extrapolateOneStep(time, c, m);
    const double beyond = m + 1 >= 1 ? c(m + 1) : undefined;

    // 3. Where the search starts.
    const int k0 = isStableIsotope(z.header.tracerCode) ? stableFirstSearchIndex : 1;

    // 4.-5. Model value, residual and sums for each observation. The output
    // times grow with the index, so the walk can be replaced by a bisection.
    const bool bisect = !runs.useReferenceLoop && k0 <= m && nonDecreasing(time, k0, m + 1);
    std::vector<double> residual(nob > 0 ? static_cast<std::size_t>(nob) : 0);
    for (int i = 1; i <= nob; ++i) {
        const double tob = obs.observedTime(i);
        const double cob = obs.observedConcentration(i);
        const double cth = bisect && !std::isnan(tob) ? modelValueBySearch(time, c, k0, m, tob, beyond)
                                                      : modelValueAt(time, c, k0, m, tob, beyond);
        ss = ss + (cth - cob) * (cth - cob);
        sm = sm + (cMean - cth) * (cMean - cth);
        residual[static_cast<std::size_t>(i - 1)] = cob - cth;
    }

    // 6. SIGMA needs at least one observation, E a spread of the model values about CMEAN.
    const double sigma = nob > 0 ? std::sqrt(ss) / nob : undefined;
    const double efficiency = sm != 0 ? 1 - ss / sm : undefined;
    z.fit.sigma(runIndex) = sigma;
    z.fit.efficiency(runIndex) = efficiency;

    // 7. Fit block and residuals.
    TextTarget& listing = z.listing.target;
    writeLayout(listing, fitStarsLayout);
    writeLayout(listing, fitSummaryLayout, {nob, efficiency, sigma});
    writeLayout(listing, fitStarsLayout);
    for (int i = 1; i <= nob; ++i)
        writeLayout(listing, residualLayout,
                    {i, obs.observedTime(i), obs.observedConcentration(i), residual[static_cast<std::size_t>(i - 1)]});
    writeLayout(listing, fitStarsLayout);

    // 8. The observations once more, with CMEAN.
    writeObservationFile(z, nob);
}

}  // namespace zorvek
