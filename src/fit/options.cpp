#include "fit/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <thread>

#include "calibration/field_model.hpp"
#include "input/ttd_table.hpp"
#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {

using calibration::parseError;
using calibration::parseRange;

namespace {

constexpr const char* commandLine = "the command line";
constexpr int defaultThreadCap = 8;

double number(const std::string& option, const std::string& text) {
    const std::optional<double> v = parseReal(text);
    if (!v) throw InputError(commandLine, option, "not a finite number: " + shownToken(text));
    return *v;
}

}  // namespace

using calibration::parseError;
using calibration::parseRange;

unsigned long long wholeNumber(const std::string& option, const std::string& text, unsigned long long low,
                               unsigned long long high) {
    unsigned long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw InputError(commandLine, option + " " + shownToken(text), "not a whole number (" + range + ")");
    if (ec == std::errc::result_out_of_range || v < low || v > high)
        throw InputError(commandLine, option + " " + shownToken(text), "out of range (" + range + ")");
    return v;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    using calibration::FitModel;
    ParsedCommandLine parsed;
    FitOptions o;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    o.threads = static_cast<int>(std::min<unsigned>(hardware, defaultThreadCap));

    CLI::App app{
        "zorvek-fit: calibrates lumped-parameter transit-time models against a well's observations.\n"
        "Finds every model and parameter set consistent with the data, with 95 % and 68 % intervals of T.",
        "zorvek-fit"};
    std::string model = "all", t, eta = "1:5", pd = "0.01:2", beta = "0", error, cbeta = "0", cmean, time = "exact",
                pre = "zero", errorModel = "constant";
    app.add_option("--input", o.input,
                   "classic input file (station, header, data); required unless --study or --wells");
    app.add_option("--observations", o.observations,
                   "observation file: classic (NOB and well name, then time and value) or a CSV table with a "
                   "header (time/date/year, value or the tracer's name, error/sd/sigma; ',' or ';'); "
                   "required unless --study or --wells");
    app.add_option("--time-column", o.columns.time, "header name of the CSV time column (default: time, date or year)");
    app.add_option("--value-column", o.columns.value,
                   "header name of the CSV value column (default: value or the tracer's name)");
    app.add_option("--error-column", o.columns.error,
                   "header name of the CSV error column (default: error, sd or sigma)");
    app.add_option("--model", model,
                   "exponential-piston|dispersion|piston-flow|linear-piston|partial-exponential|gamma|tabulated|all "
                   "(all: the classic four, partial-exponential and gamma; mixtures through --study)")
        ->capture_default_str()
        ->check(CLI::IsMember({"exponential-piston", "dispersion", "piston-flow", "linear-piston",
                               "partial-exponential", "gamma", "tabulated", "all"}));
    std::string upper = "0", lower = "0:5", alpha = "0.1:10", lag = "0", distribution;
    app.add_option("--upper-ratio", upper,
                   "partial-exponential: unsampled thickness above the screen / screen length, LO:HI or VALUE")
        ->capture_default_str();
    app.add_option("--lower-ratio", lower,
                   "partial-exponential: unsampled thickness below the screen / screen length, LO:HI or VALUE")
        ->capture_default_str();
    app.add_option("--alpha", alpha, "gamma shape alpha, LO:HI (log scale) or VALUE (alpha = 1: exponential)")
        ->capture_default_str();
    app.add_option("--distribution", distribution,
                   "tabulated: CSV file age,density or age,cumulative (T fixed at its mean) [time unit]");
    app.add_option("--uz-lag", lag,
                   "unsaturated-zone travel time before the saturated zone, LO:HI or VALUE [time unit] "
                   "(exact convention; tritium decays and its helium-3 is lost to the soil air over it)")
        ->capture_default_str();
    bool delayGas = false;
    app.add_flag("--delay-gas", delayGas, "delay gas tracers (CFCs, SF6, krypton-85) by the lag too");
    app.add_option("--T", t,
                   "mean transit time range LO:HI (log scale) or a fixed VALUE [time unit]; "
                   "default: one time step to the length of the input record");
    app.add_option("--eta", eta, "ETA range LO:HI or a fixed VALUE (exponential-piston, linear-piston)")
        ->capture_default_str();
    app.add_option("--pd", pd, "dispersion parameter PD range LO:HI (log scale) or a fixed VALUE")
        ->capture_default_str();
    app.add_option("--beta", beta, "portion Beta of the extra component: range LO:HI in [0, 1] or a fixed VALUE")
        ->capture_default_str();
    app.add_option("--cbeta", cbeta, "concentration CBeta of the extra component [tracer unit]")->capture_default_str();
    app.add_option("--cmean", cmean,
                   "mean outflow content CMEAN for monthly stable-isotope input where the "
                   "classic session would ask for it (the observations give it otherwise)");
    app.add_option("--error", error,
                   "observation error: ABS in the tracer's unit, or PCT% of each value; "
                   "objective chi^2 instead of SS (default: the file's error column, else SS)");
    app.add_option("--error-model", errorModel,
                   "without stated errors: constant (one unknown sigma, objective SS) or relative (sigma "
                   "proportional to the model value, one unknown scale estimated; refused with --error or an "
                   "error column)")
        ->capture_default_str()
        ->check(CLI::IsMember({"constant", "relative"}));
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
    std::string threads = std::to_string(o.threads);
    app.add_option("--threads", threads, "threads, 1 to 256")->capture_default_str();
    app.add_option("--out", o.out, "output folder (created)")->capture_default_str();
    app.add_flag("--quiet", o.quiet, "no progress line");
    app.set_version_flag("--version", "zorvek-fit " ZORVEK_VERSION);

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
        if (o.input.empty()) throw InputError(commandLine, "--input", "required (unless --study or --wells is given)");
        if (o.observations.empty())
            throw InputError(commandLine, "--observations", "required (unless --study or --wells is given)");
        o.cBeta = number("--cbeta", cbeta);
        o.threads = static_cast<int>(wholeNumber("--threads", threads, 1, 256));
        if (app.count("--cmean") > 0) o.cMean = number("--cmean", cmean);
        if (!t.empty()) o.t = parseRange("--T", t);
        o.eta = parseRange("--eta", eta);
        o.pd = parseRange("--pd", pd);
        calibration::ComponentRanges shapes;
        shapes.eta = *o.eta;
        shapes.pd = *o.pd;
        shapes.upperRatio = parseRange("--upper-ratio", upper);
        shapes.lowerRatio = parseRange("--lower-ratio", lower);
        shapes.alpha = parseRange("--alpha", alpha);
        if (model == "tabulated") {
            if (distribution.empty())
                throw InputError(commandLine, "--distribution", "required by --model tabulated (the table's CSV file)");
            shapes.table = std::make_shared<const TabulatedAges>(readTabulatedAgesFile(distribution));
            shapes.tableFile = distribution;
        } else if (!distribution.empty()) {
            throw InputError(commandLine, "--distribution", "only with --model tabulated");
        }
        std::vector<calibration::FieldModel> asked =
            *calibration::modelsNamed(model, shapes, parseRange("--uz-lag", lag));
        for (calibration::FieldModel& m : asked) {
            m.delayGas = delayGas;
            if (!calibration::isPlainClassic(m)) calibration::checkFieldModel(m, commandLine);
        }
        calibration::sortModels(asked, o.models, o.fieldModels);
        const calibration::Range b = parseRange("--beta", beta);
        o.beta = {b.low, b.high};
        if (!(b.low >= 0 && b.high <= 1)) throw InputError(commandLine, "--beta " + beta, "Beta must lie in [0, 1]");
        if (!error.empty()) o.error = parseError(error);
        o.time = calibration::parseTimeConvention(commandLine, "--time", time);
        o.errorModel = calibration::parseErrorModel(commandLine, "--error-model", errorModel);
        // Only the classic four have the classic time convention: "all" means them there.
        if (o.time == calibration::TimeConvention::Classic && model == "all") o.fieldModels.clear();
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
