#include "fit/fit_program.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <thread>

#include "calibration/sparse_run.hpp"
#include "calibration/study.hpp"
#include "fit/html_report.hpp"
#include "fit/output_folder.hpp"
#include "fit/posterior_output.hpp"
#include "fit/run.hpp"
#include "fit/survey.hpp"
#include "fit/tracer_outputs.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {

namespace {

constexpr unsigned long long minPosteriorSamples = 100, maxPosteriorSamples = 1000000;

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
    // A line of its own on standard error (after the progress line, if shown).
    void note(const std::string& text) {
        if (shown_) err_ << '\n';
        shown_ = false;
        err_ << "zorvek-fit: " << printable(text) << '\n';
    }

private:
    std::ostream& err_;
    bool show_, shown_ = false;
    std::chrono::steady_clock::time_point started_;
};

// Thrown at the first evaluation batch after SIGINT or SIGTERM.
struct Interrupted : std::runtime_error {
    int signal;
    explicit Interrupted(int s) : std::runtime_error("interrupted"), signal(s) {}
};

// Throws Interrupted once the stop signal has come; safe from any thread.
void checkStop(const StopSignal& stop) {
    if (stop)
        if (const int signal = stop(); signal != 0) throw Interrupted(signal);
}

void writeWell(FitReport& report, const std::string& well, const PosteriorSettings& posterior,
               const std::filesystem::path& staging, Progress* progress, const StopSignal& stop);

// One well from its report (request built) into folder: calibrate, write
// everything of the calibration, then the posterior when asked for. The
// files are staged and moved into the folder only when all are written.
void fitAndWrite(FitReport& report, const std::string& well, const PosteriorSettings& posterior,
                 const std::filesystem::path& folder, Progress* progress, const StopSignal& stop) {
    if (posterior.enabled)
        for (const calibration::FitModel m : report.request.models)
            if (calibration::freeParameters(report.request, m) == 0)
                throw InputError("the command line", "--posterior",
                                 std::string("every parameter of the ") + calibration::modelName(m) +
                                     " model is fixed: there is nothing to sample");
    OutputFolder output(folder);
    try {
        writeWell(report, well, posterior, output.staging(), progress, stop);
    } catch (const FileError& e) {
        // Named by the file's place in the output folder, not the staging folder.
        const std::string staged = output.staging().string() + "/";
        std::string file = e.file();
        if (file.rfind(staged, 0) == 0) file = (folder / file.substr(staged.size())).string();
        throw FileError(e.operation(), file, e.cause());
    }
    checkStop(stop);
    const std::vector<std::string> removed = output.commit();
    if (!removed.empty() && progress)
        progress->note(std::to_string(removed.size()) + " file(s) of an earlier run removed from " + folder.string() +
                       "/ (" + removed.front() + (removed.size() > 1 ? ", ..." : "") + ")");
}

// The calibration and, when asked for, the posterior of one well, every file written into staging.
void writeWell(FitReport& report, const std::string& well, const PosteriorSettings& posterior,
               const std::filesystem::path& staging, Progress* progress, const StopSignal& stop) {
    // The stop signal is looked at between batches of evaluations, where the
    // progress is counted.
    report.request.progress = [progress, &stop](double d) {
        checkStop(stop);
        if (progress) (*progress)("calibrating", d);
    };
    report.result = calibration::calibrate(report.request);
    checkStop(stop);
    refuseNonFiniteObjective(report);
    for (const calibration::ModelResult& m : report.result.models) {
        report.bestCurves.emplace_back();
        if (!m.solutions.empty())
            report.bestCurves.back() = calibration::classicSeries(report.request.tracers.front(), m.solutions.front().point);
    }
    writeSummary(report, staging);
    writeProfiles(report, staging);
    writeCurves(report, staging);
    writeAnswers(report, staging);
    writeReport(report, staging);
    writeFigures(report, staging);
    writeTracerOutputs(report, well, staging);
    if (posterior.enabled) {
        PosteriorSettings settings = posterior;
        settings.options.threads = report.request.threads;
        settings.options.progress = [progress](double d) {
            if (progress) (*progress)("sampling the posterior", d);
        };
        // The sampling asks between evaluations whether to stop; stopped by a
        // signal, it ends as the calibration does.
        settings.options.cancelled = [&stop] { return stop && stop() != 0; };
        std::vector<calibration::PosteriorResult> posteriors;
        try {
            posteriors = samplePosteriors(report, settings);
        } catch (const calibration::Cancelled&) {
            checkStop(stop);
            throw;
        }
        for (std::size_t i = 0, k = 0; i < report.result.models.size(); ++i) {
            if (report.result.models[i].solutions.empty()) continue;
            writePosteriorSamples(posteriors[k], staging);
            writeCornerPlot(posteriors[k], report.result.models[i], well, staging);
            ++k;
        }
        appendPosteriorColumns(posteriors, staging);
        appendPosteriorReport(posteriors, settings, staging);
    }
    writeHtmlReport(staging);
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
        else if (w.rfind("--out=", 0) == 0) c.out = w.substr(6);
        else if (w == "--threads" || w.rfind("--threads=", 0) == 0) {
            const std::string v = w == "--threads" ? value() : w.substr(10);
            c.threads = static_cast<int>(wholeNumber("--threads", v, 1, 256));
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

// 0 when everything written to out has reached it; 2 after a message when
// not (a full disk, a closed pipe), so that a script sees the failure.
int flushed(std::ostream& out, std::ostream& err) {
    errno = 0;
    out.flush();
    if (out) return 0;
    err << "zorvek-fit: cannot write to standard output: " << (errno != 0 ? std::strerror(errno) : "write failed")
        << '\n';
    return 2;
}

const char* ownHelp =
    "\nSeveral tracers, posterior sampling and surveys:\n"
    "  --study FILE.toml   one well, several tracers sharing the model (TOML: well, [[tracer]] input,\n"
    "                      observations, error, cbeta; [model] kind, T, pd, eta, beta)\n"
    "  --posterior         sample the posterior around every solution (posterior-<model>.csv,\n"
    "                      posterior-corner-<model>.png/.svg, intervals in fit-summary.csv)\n"
    "  --seed N            seed of the posterior sampler (default 1); same seed, same samples\n"
    "  --samples N         posterior samples wanted, all ensembles together: 100 to 1000000 (default\n"
    "                      100000); the report says whether they were reached\n"
    "  --wells FILE.csv    a survey: header well,study or well,input,observations; each well into\n"
    "                      OUT/<well>/, then OUT/survey-summary.csv and OUT/survey-T.png/.svg\n"
    "  --row N             only row N of the wells file (one job of a cluster survey)\n"
    "  --merge DIR         merge the wells of DIR into DIR/survey-summary.csv\n"
    "  Exit status: 0 done, 2 bad input, 1 some wells of a survey failed, 130 or 143 interrupted by\n"
    "  SIGINT or SIGTERM (the unfinished files removed, the output folder as it was).\n";

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal,
               const StopSignal& stop) {
    const bool help = std::any_of(arguments.begin(), arguments.end(),
                                  [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (help) {
        out << parseCommandLine({"--help"}).text << ownHelp;
        return flushed(out, err);
    }

    Settings s;
    std::filesystem::path folder;
    try {
        CLI::App app{"zorvek-fit", "zorvek-fit"};
        app.allow_extras();
        std::string seed = "1", samples = "100000", row;
        app.add_option("--study", s.study);
        app.add_option("--wells", s.wells);
        app.add_option("--row", row);
        app.add_option("--merge", s.merge);
        app.add_flag("--posterior", s.posterior.enabled);
        app.add_option("--seed", seed);
        app.add_option("--samples", samples);
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
        s.rest = app.remaining();
        s.posterior.options.seed = wholeNumber("--seed", seed, 0, std::numeric_limits<std::uint64_t>::max());
        s.posterior.options.samples =
            static_cast<long long>(wholeNumber("--samples", samples, minPosteriorSamples, maxPosteriorSamples));
        if (!row.empty())
            s.row = static_cast<int>(wholeNumber("--row", row, 1, std::numeric_limits<int>::max()));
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
            folder = common.out;
            const auto wells = readWells(s.wells);
            // Parallel over wells; each well on one thread, so that a well's
            // result is the same in any way of running the survey.
            const int threads = common.threads;
            common.threads = 1;
            const WellFit fit = [&](const WellEntry& w, const std::filesystem::path& wellFolder) {
                std::ostringstream quiet;
                FitReport report;
                checkStop(stop);
                if (!w.study.empty()) {
                    Common c = common;
                    c.out = wellFolder;
                    if (!c.rest.empty()) throw InputError("the command line", c.rest.front(), "not an option of a survey of study files");
                    std::string name;
                    report = studyReport(w.study, c, name);
                } else {
                    std::vector<std::string> words = common.rest;
                    words.insert(words.end(), {"--input", w.input.string(), "--observations", w.observations.string(),
                                               "--out", wellFolder.string(), "--threads", "1", "--quiet"});
                    report = shorthandReport(words, quiet);
                }
                fitAndWrite(report, w.well, s.posterior, wellFolder, nullptr, stop);
            };
            Progress progress(err, terminal && !common.quiet);
            const int failed = fitWells(wells, s.row, common.out, threads, fit, [&](int done, int total) {
                progress("wells " + std::to_string(done) + " of " + std::to_string(total), double(done) / total);
            });
            checkStop(stop);
            if (s.row > 0) return failed > 0 ? 1 : 0;
            const int merged = mergeSurvey(common.out);
            out << "zorvek-fit: " << wells.size() << " wells, " << merged << " failed; "
                << (common.out / "survey-summary.csv").string() << '\n';
            return merged > 0 ? 1 : 0;
        }

        // 3. One well: a study, or the one-tracer command line.
        FitReport report;
        std::string well;
        bool quiet = false;
        if (!s.study.empty()) {
            const Common common = commonOptions(s.rest, false);
            folder = common.out;
            report = studyReport(s.study, common, well);
            for (const std::string& l : report.leftOut)
                err << "zorvek-fit: " << l << " lies outside the output period and is left out\n";
            quiet = common.quiet;
        } else {
            const ParsedCommandLine parsed = parseCommandLine(s.rest);
            if (!parsed.options) {  // --version, or a refusal of the options
                if (parsed.status != 0) {
                    err << printable(parsed.text.substr(0, parsed.text.size() - 1)) << '\n';
                    return parsed.status;
                }
                out << parsed.text;
                return flushed(out, err);
            }
            folder = parsed.options->out;
            report = shorthandReport(s.rest, err);
            well = report.request.tracers.front().wellName;
            quiet = report.options.quiet;
        }
        Progress progress(err, terminal && !quiet);
        fitAndWrite(report, well, s.posterior, folder, &progress, stop);
        out << "zorvek-fit: results in " << folder.string() << "/ (fit-report.txt, fit-summary.csv)\n";
        return flushed(out, err);
    } catch (const std::exception& e) {
        // A signal also ends a blocking read (a FIFO) with an error: the signal is the cause.
        if (stop)
            if (const int signal = stop(); signal != 0) {
                err << "zorvek-fit: interrupted by " << (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal")
                    << "; the unfinished files were removed"
                    << (folder.empty() ? std::string() : ", " + folder.string() + "/ holds what it held before") << '\n';
                return 128 + signal;
            }
        err << "zorvek-fit: " << messageOf(e) << '\n';
        return 2;
    }
}

}  // namespace zorvek::fit
