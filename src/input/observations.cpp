#include "input/observations.hpp"

#include <fstream>
#include <vector>

#include "text/answers.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/layout.hpp"
#include "text/reader.hpp"
#include "input/block_limits.hpp"

namespace zorvek {

namespace {

constexpr const char* observationQuestion =
    "/,5X,'write the number \"1\" or \"0\":'/8X,'1 - when the file with observations exists'"
    "/8X,'0 - when the file with observations does not exist'";
constexpr const char* observationFilePrompt = "/,5X,'give the name of the FILE with OBSERVATIONS'";

constexpr int observationFileUnit = 13;
constexpr int wellNameLength = 8;

}  // namespace

void refuseLinesBeyondCount(TextSource& file, int nob, const std::string& wellName) {
    // Observations beyond the count would be left out without a word.
    long surplus = 0;
    while (const auto line = readLine(file, "a line after the observations"))
        if (line->find_first_not_of(" \t,\r") != std::string::npos) ++surplus;
    if (surplus > 0) {
        const bool fourthColumnDigit = !wellName.empty() && wellName[0] >= '0' && wellName[0] <= '9';
        throw InputError(file.name, "line 1, count of observations " + std::to_string(nob),
                         "the file holds " + std::to_string(surplus) + " more line(s) of observations than the count" +
                             (fourthColumnDigit ? " (column 4 is a digit: the count must stand in columns 1-3, "
                                                  "at most 999)"
                                                : ""));
    }
}

void readObservationFile(Zorvek& z) {
    ObservationSet& obs = z.observations;

    // Whether observations exist: any number other than 0 means yes.
    obs.observationsPresent = askUntilRead(z.console, [&] {
        writeLayout(z.console.screen, observationQuestion);
        return readAnswerInteger(z.console, "answer whether observations exist (1 or 0)");
    });
    if (obs.observationsPresent == 0) return;

    // The file's name and the open file.
    std::ifstream stream;
    const std::string name = askUntilRead(z.console, [&] {
        writeLayout(z.console.screen, observationFilePrompt);
        const auto typed = readLine(z.console.keyboard, "name of the FILE with OBSERVATIONS");
        if (!typed) throw InputError(z.console.keyboard.name, "name of the FILE with OBSERVATIONS", "end of input");
        std::string typedName = resolveFileName(z.console, z.program.arguments, *typed, observationFileUnit);
        openForReading(stream, pathInFolder(z.console, typedName), typedName);
        return typedName;
    });
    TextSource file{&stream, "observation file '" + name + "'", false, 0};

    // Line 1: NOB in columns 1-3, the well name from column 4.
    const FixedCountAndText first = readCountAndText(file, wellNameLength, "line 1 (count and well name)");
    obs.observationCount = first.count;
    obs.wellName = first.text;
    const int nob = obs.observationCount;

    // Refuse a count the rest of the file cannot hold before making room for it.
    const long long left = valuesLeftIn(file);
    if (nob > 0 && 2LL * nob > left)
        throw InputError(
            file.name, "line 1, count of observations " + std::to_string(nob),
            "the rest of the file can hold at most " + std::to_string(left / 2) + " observations (two values each)");
    obs.observedTime.reset(nob);
    obs.observedConcentration.reset(nob);

    // Each observation is a block of its own: time and concentration; their mean is CMEAN.
    for (int i = 1; i <= nob; ++i) {
        const std::vector<double> pair =
            readValues(file, 2, "observation " + std::to_string(i) + " of " + std::to_string(nob));
        obs.observedTime(i) = pair[0];
        obs.observedConcentration(i) = pair[1];
        z.input.outflowMean += obs.observedConcentration(i) / static_cast<double>(nob);
    }

    refuseLinesBeyondCount(file, nob, obs.wellName);
    stream.close();
}

}  // namespace zorvek
