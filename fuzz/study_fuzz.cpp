// The study reader on arbitrary bytes: the input is the study file, in a
// folder that holds the example data of a two-tracer study (tritium and
// helium-3 inputs and CSV observations), so that a study naming them reads
// real tracers. Every input ends in a study or in an InputError / FileError.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "calibration/study.hpp"
#include "fuzz_session.hpp"

namespace {

// The example files beside the fuzzed study, copied once.
const std::filesystem::path& studyFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path examples = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "multi-tracer";
        for (const char* name : {"tritium.dat", "helium.dat", "w12-tritium.csv", "w12-helium.csv"})
            std::filesystem::copy_file(examples / name, zorvek::fuzz::workFolder() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return zorvek::fuzz::workFolder();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    const std::filesystem::path file = studyFolder() / "study.toml";
    zorvek::fuzz::writeWorkFile("study.toml", std::string_view(reinterpret_cast<const char*>(data), size));
    zorvek::calibration::Study study;
    if (!zorvek::fuzz::finishes([&] { study = zorvek::calibration::loadStudy(file); })) return 0;

    // A study read has tracers with used observations and a sigma for each,
    // finite ranges in order, and a model to fit.
    const zorvek::calibration::FitRequest& r = study.request;
    require(!r.tracers.empty() && !r.models.empty());
    for (const auto& t : r.tracers) {
        require(t.used.size() == t.sigma.size());
        for (const double s : t.sigma) require(std::isfinite(s) && s > 0);
        require(zorvek::isStableIsotope(t.header.tracerCode) ==
                zorvek::isStableIsotope(r.tracers.front().header.tracerCode));
    }
    for (const auto range : {r.t, r.eta, r.pd}) require(std::isfinite(range.low) && range.low <= range.high);
    require(r.beta.low >= 0 && r.beta.low <= r.beta.high && r.beta.high <= 1);
    return 0;
}
