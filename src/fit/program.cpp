#include "fit/program.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <thread>

#include "calibration/sparse_run.hpp"
#include "fit/posterior_output.hpp"
#include "fit/run.hpp"
#include "fit/study.hpp"
#include "fit/survey.hpp"
#include "fit/survey_program.hpp"
#include "fit/tracer_outputs.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {

namespace {

const char* const ownOptions[] = {"--study", "--wells", "--row", "--merge", "--posterior", "--seed", "--samples",
                                  "--survey", "--rows", "--failed-only", "--force", "--prepare", "--task", "--chunk",
                                  "--samples-file"};

bool isOwn(const std::string& a) {
    for (const char* o : ownOptions)
        if (a == o || a.rfind(std::string(o) + "=", 0) == 0) return true;
    return false;
}

struct Settings {
    std::string study;
    SurveyCommand survey;
    int row = 0;
    PosteriorSettings posterior;
    std::string samplesFile;  // none, thin or all (default: all for one well, thin in a survey)
    std::vector<std::string> rest;  // the one-tracer options
};

// A progress line on a terminal once the work has taken a second.
class Progress {
public:
    Progress(std::ostream& err, bool show) : err_(err), show_(show), started_(std::chrono::steady_clock::now()) {}
    void operator()(const std::string& what, double share) {
        if (!show_) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        if (seconds < 1 && !shown_) return;
        shown_ = true;
        char line[120];
        std::snprintf(line, sizeof line, "\rzorvek-fit: %s %3.0f %%, %.1f s   ", what.c_str(), 100 * share, seconds);
        err_ << line << std::flush;
    }
    ~Progress() {
        if (shown_) err_ << '\n';
    }

private:
    std::ostream& err_;
    bool show_, shown_ = false;
    std::chrono::steady_clock::time_point started_;
};

// One well from its report (request built) into folder: calibrate, write
// everything of the calibration, then the posterior when asked for.
// At most this many samples in a thinned posterior-<model>.csv.
constexpr std::size_t thinSamples = 10000;

// Every k-th sample, k the least that keeps at most thinSamples of them.
calibration::PosteriorResult thinned(const calibration::PosteriorResult& p) {
    const std::size_t n = p.sampleCount(), d = p.parameters.size();
    if (n <= thinSamples) return p;
    const std::size_t k = (n + thinSamples - 1) / thinSamples;
    calibration::PosteriorResult t = p;
    t.samples.clear(), t.objective.clear(), t.logPosterior.clear();
    for (std::size_t i = 0; i < n; i += k) {
        t.samples.insert(t.samples.end(), p.samples.begin() + static_cast<long>(i * d),
                         p.samples.begin() + static_cast<long>((i + 1) * d));
        t.objective.push_back(p.objective[i]);
        t.logPosterior.push_back(p.logPosterior[i]);
    }
    return t;
}

void fitAndWrite(FitReport& report, const std::string& well, const PosteriorSettings& posterior,
                 const std::filesystem::path& folder, Progress* progress, const std::string& samplesFile = "all") {
    if (progress) report.request.progress = [progress](double d) { (*progress)("calibrating", d); };
    report.result = calibration::calibrate(report.request);
    for (const calibration::ModelResult& m : report.result.models) {
        report.bestCurves.emplace_back();
        if (!m.solutions.empty())
            report.bestCurves.back() = calibration::classicSeries(report.request.tracers.front(), m.solutions.front().point);
    }
    std::filesystem::create_directories(folder);
    writeSummary(report, folder);
    writeProfiles(report, folder);
    writeCurves(report, folder);
    writeAnswers(report, folder);
    writeReport(report, folder);
    writeFigures(report, folder);
    writeTracerOutputs(report, well, folder);
    if (!posterior.enabled) return;
    PosteriorSettings settings = posterior;
    settings.options.threads = report.request.threads;
    if (progress) settings.options.progress = [progress](double d) { (*progress)("sampling the posterior", d); };
    const auto posteriors = samplePosteriors(report, settings);
    for (std::size_t i = 0, k = 0; i < report.result.models.size(); ++i) {
        if (report.result.models[i].solutions.empty()) continue;
        if (samplesFile == "all") writePosteriorSamples(posteriors[k], folder);
        else if (samplesFile == "thin") writePosteriorSamples(thinned(posteriors[k]), folder);
        writeCornerPlot(posteriors[k], report.result.models[i], folder);
        ++k;
    }
    appendPosteriorColumns(posteriors, folder);
    appendPosteriorReport(posteriors, settings, folder);
}

// --out, --threads and --quiet of a study or survey (the rest of the
// one-tracer options are refused there, except in a survey of one-tracer wells).
struct Common {
    std::filesystem::path out = "fit";
    bool outGiven = false;
    int threads = 0;
    bool quiet = false;
    std::vector<std::string> rest;
};

Common commonOptions(const std::vector<std::string>& words, bool allowOthers) {
    Common c;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // --out DIR or --out=DIR, and so --threads.
        const std::string& word = words[i];
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string w = word.substr(0, equals);
        auto value = [&]() -> std::string {
            if (equals != std::string::npos) return word.substr(equals + 1);
            if (i + 1 >= words.size()) throw InputError("the command line", w, "needs a value");
            return words[++i];
        };
        if (w == "--out") c.out = value(), c.outGiven = true;
        else if (w == "--threads") {
            const std::string v = value();
            c.threads = std::atoi(v.c_str());
            if (c.threads < 1 || c.threads > 256) throw InputError("the command line", "--threads " + v, "1 to 256");
        } else if (w == "--quiet") c.quiet = true;
        else if (allowOthers) c.rest.push_back(word);
        else throw InputError("the command line", w, "not an option of a study (the study file holds the data and ranges)");
    }
    if (c.threads == 0) c.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return c;
}

FitReport studyReport(const std::filesystem::path& file, const Common& common, std::string& well) {
    Study study = loadStudy(file);
    well = study.well;
    FitReport report;
    report.options = study.options;
    report.options.out = common.out;
    report.options.threads = common.threads;
    report.options.quiet = common.quiet;
    report.request = std::move(study.request);
    report.request.threads = common.threads;
    report.leftOut = std::move(study.leftOut);
    return report;
}

FitReport shorthandReport(const std::vector<std::string>& words, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(words);
    if (!parsed.options) {
        std::string text = parsed.text;
        if (text.rfind("zorvek-fit: ", 0) == 0) text = text.substr(12);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw InputError("the command line", "options", text);
    }
    FitReport report;
    report.options = *parsed.options;
    report.request = buildRequest(report.options, report.leftOut);
    for (const std::string& l : report.leftOut)
        err << "zorvek-fit: " << l << " lies outside the output period and is left out\n";
    return report;
}

const char* ownHelp =
    "\nSeveral tracers, posterior sampling and surveys:\n"
    "  --study FILE.toml   one well, several tracers sharing the model (TOML: well, [[tracer]] input,\n"
    "                      observations, error, cbeta; [model] kind, T, pd, eta, beta)\n"
    "  --posterior         sample the posterior around every solution (posterior-<model>.csv,\n"
    "                      posterior-corner-<model>.png/.svg, intervals in fit-summary.csv)\n"
    "  --seed N            seed of the posterior sampler (default 1); same seed, same samples\n"
    "  --samples N         posterior samples wanted, all ensembles together (default 100000)\n"
    "  --wells FILE.csv    a survey: header well,study or well,input,observations; each well into\n"
    "                      OUT/<folder>/, then OUT/survey-summary.csv and OUT/survey-T.png/.svg\n"
    "                      (OUT/survey-wells.csv lists the wells and their folders)\n"
    "  --force             replace another survey held in OUT\n"
    "  --rows LIST         only these rows of the survey, e.g. 3,7,10-20 (--row N: one row)\n"
    "  --failed-only       only the wells not fitted yet (failed or missing)\n"
    "  --prepare           write OUT/survey-wells.csv and print the number and list of the rows\n"
    "                      chosen; fit nothing (the first step of a cluster survey)\n"
    "  --survey DIR        fit wells of the survey in DIR (one task of a cluster survey), no merge;\n"
    "  --task I --chunk K  with it: the I-th K wells of the rows chosen\n"
    "  --merge DIR         merge the wells of DIR's survey into DIR/survey-summary.csv\n"
    "  --samples-file none|thin|all  posterior-<model>.csv: none, every k-th sample up to 10000,\n"
    "                      or all (default: all for one well, thin in a survey)\n"
    "  Exit status: 0 done, 2 bad input (a survey: nothing ran), 1 some wells failed or are missing.\n";

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal) {
    const bool own = std::any_of(arguments.begin(), arguments.end(), isOwn);
    const bool help = std::any_of(arguments.begin(), arguments.end(),
                                  [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (help) {
        const int status = runFit({"--help"}, out, err, terminal);
        out << ownHelp;
        return status;
    }
    if (!own) return runFit(arguments, out, err, terminal);

    Settings s;
    try {
        CLI::App app{"zorvek-fit", "zorvek-fit"};
        app.allow_extras();
        std::uint64_t seed = 1;
        long long samples = 100000;
        app.add_option("--study", s.study);
        SurveyCommand& survey = s.survey;
        app.add_option("--wells", survey.wells);
        app.add_option("--row", s.row)->check(CLI::PositiveNumber);
        app.add_option("--rows", survey.rows);
        app.add_option("--survey", survey.survey);
        app.add_flag("--failed-only", survey.failedOnly);
        app.add_flag("--force", survey.force);
        app.add_flag("--prepare", survey.prepare);
        app.add_option("--task", survey.task)->check(CLI::PositiveNumber);
        app.add_option("--chunk", survey.chunk)->check(CLI::PositiveNumber);
        app.add_option("--samples-file", s.samplesFile)->check(CLI::IsMember({"none", "thin", "all"}));
        app.add_option("--merge", survey.merge);
        app.add_flag("--posterior", s.posterior.enabled);
        app.add_option("--seed", seed);
        app.add_option("--samples", samples)->check(CLI::Range(100LL, 100000000LL));
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
        s.rest = app.remaining();
        s.posterior.options.seed = seed;
        s.posterior.options.samples = samples;
        if (s.row > 0) {
            if (!survey.rows.empty()) throw InputError("the command line", "--row, --rows", "give only one of them");
            survey.rows = std::to_string(s.row);
        }
        const int modes = !s.study.empty() + !survey.wells.empty() + !survey.merge.empty() + !survey.survey.empty();
        if (modes > 1) throw InputError("the command line", "--study, --wells, --survey, --merge", "give only one of them");

        // 1. A survey: the whole of it, its first step, one task of it, or its merge.
        if (modes == 1 && s.study.empty()) {
            if (!survey.merge.empty() && !s.rest.empty())
                throw InputError("the command line", s.rest.front(), "not an option of --merge");
            Common common = commonOptions(s.rest, true);
            survey.outGiven = common.outGiven;
            // Parallel over wells; each well on one thread, so that a well's
            // result is the same in any way of running the survey.
            const int threads = common.threads;
            common.threads = 1;
            const std::string samplesFile = s.samplesFile.empty() ? "thin" : s.samplesFile;
            const WellFit fit = [&](const WellEntry& w, const std::filesystem::path& folder) {
                std::ostringstream quiet;
                FitReport report;
                if (!w.study.empty()) {
                    Common c = common;
                    c.out = folder;
                    if (!c.rest.empty()) throw InputError("the command line", c.rest.front(), "not an option of a survey of study files");
                    std::string name;
                    report = studyReport(w.study, c, name);
                } else {
                    std::vector<std::string> words = common.rest;
                    words.insert(words.end(), {"--input", w.input.string(), "--observations", w.observations.string(),
                                               "--out", folder.string(), "--threads", "1", "--quiet"});
                    report = shorthandReport(words, quiet);
                }
                fitAndWrite(report, w.well, s.posterior, folder, nullptr, samplesFile);
            };
            Progress progress(err, terminal && !common.quiet);
            return runSurvey(survey, common.out, threads, fit, [&](int done, int total) {
                progress("wells " + std::to_string(done) + " of " + std::to_string(total), double(done) / total);
            }, out, err);
        }
        if (survey.prepare || survey.force || survey.failedOnly || !survey.rows.empty() || survey.task || survey.chunk)
            throw InputError("the command line", "--rows, --failed-only, --force, --prepare, --task, --chunk",
                             "belong to a survey (--wells or --survey)");

        // 3. One well: a study, or the one-tracer command line.
        FitReport report;
        std::filesystem::path folder;
        std::string well;
        bool quiet = false;
        if (!s.study.empty()) {
            const Common common = commonOptions(s.rest, false);
            report = studyReport(s.study, common, well);
            for (const std::string& l : report.leftOut)
                err << "zorvek-fit: " << l << " lies outside the output period and is left out\n";
            folder = common.out;
            quiet = common.quiet;
        } else {
            report = shorthandReport(s.rest, err);
            well = report.request.tracers.front().wellName;
            folder = report.options.out;
            quiet = report.options.quiet;
        }
        Progress progress(err, terminal && !quiet);
        fitAndWrite(report, well, s.posterior, folder, &progress, s.samplesFile.empty() ? "all" : s.samplesFile);
        out << "zorvek-fit: results in " << folder.string() << "/ (fit-report.txt, fit-summary.csv)\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "zorvek-fit: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << "zorvek-fit: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace zorvek::fit
