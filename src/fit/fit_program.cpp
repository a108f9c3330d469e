#include "fit/fit_program.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <thread>

#include "calibration/sparse_run.hpp"
#include "calibration/study.hpp"
#include "fit/html_report.hpp"
#include "fit/posterior_output.hpp"
#include "fit/run.hpp"
#include "fit/survey.hpp"
#include "fit/tracer_outputs.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {

namespace {

const char* const ownOptions[] = {"--study", "--wells", "--row", "--merge", "--posterior", "--seed", "--samples"};

bool isOwn(const std::string& a) {
    for (const char* o : ownOptions)
        if (a == o || a.rfind(std::string(o) + "=", 0) == 0) return true;
    return false;
}

struct Settings {
    std::string study, wells, merge;
    int row = 0;
    PosteriorSettings posterior;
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
void fitAndWrite(FitReport& report, const std::string& well, const PosteriorSettings& posterior,
                 const std::filesystem::path& folder, Progress* progress) {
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
    if (!posterior.enabled) return writeHtmlReport(folder);
    PosteriorSettings settings = posterior;
    settings.options.threads = report.request.threads;
    if (progress) settings.options.progress = [progress](double d) { (*progress)("sampling the posterior", d); };
    const auto posteriors = samplePosteriors(report, settings);
    for (std::size_t i = 0, k = 0; i < report.result.models.size(); ++i) {
        if (report.result.models[i].solutions.empty()) continue;
        writePosteriorSamples(posteriors[k], folder);
        writeCornerPlot(posteriors[k], report.result.models[i], well, folder);
        ++k;
    }
    appendPosteriorColumns(posteriors, folder);
    appendPosteriorReport(posteriors, settings, folder);
    writeHtmlReport(folder);
}

// --out, --threads and --quiet of a study or survey (the rest of the
// one-tracer options are refused there, except in a survey of one-tracer wells).
struct Common {
    std::filesystem::path out = "fit";
    int threads = 0;
    bool quiet = false;
    std::vector<std::string> rest;
};

Common commonOptions(const std::vector<std::string>& words, bool allowOthers) {
    Common c;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= words.size()) throw InputError("the command line", w, "needs a value");
            return words[++i];
        };
        if (w == "--out") c.out = value();
        else if (w == "--threads") {
            const std::string v = value();
            c.threads = std::atoi(v.c_str());
            if (c.threads < 1 || c.threads > 256) throw InputError("the command line", "--threads " + v, "1 to 256");
        } else if (w == "--quiet") c.quiet = true;
        else if (allowOthers) c.rest.push_back(w);
        else throw InputError("the command line", w, "not an option of a study (the study file holds the data and ranges)");
    }
    if (c.threads == 0) c.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return c;
}

FitReport studyReport(const std::filesystem::path& file, const Common& common, std::string& well) {
    calibration::Study study = calibration::loadStudy(file);
    well = study.well;
    FitReport report;
    static_cast<calibration::FitSettings&>(report.options) = study.options;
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
    "                      OUT/<well>/, then OUT/survey-summary.csv and OUT/survey-T.png/.svg\n"
    "  --row N             only row N of the wells file (one job of a cluster survey)\n"
    "  --merge DIR         merge the wells of DIR into DIR/survey-summary.csv\n"
    "  Exit status: 0 done, 2 bad input, 1 some wells of a survey failed.\n";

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
        app.add_option("--wells", s.wells);
        app.add_option("--row", s.row)->check(CLI::PositiveNumber);
        app.add_option("--merge", s.merge);
        app.add_flag("--posterior", s.posterior.enabled);
        app.add_option("--seed", seed);
        app.add_option("--samples", samples)->check(CLI::Range(100LL, 100000000LL));
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
        s.rest = app.remaining();
        s.posterior.options.seed = seed;
        s.posterior.options.samples = samples;
        const int modes = !s.study.empty() + !s.wells.empty() + !s.merge.empty();
        if (modes > 1) throw InputError("the command line", "--study, --wells, --merge", "give only one of them");
        if (s.row > 0 && s.wells.empty()) throw InputError("the command line", "--row", "belongs to --wells");

        // 1. Merge only.
        if (!s.merge.empty()) {
            if (!s.rest.empty()) throw InputError("the command line", s.rest.front(), "not an option of --merge");
            const int failed = mergeSurvey(s.merge);
            out << "zorvek-fit: " << (std::filesystem::path(s.merge) / "survey-summary.csv").string();
            if (failed > 0) out << " (" << failed << " wells failed)";
            out << '\n';
            return failed > 0 ? 1 : 0;
        }

        // 2. A survey.
        if (!s.wells.empty()) {
            Common common = commonOptions(s.rest, true);
            const auto wells = readWells(s.wells);
            // Parallel over wells; each well on one thread, so that a well's
            // result is the same in any way of running the survey.
            const int threads = common.threads;
            common.threads = 1;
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
                fitAndWrite(report, w.well, s.posterior, folder, nullptr);
            };
            Progress progress(err, terminal && !common.quiet);
            const int failed = fitWells(wells, s.row, common.out, threads, fit, [&](int done, int total) {
                progress("wells " + std::to_string(done) + " of " + std::to_string(total), double(done) / total);
            });
            if (s.row > 0) return failed > 0 ? 1 : 0;
            const int merged = mergeSurvey(common.out);
            out << "zorvek-fit: " << wells.size() << " wells, " << merged << " failed; "
                << (common.out / "survey-summary.csv").string() << '\n';
            return merged > 0 ? 1 : 0;
        }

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
            well = reportedWell(report);
            folder = report.options.out;
            quiet = report.options.quiet;
        }
        Progress progress(err, terminal && !quiet);
        fitAndWrite(report, well, s.posterior, folder, &progress);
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
