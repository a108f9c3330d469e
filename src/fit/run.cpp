#include "fit/run.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "calibration/fit_input.hpp"
#include "calibration/sparse_run.hpp"
#include "fit/html_report.hpp"
#include "input/block_limits.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {

calibration::FitRequest buildRequest(const FitOptions& o, std::vector<std::string>& leftOut) {
    calibration::FitRequest request;
    calibration::TracerData tracer = calibration::loadTracer(o.input, o.observations, o.cMean, o.columns);
    tracer.cBeta = o.cBeta;
    if (o.error.kind != calibration::ErrorKind::None) tracer.error = o.error;
    calibration::prepareTracer(tracer);
    calibration::appendLeftOut(tracer, "", leftOut);
    request.tracers.push_back(std::move(tracer));
    request.models = o.models;
    if (o.t) {
        request.tGiven = true;
        request.t = *o.t;
    }
    if (o.eta) request.eta = *o.eta;
    if (o.pd) request.pd = *o.pd;
    request.beta = o.beta;
    request.time = o.time;
    request.preRecord = o.preRecord;
    request.threads = o.threads;
    return request;
}

int runFit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.options) {
        (parsed.status == 0 ? out : err) << parsed.text << std::flush;
        return parsed.status;
    }
    const FitOptions& options = *parsed.options;
    try {
        FitReport report;
        report.options = options;
        report.request = buildRequest(options, report.leftOut);
        for (const std::string& l : report.leftOut)
            err << "zorvek-fit: " << l << " lies outside the output period and is left out\n";

        // A progress line on a terminal once the work has taken a second.
        const auto started = std::chrono::steady_clock::now();
        bool shown = false;
        if (terminal && !options.quiet) {
            report.request.progress = [&](double done) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (seconds < 1 && !shown) return;
                shown = true;
                char line[80];
                std::snprintf(line, sizeof line, "\rzorvek-fit: calibrating %3.0f %%, %.1f s", 100 * done, seconds);
                err << line << std::flush;
            };
        }
        report.result = calibration::calibrate(report.request);
        if (shown) err << "\n";

        // The best curve of each model, in full, for the curve file and the figure.
        for (const calibration::ModelResult& m : report.result.models) {
            report.bestCurves.emplace_back();
            if (!m.solutions.empty())
                report.bestCurves.back() = calibration::classicSeries(report.request.tracers.front(), m.solutions.front().point);
        }

        std::filesystem::create_directories(options.out);
        writeSummary(report, options.out);
        writeProfiles(report, options.out);
        writeCurves(report, options.out);
        writeAnswers(report, options.out);
        writeReport(report, options.out);
        writeFigures(report, options.out);
        writeHtmlReport(options.out);
        out << "zorvek-fit: results in " << options.out.string() << "/ (fit-report.txt, fit-summary.csv)\n";
        return 0;
    } catch (const std::exception& e) {
        err << "zorvek-fit: " << e.what() << '\n' << std::flush;
        return 2;
    }
}

}  // namespace zorvek::fit
