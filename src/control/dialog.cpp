#include "control/dialog.hpp"

#include <vector>

#include "models/model_table.hpp"
#include "text/answers.hpp"
#include "text/layout.hpp"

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
constexpr const char* runCountPrompt = "/,5X,'give the number of runs (up to 5) with',' mean transit times T '";
constexpr const char* tValuesPrompt = "/,5X,'give the mean transit times of water T ( ',I1,' number(s) )'";

// Values the models cannot compute with are refused with one line and the
// question is asked again.
constexpr const char* modelRefused = "5X,'*** the model number must be 0, 1, 2 or 3 ***'";
constexpr const char* etaRefused = "5X,'*** ETA can not be negative ***'";
// 0 < ETA < 1 would make the piston delay T (1 - 1/ETA) negative: the
// outflow would depend on input that has not fallen yet.
constexpr const char* etaBelowOneRefused = "5X,'*** ETA must be 1 or more (or 0 for the pure model) ***'";
constexpr const char* betaRefused = "5X,'*** Beta is a portion: it must lie between 0 and 1 ***'";
constexpr const char* pdRefused = "5X,'*** PD can not be negative ***'";
constexpr const char* runCountRefused = "5X,'*** at most 5 runs can be computed at once ***'";
constexpr const char* noRunRefused = "5X,'*** at least 1 run must be computed ***'";
constexpr const char* tRefused = "5X,'*** every mean transit time T must be greater than 0 ***'";

}  // namespace

void askOutflowMean(Zorvek& z) {
    z.input.outflowMean = askUntilRead(z.console, [&] {
        writeLayout(z.console.screen, outflowMeanQuestion);
        return readAnswerValue(z.console, "mean isotope content in the outflow (CMEAN)");
    });
}

void askModel(Zorvek& z) {
    ModelParameters& p = z.params;
    for (;;) {
        const double number = askUntilRead(z.console, [&] {
            writeLayout(z.console.screen, modelMenu);
            return readAnswerValue(z.console, "model number");
        });
        if (const auto model = modelFromNumber(number)) {
            p.model = *model;
            break;
        }
        writeLayout(z.console.screen, modelRefused);
    }
    p.pd = 0;
    p.eta = 0;
}

void askExtraComponent(Zorvek& z) {
    for (;;) {
        const std::vector<double> v = askUntilRead(z.console, [&] {
            writeLayout(z.console.screen, extraPrompt);
            return readAnswerValues(z.console, 2, "Beta and CBeta");
        });
        if (v[0] >= 0 && v[0] <= 1) {
            z.params.beta = v[0];
            z.params.cBeta = v[1];
            return;
        }
        writeLayout(z.console.screen, betaRefused);
    }
}

bool askModelParameters(Zorvek& z) {
    ModelParameters& p = z.params;
    TextTarget& screen = z.console.screen;

    const ModelParameter parameter = modelEntry(p.model).parameter;
    if (parameter == ModelParameter::Eta) {
        for (;;) {
            const double eta = askUntilRead(z.console, [&] {
                writeLayout(screen, etaPrompt);
                if (p.eta > 0) writeLayout(screen, etaOldValue, {p.eta});
                return readAnswerValue(z.console, "parameter ETA");
            });
            if (eta == 0 || eta >= 1) {
                p.eta = eta;
                break;
            }
            if (eta < 0)
                writeLayout(screen, etaRefused);
            else
                writeLayout(screen, etaBelowOneRefused);
        }
        // ETA = 0 would divide by zero: the pure model is taken instead.
        if (p.eta == 0) {
            writeLayout(screen, etaZeroMessage);
            p.eta = 1;
        }
    }

    if (parameter == ModelParameter::Pd) {
        for (;;) {
            const double pd = askUntilRead(z.console, [&] {
                writeLayout(screen, pdPrompt);
                if (p.pd > 0) writeLayout(screen, pdOldValue, {p.pd});
                return readAnswerValue(z.console, "dispersion parameter PD");
            });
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
        runs.runCount = askUntilRead(z.console, [&] {
            writeLayout(screen, runCountPrompt);
            return readAnswerInteger(z.console, "number of runs");
        });
        if (runs.runCount >= 1 && runs.runCount <= maxRuns) break;
        if (runs.runCount < 1)
            writeLayout(screen, noRunRefused);
        else
            writeLayout(screen, runCountRefused);
    }

    for (;;) {
        const std::vector<double> t = askUntilRead(z.console, [&] {
            writeLayout(screen, tValuesPrompt, {runs.runCount});
            return readAnswerValues(z.console, runs.runCount, "mean transit times T");
        });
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
