#include "fit/fit_input.hpp"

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
#include "input/observations.hpp"

namespace zorvek::fit {

std::string trimmedField(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::vector<std::string> csvFields(const std::string& line) {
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


std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}


ObservationFile readCsv(std::istream& in, const std::string& source, const std::string& stem) {
    ObservationFile file;
    file.csv = true;
    file.wellName = stem.substr(0, std::min<std::size_t>(stem.size(), wellNameLength));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = csvFields(lower(trimmedField(line)));
    file.hasErrors = header.size() == 3;
    long lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string text = trimmedField(line);
        if (text.empty()) continue;
        const std::vector<std::string> f = csvFields(text);
        const std::string where = "line " + std::to_string(lineNumber);
        if (f.size() != header.size())
            throw InputError(source, where, "expected " + std::to_string(header.size()) + " comma-separated values, found " +
                                                std::to_string(f.size()));
        calibration::Observation o;
        double* targets[] = {&o.time, &o.value, &o.error};
        const char* names[] = {"time", "value", "error"};
        for (std::size_t k = 0; k < f.size(); ++k) {
            const std::optional<double> v = parseReal(f[k]);
            if (!v) throw InputError(source, where + ", " + names[k], "not a number: '" + f[k] + "'");
            *targets[k] = *v;
        }
        file.observations.push_back(o);
    }
    return file;
}

}  // namespace

ObservationFile readObservations(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Read once, so that a pipe or a process substitution serves as well as a file.
    std::istringstream stream(readWholeFile(path, name, maxRecordFileBytes));
    const std::string source = "observation file '" + name + "'";

    // A CSV file names its columns on the first line.
    std::string first;
    std::getline(stream, first);
    const std::string head = lower(trimmedField(first));
    const std::vector<std::string> columns = csvFields(head);
    const bool csv = (columns.size() == 2 || columns.size() == 3) && columns[0] == "time" && columns[1] == "value" &&
                     (columns.size() == 2 || columns[2] == "error");
    stream.clear();
    stream.seekg(0);
    if (csv) return readCsv(stream, source, path.stem().string());
    if (head.rfind("time", 0) == 0 && head.find(',') != std::string::npos)
        throw InputError(source, "line 1 (CSV header)", "expected the columns time,value or time,value,error");

    // The classic layout: count and well name, then one pair per observation.
    TextSource file{&stream, source, false, 0};
    const FixedCountAndText line1 = readCountAndText(file, wellNameLength, "line 1 (count and well name)");
    ObservationFile result;
    result.wellName = line1.text;
    const int nob = line1.count;
    const long long left = valuesLeftIn(file);
    if (nob > 0 && 2LL * nob > left)
        throw InputError(source, "line 1, count of observations " + std::to_string(nob),
                         "the rest of the file can hold at most " + std::to_string(left / 2) +
                             " observations (two values each)");
    for (int i = 1; i <= nob; ++i) {
        const std::vector<double> pair =
            readValues(file, 2, "observation " + std::to_string(i) + " of " + std::to_string(nob));
        result.observations.push_back({pair[0], pair[1], 0});
    }
    refuseLinesBeyondCount(file, nob, result.wellName);
    return result;
}

calibration::TracerData loadTracer(const std::filesystem::path& input, const std::filesystem::path& observations,
                                   std::optional<double> cmean) {
    // The classic readers work on the program's records; the screen and
    // listing texts they write are not wanted here.
    Zorvek z;
    std::ostringstream sink;
    std::istringstream typed;
    z.console.keyboard = {&typed, "the command line", false, 0};
    z.console.screen = {&sink, true, "the screen"};
    z.console.errors = &sink;
    z.listing.target = {&sink, false, "listing"};
    const std::string name = input.string();
    // Read once: the text is copied beside the answers after the fit.
    std::string inputText = readWholeFile(input, name, maxRecordFileBytes);
    std::istringstream inputStream(inputText);
    z.inputFile.source = {&inputStream, "input file '" + name + "'", false, 0};
    readInputHeader(z);

    // The observations give CMEAN before the input is prepared, as in the classic session.
    const ObservationFile obs = readObservations(observations);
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
            throw InputError("the command line", "--cmean",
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

void appendLeftOut(const calibration::TracerData& tracer, const std::string& prefix, std::vector<std::string>& leftOut) {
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

}  // namespace zorvek::fit
