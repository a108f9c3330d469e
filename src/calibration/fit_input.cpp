#include "calibration/fit_input.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/reader.hpp"
#include "input/block_limits.hpp"
#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input/observation_table.hpp"
#include "input/observations.hpp"

namespace zorvek::calibration {

std::string trimmedField(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::vector<std::string> csvFields(const std::string& line) {
    // A line with an unclosed quote is split as it stands, the quote a character.
    if (auto fields = splitCsvLine(line, ',')) return std::move(*fields);
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) out.push_back(trimmedField(field));
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

namespace {

constexpr int wellNameLength = 8;
// The longest input or observation file read: far beyond any record (a
// million observations take some 40 MB).
constexpr std::size_t maxRecordFileBytes = std::size_t{64} << 20;

}  // namespace

ObservationFile readObservations(const std::filesystem::path& path, const ObservationColumns& columns,
                                 std::optional<double> tracerCode) {
    const std::string name = path.string();
    const std::string source = "observation file '" + name + "'";
    // Read once, whole: the first line tells the layout, and a pipe cannot be read again.
    const std::string text = readWholeTextFile(path, name, source);
    const std::string first = text.substr(0, text.find('\n'));
    if (isObservationCsvHeader(first)) {
        const ObservationTable table = readObservationTable(text, source, columns, tracerCode);
        ObservationFile file;
        file.csv = true;
        const std::string stem = path.stem().string();
        file.wellName = stem.substr(0, std::min<std::size_t>(stem.size(), wellNameLength));
        file.hasErrors = table.hasErrors;
        for (std::size_t i = 0; i < table.time.size(); ++i)
            file.observations.push_back({table.time[i], table.value[i], table.hasErrors ? table.error[i] : 0});
        return file;
    }
    if (!columns.time.empty() || !columns.value.empty() || !columns.error.empty())
        throw InputError(source, "line 1",
                         "--time-column, --value-column and --error-column choose the columns of a CSV file; "
                         "this is a classic observation file (NOB and well name on line 1)");
    std::istringstream stream(text);

    // The classic layout: count and well name, then one pair per observation.
    TextSource file{&stream, source, false, 0};
    const FixedCountAndText line1 = readCountAndText(file, wellNameLength, "line 1 (count and well name)");
    ObservationFile result;
    result.wellName = line1.text;
    const int nob = line1.count;
    const long long left = valuesLeftIn(file);
    if (nob > 0 && 2LL * nob > left)
        throw InputError(
            source, "line 1, count of observations " + std::to_string(nob),
            "the rest of the file can hold at most " + std::to_string(left / 2) + " observations (two values each)");
    for (int i = 1; i <= nob; ++i) {
        const std::vector<double> pair =
            readValues(file, 2, "observation " + std::to_string(i) + " of " + std::to_string(nob));
        result.observations.push_back({pair[0], pair[1], 0});
    }
    refuseLinesBeyondCount(file, nob, result.wellName);
    return result;
}

calibration::TracerData loadTracer(const std::filesystem::path& input, const std::filesystem::path& observations,
                                   std::optional<double> cmean, const ObservationColumns& columns) {
    const std::string name = input.string();
    // Read once: the text is copied beside the answers after the fit.
    return loadTracerText(name, readWholeFile(input, name, maxRecordFileBytes), observations, cmean, columns);
}

calibration::TracerData loadTracerText(const std::string& name, std::string inputText,
                                       const std::filesystem::path& observations, std::optional<double> cmean,
                                       const ObservationColumns& columns) {
    // The classic readers work on the program's records; the screen and
    // listing texts they write are not wanted here.
    Zorvek z;
    std::ostringstream sink;
    std::istringstream typed;
    z.console.keyboard = {&typed, "the command line", false, 0};
    z.console.screen = {&sink, true, "the screen"};
    z.console.errors = &sink;
    z.listing.target = {&sink, false, "listing"};
    std::istringstream inputStream(inputText);
    z.inputFile.source = {&inputStream, "input file '" + name + "'", false, 0};
    readInputHeader(z);

    // The observations give CMEAN before the input is prepared, as in the classic session.
    const ObservationFile obs = readObservations(observations, columns, z.header.tracerCode);
    if (obs.observations.empty())
        throw InputError("observation file '" + observations.string() + "'", "observations", "the file holds none");
    DataSection data = readInputData(z);
    z.observations.observationsPresent = 1;
    z.observations.observationCount = static_cast<int>(obs.observations.size());
    const double nob = static_cast<double>(obs.observations.size());
    z.input.outflowMean = 0;
    for (const calibration::Observation& o : obs.observations) z.input.outflowMean += o.value / nob;
    // Monthly stable isotopes weight their input about CMEAN, the mean of the
    // observations; the classic session asks for it only without observations.
    if (outflowMeanNeeded(z)) {
        if (!cmean)
            throw InputError(
                "the command line", "--cmean",
                "the monthly stable-isotope input needs CMEAN, the mean outflow content: give it with --cmean");
        z.input.outflowMean = *cmean;
    }
    prepareInputFunction(z, std::move(data));

    calibration::TracerData tracer;
    tracer.name = name;
    tracer.header = z.header;
    tracer.input = std::move(z.input);
    tracer.decayConstant = z.params.decayConstant;
    tracer.wellName = obs.wellName;
    tracer.observations = obs.observations;
    tracer.observationsName = observations.string();
    tracer.inputText = std::move(inputText);
    // Whatever reader gave them, the observations are finite numbers.
    for (std::size_t i = 0; i < tracer.observations.size(); ++i) {
        const calibration::Observation& o = tracer.observations[i];
        if (!std::isfinite(o.time) || !std::isfinite(o.value) || !std::isfinite(o.error))
            throw InputError("observation file '" + observations.string() + "'", "observation " + std::to_string(i + 1),
                             "not a finite number");
    }
    tracer.cMean = tracer.input.outflowMean;
    if (obs.hasErrors) tracer.error.kind = calibration::ErrorKind::PerObservation;
    return tracer;
}

void appendLeftOut(const calibration::TracerData& tracer, const std::string& prefix,
                   std::vector<std::string>& leftOut) {
    // tracer.used lists the used observations in increasing order: every index it skips is left out.
    std::size_t next = 0;
    for (std::size_t i = 0; i < tracer.observations.size(); ++i) {
        if (next < tracer.used.size() && tracer.used[next] == static_cast<int>(i)) {
            ++next;
            continue;
        }
        leftOut.push_back(prefix + "observation " + std::to_string(i + 1) + " at " +
                          numberText(tracer.observations[i].time));
    }
}

}  // namespace zorvek::calibration
