#include "fit/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <thread>

#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {

using calibration::parseError;
using calibration::parseRange;

namespace {

constexpr const char* commandLine = "the command line";
constexpr int defaultThreadCap = 8;

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    using calibration::FitModel;
    ParsedCommandLine parsed;
    FitOptions o;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    o.threads = static_cast<int>(std::min<unsigned>(hardware, defaultThreadCap));

    CLI::App app{"zorvek-fit: calibrates lumped-parameter transit-time models against a well's observations.\n"
                 "Finds every model and parameter set consistent with the data, with 95 % and 68 % intervals of T.",
                 "zorvek-fit"};
    std::string model = "all", t, eta = "1:5", pd = "0.01:2", beta = "0", error, time = "exact", pre = "zero";
    double cmean = 0;
    app.add_option("--input", o.input, "classic input file (station, header, data)")->required();
    app.add_option("--observations", o.observations,
                   "observation file: classic (NOB and well name, then time and value) or a CSV table with a "
                   "header (time/date/year, value or the tracer's name, error/sd/sigma; ',' or ';')")
        ->required();
    app.add_option("--time-column", o.columns.time, "header name of the CSV time column (default: time, date or year)");
    app.add_option("--value-column", o.columns.value,
                   "header name of the CSV value column (default: value or the tracer's name)");
    app.add_option("--error-column", o.columns.error, "header name of the CSV error column (default: error, sd or sigma)");
    app.add_option("--model", model, "exponential-piston|dispersion|piston-flow|linear-piston|all")
        ->capture_default_str()
        ->check(CLI::IsMember({"exponential-piston", "dispersion", "piston-flow", "linear-piston", "all"}));
    app.add_option("--T", t, "mean transit time range LO:HI (log scale) or a fixed VALUE [time unit]; "
                             "default: one time step to the length of the input record");
    app.add_option("--eta", eta, "ETA range LO:HI or a fixed VALUE (exponential-piston, linear-piston)")->capture_default_str();
    app.add_option("--pd", pd, "dispersion parameter PD range LO:HI (log scale) or a fixed VALUE")->capture_default_str();
    app.add_option("--beta", beta, "portion Beta of the extra component: range LO:HI in [0, 1] or a fixed VALUE")
        ->capture_default_str();
    app.add_option("--cbeta", o.cBeta, "concentration CBeta of the extra component [tracer unit]")->capture_default_str();
    app.add_option("--cmean", cmean, "mean outflow content CMEAN for monthly stable-isotope input where the "
                                     "classic session would ask for it (the observations give it otherwise)");
    app.add_option("--error", error, "observation error: ABS in the tracer's unit, or PCT% of each value; "
                                     "objective chi^2 instead of SS (default: the file's error column, else SS)");
    app.add_option("--time", time,
                   "time convention: exact (each observation against the model's continuous-time solution at "
                   "its own time) or classic (the classic session's listed values, which its answers files "
                   "reproduce)")
        ->capture_default_str()
        ->check(CLI::IsMember({"exact", "classic"}));
    app.add_option("--pre-record", pre,
                   "water that entered before the record (exact time convention): zero (tracer-free), steady "
                   "(the record's first value, decaying as it ages) or a concentration [tracer unit]")
        ->capture_default_str();
    app.add_option("--well", o.well, "name of the well in the reports and figures (default: the observation file's)");
    app.add_option("--threads", o.threads, "threads")->capture_default_str()->check(CLI::Range(1, 256));
    app.add_option("--out", o.out, "output folder (created)")->capture_default_str();
    app.add_flag("--quiet", o.quiet, "no progress line");
    app.set_version_flag("--version", "zorvek-fit " ZORVEK_VERSION);

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
        if (app.count("--cmean") > 0) o.cMean = cmean;
        if (model == "all") {
            o.models = {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow, FitModel::LinearPiston};
        } else {
            for (FitModel m : {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                               FitModel::LinearPiston})
                if (model == calibration::modelName(m)) o.models = {m};
        }
        if (!t.empty()) o.t = parseRange("--T", t);
        o.eta = parseRange("--eta", eta);
        o.pd = parseRange("--pd", pd);
        const calibration::Range b = parseRange("--beta", beta);
        o.beta = {b.low, b.high};
        if (!(b.low >= 0 && b.high <= 1)) throw InputError(commandLine, "--beta " + beta, "Beta must lie in [0, 1]");
        if (!error.empty()) o.error = parseError(error);
        o.time = calibration::parseTimeConvention(commandLine, "--time", time);
        o.preRecord = calibration::parsePreRecord(commandLine, "--pre-record", pre);
    } catch (const CLI::CallForHelp&) {
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::CallForVersion&) {
        parsed.text = "zorvek-fit " ZORVEK_VERSION "\n";
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.text = std::string("zorvek-fit: ") + e.what() + "\n";
        parsed.status = 2;
        return parsed;
    } catch (const InputError& e) {
        parsed.text = std::string("zorvek-fit: ") + e.what() + "\n";
        parsed.status = 2;
        return parsed;
    }
    parsed.options = o;
    return parsed;
}

}  // namespace zorvek::fit
