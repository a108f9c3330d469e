// The fit of a run in the listing, and ZORV-OBS.txt: written from the
// FitResult of fitRun, nothing computed here.
#include "results/fit_statistics.hpp"

#include <fstream>

#include "text/files.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

constexpr const char* wellStarsLayout = "25X,'***********************************'";
constexpr const char* wellNameLayout = "25X,'*  OBSERVATION WELL NO. ',A,'  *'";

constexpr const char* fitStarsLayout = "16X,'*****************************************************'";
constexpr const char* fitSummaryLayout = "16X,'* *  NOB =',I3,2X,'ME =',F8.3,6X,'SIGMA =',F8.3,2X,'* *'";
constexpr const char* residualLayout = "16X,'I=',I3,2X,'Tob=',F7.1,1X,'Cob=',E10.4,2X,'Cob-Cth=',E10.4";

constexpr const char* observationLineLayout = "1X,F8.2,1X,F10.2";
constexpr const char* outflowMeanLayout = "/,5X,'COUT MEAN =',F6.2";
constexpr const char* observationFileName = "ZORV-OBS.txt";

}  // namespace

void writeObservationHeader(Zorvek& z) {
    TextTarget& listing = z.listing.target;
    writeLayout(listing, wellStarsLayout);
    writeLayout(listing, wellNameLayout, {z.observations.wellName});
}

void writeFitBlock(Zorvek& z, const Observations& obs, const FitResult& fit) {
    TextTarget& listing = z.listing.target;
    // NOB: the observations the statistics use, or the count as read from
    // the observation file when that is 0 or less.
    const int nob = z.observations.observationCount > 0 ? fit.usedCount : z.observations.observationCount;
    writeLayout(listing, fitStarsLayout);
    writeLayout(listing, fitSummaryLayout, {nob, fit.efficiency, fit.sigma});
    writeLayout(listing, fitStarsLayout);
    // One line per observation used, numbered as in the file.
    for (int i = 1; i <= static_cast<int>(obs.time.size()); ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (k < fit.used.size() && !fit.used[k]) continue;
        writeLayout(listing, residualLayout, {i, obs.time[k], obs.concentration[k], fit.residual[k]});
    }
    writeLayout(listing, fitStarsLayout);
}

void writeObservationFile(const Zorvek& z, const Observations& obs) {
    std::ofstream stream;
    openForWriting(stream, pathInFolder(z.console, observationFileName), observationFileName);
    TextTarget file{&stream, false, observationFileName};
    for (std::size_t k = 0; k < obs.time.size(); ++k)
        writeLayout(file, observationLineLayout, {obs.time[k], obs.concentration[k]});
    writeLayout(file, outflowMeanLayout, {obs.outflowMean});
    closeWritten(stream, observationFileName);
}

}  // namespace zorvek
