#include "control/listing_header.hpp"

#include <optional>
#include <string>

#include "results/model_titles.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

// Fourteen lines of 54 characters after a margin of 15 columns.
constexpr const char* bannerLayout =
    "15X,'******************************************************'"
    "/15X,'*****                                            *****'"
    "/15X,'*****               Z O R V E K                  *****'"
    "/15X,'*****                version ',A,'*****'"
    "/15X,'*****                                            *****'"
    "/15X,'*****   lumped-parameter models of the transit   *****'"
    "/15X,'*****   time of environmental tracers in         *****'"
    "/15X,'*****   springs and wells                        *****'"
    "/15X,'*****                                            *****'"
    "/15X,'*****   tritium, helium-3, carbon-14, krypton-85 *****'"
    "/15X,'*****   deuterium, oxygen-18 and freon           *****'"
    "/15X,'*****                                            *****'"
    "/15X,'*****   by the ZORVEK developers, 2026           *****'"
    "/15X,'******************************************************'";

constexpr const char* stationLayout = "//23X,'***** STATION',(A),' *****'/";
constexpr const char* titleLayout = "/,15X,'*****   O U T P U T   C O N C E N T R A T I O N  *****'";
constexpr const char* alphaLayout = "//3X,'** Alpha (',12F5.2,') **'/";
constexpr const char* etaLayout = "32X,'* *  ETA = ',F5.2,'  * *'";
constexpr const char* pdLayout = "30X,'* *  D/vx = ',F8.4,'  * *'";

constexpr const char* boxStarsFirst = "/,12X,'**************************************','***********************'";
constexpr const char* boxStars = "12X,'**************************************','***********************'";
constexpr const char* boxPd = "12X,'*** ',7X,'in the last calculations:    PD =',F6.3,7X,' ***'";
constexpr const char* boxEta = "12X,'*** ',7X,'in the last calculations:    ETA =',F6.3,6X,' ***'";
constexpr const char* boxRun = "12X,'*** for T =',E10.4,1X,' model efficiency was E =',E10.4,' ***'";

// The tracer title for a code; none for a code without one.
std::optional<LayoutText> tracerTitle(double code) {
    if (code == TracerKind::Tritium) return LayoutText("/,32X,'T R I T I U M  in [TU]'");
    if (code == TracerKind::Carbon14) return LayoutText("/,34X,'C A R B O N - 1 4'");
    if (code == TracerKind::Krypton85) return LayoutText("/,33X,'K R Y P T O N - 8 5'");
    if (code == TracerKind::Deuterium) return LayoutText("/,34X,'D E U T E R I U M'");
    if (code == TracerKind::Oxygen18) return LayoutText("/,34X,'O X Y G E N - 1 8'");
    if (code == TracerKind::Freon) return LayoutText("/,38X,'F R E O N'");
    if (code == TracerKind::Helium) return LayoutText("/,23X,'H E L I U M  [ccm STP / g water] * E+14'");
    if (code == TracerKind::HeliumTritium) return LayoutText("/,23X,'HELIUM/TRITIUM [ccmSTP/(gwater*TU)]*E+14'");
    return std::nullopt;
}

}  // namespace

// The version of the build (the project version of CMakeLists.txt), in the
// banner's field of 20 columns after "version ".
static_assert(sizeof(ZORVEK_VERSION) - 1 <= 20, "the banner has 20 columns for the version");

void writeBanner(TextTarget& target) {
    std::string version = ZORVEK_VERSION;
    version.resize(20, ' ');
    writeLayout(target, bannerLayout, {LayoutValue(version)});
}

void writeListingHeader(Zorvek& z) {
    TextTarget& listing = z.listing.target;
    const ModelParameters& p = z.params;

    writeLayout(listing, stationLayout, {z.header.stationName});
    writeLayout(listing, titleLayout);
    if (const auto title = tracerTitle(z.header.tracerCode)) writeLayout(listing, *title);

    // Alpha coefficients only for monthly data weighted with them.
    if (z.header.inputMode == 0) {
        std::vector<LayoutValue> alpha;
        for (int j = 1; j <= 12; ++j) alpha.emplace_back(z.input.alpha(j));
        writeLayout(listing, alphaLayout, alpha);
    }

    if (const auto title = modelTitle(p)) writeLayout(listing, *title);
    if (p.eta > 1) writeLayout(listing, etaLayout, {p.eta});
    if (p.model == Model::Dispersion) writeLayout(listing, pdLayout, {p.pd});
}

void showLastCalculation(Zorvek& z) {
    TextTarget& screen = z.console.screen;
    writeLayout(screen, boxStarsFirst);
    if (z.params.pd > 0) writeLayout(screen, boxPd, {z.params.pd});
    if (z.params.eta > 0) writeLayout(screen, boxEta, {z.params.eta});
    for (int i = 1; i <= z.program.lastRunCount && i <= maxRuns; ++i)
        writeLayout(screen, boxRun, {z.runs.tValues(i), z.fit.efficiency(i)});
    writeLayout(screen, boxStars);
}

}  // namespace zorvek
