#include "control/dialog.hpp"

#include <vector>

#include "models/model_table.hpp"
#include "text/layout.hpp"
#include "text/reader.hpp"

namespace zorvek {

namespace {

constexpr const char* modelMenu =
    "/,5X,'from the list below select the NUMBER determining',' the MODEL'/5X,'to be applied'//,"
    "5X,'0. -  COMBINED EXPONENTIAL-PISTON-FLOW or EXPONENTIAL MODEL'/5X,'1. -  DISPERSION MODEL'"
    "/5X,'2. -  PISTON FLOW MODEL'/5X,'3. -  COMBINED LINEAR-PISTON-FLOW or LINEAR MODEL'";
constexpr const char* outflowMeanQuestion = "/,5X,'give mean isotope content in the outflow (CMEAN)'";
constexpr const char* extraPrompt =
    "/,5X,'for extra component - give its portion \"Beta\" and',' concentration \"Cbeta\": '";
constexpr const char* etaPrompt = "/,5X,'give parameter ETA'";
constexpr const char* etaOldValue = "5X,'old value of ETA was =',E10.4";
constexpr const char* etaZeroMessage =
    "/,5X,'***  for EPM parameter ETA can not be equal 0   ***'/5X,'***          ZORVEK has assumed "
    "ETA = 1         ***'/5X,'                                =======            '";
constexpr const char* pdPrompt = "/,5X,'give dispersion parameter PD'";
constexpr const char* pdOldValue = "5X,'old value of D/vx was =',E10.4";
constexpr const char* runCountPrompt =
    "/,5X,'give the number of runs (up to 5) with',' mean transit times T '";
constexpr const char* tValuesPrompt =
    "/,5X,'give the mean transit times of water T ( ',I1,' number(s) )'";

// Values the models cannot compute with are refused with one line and the
// question is asked again.
constexpr const char* modelRefused = "5X,'*** the model number must be 0, 1, 2 or 3 ***'";
constexpr const char* etaRefused = "5X,'*** ETA can not be negative ***'";
constexpr const char* pdRefused = "5X,'*** PD can not be negative ***'";
constexpr const char* runCountRefused = "5X,'*** at most 5 runs can be computed at once ***'";
constexpr const char* tRefused = "5X,'*** every mean transit time T must be greater than 0 ***'";


}  // namespace

void askOutflowMean(Zorvek& z) {
    writeLayout(z.console.screen, outflowMeanQuestion);
    z.input.outflowMean = readValue(z.console.keyboard, "mean isotope content in the outflow (CMEAN)");
}

void askModel(Zorvek& z) {
    ModelParameters& p = z.params;
    for (;;) {
        writeLayout(z.console.screen, modelMenu);
        if (const auto model = modelFromNumber(readValue(z.console.keyboard, "model number"))) {
            p.model = *model;
            break;
        }
        writeLayout(z.console.screen, modelRefused);
    }
    p.pd = 0;
    p.eta = 0;
}

void askExtraComponent(Zorvek& z) {
    writeLayout(z.console.screen, extraPrompt);
    const std::vector<double> v = readValues(z.console.keyboard, 2, "Beta and CBeta");
    z.params.beta = v[0];
    z.params.cBeta = v[1];
}

bool askModelParameters(Zorvek& z) {
    ModelParameters& p = z.params;
    TextTarget& screen = z.console.screen;

    const ModelParameter parameter = modelEntry(p.model).parameter;
    if (parameter == ModelParameter::Eta) {
        for (;;) {
            writeLayout(screen, etaPrompt);
            if (p.eta > 0) writeLayout(screen, etaOldValue, {p.eta});
            const double eta = readValue(z.console.keyboard, "parameter ETA");
            if (eta >= 0) {
                p.eta = eta;
                break;
            }
            writeLayout(screen, etaRefused);
        }
        // ETA = 0 would divide by zero: the pure model is taken instead.
        if (p.eta == 0) {
            writeLayout(screen, etaZeroMessage);
            p.eta = 1;
        }
    }

    if (parameter == ModelParameter::Pd) {
        for (;;) {
            writeLayout(screen, pdPrompt);
            if (p.pd > 0) writeLayout(screen, pdOldValue, {p.pd});
            const double pd = readValue(z.console.keyboard, "dispersion parameter PD");
            if (pd >= 0) {
                p.pd = pd;
                break;
            }
            writeLayout(screen, pdRefused);
        }
        if (p.pd == 0) return false;
    }
    return true;
}

void askRuns(Zorvek& z) {
    RunSet& runs = z.runs;
    TextTarget& screen = z.console.screen;

    for (;;) {
        writeLayout(screen, runCountPrompt);
        runs.runCount = readInteger(z.console.keyboard, "number of runs");
        if (runs.runCount <= maxRuns) break;
        writeLayout(screen, runCountRefused);
    }

    for (;;) {
        writeLayout(screen, tValuesPrompt, {runs.runCount});
        if (runs.runCount < 1) return;
        const std::vector<double> t =
            readValues(z.console.keyboard, runs.runCount, "mean transit times T");
        bool allPositive = true;
        for (double value : t) allPositive = allPositive && value > 0;
        if (allPositive) {
            for (int r = 1; r <= runs.runCount; ++r) runs.tValues(r) = t[static_cast<std::size_t>(r - 1)];
            return;
        }
        writeLayout(screen, tRefused);
    }
}

}  // namespace zorvek
