// The unsaturated-zone lag of a study with a gas tracer, end to end through
// loadStudy and calibrate: the lag delays and decays the tritium and loses
// the helium-3 formed above the water table, and leaves SF6 (in equilibrium
// with the soil air) undelayed unless delay_gas asks for it. The expected
// values are the piston-flow model by hand: the step of the input that
// entered at t - T (- L), so a fit at the true parameters leaves no
// residual, and the other choice of delay_gas leaves large ones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/study.hpp"

namespace zorvek::calibration {
namespace {

const std::filesystem::path source = ZORVEK_SOURCE_DIR;
const double T = 15, L = 3, halfLife = 12.32, lambda = std::numbers::ln2 / halfLife;
const int firstYear = 1950, lastYear = 2015;

// Tritium in precipitation of the year [TU]: a background, the 1963 peak.
double tritiumOf(int year) { return 5 + 0.7 * (year - firstYear) + 400 * std::exp(-std::pow((year - 1963.0) / 3, 2)); }

// SF6 in the northern air [pptv] by year: the row at Y + 0.5 is the step [Y, Y + 1).
std::map<int, double> sf6ByYear() {
    std::ifstream in(source / "data" / "atmosphere" / "SF6.csv");
    std::string line;
    std::getline(in, line);
    std::map<int, double> byYear;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        const std::size_t next = line.find(',', comma + 1);
        byYear[static_cast<int>(std::floor(std::stod(line.substr(0, comma))))] =
            std::stod(line.substr(comma + 1, next - comma - 1));
    }
    return byYear;
}

struct Expected {
    std::vector<double> times, tritium, helium, sf6;
};

// Sampled mid-year, so every t - T - L and t - T lies inside a step.
Expected expected(bool delayGas) {
    const std::map<int, double> sf6 = sf6ByYear();
    Expected e;
    for (double t = 1999.5; t <= 2013.5; t += 2) {
        const int entered = static_cast<int>(std::floor(t - T - L));
        e.times.push_back(t);
        e.tritium.push_back(tritiumOf(entered) * std::exp(-lambda * (T + L)));
        // Helium-3 grows over the saturated transit only, from the tritium that reached the water table.
        e.helium.push_back(tritiumOf(entered) * std::exp(-lambda * L) * (1 - std::exp(-lambda * T)));
        e.sf6.push_back(sf6.at(static_cast<int>(std::floor(t - T - (delayGas ? L : 0)))));
    }
    return e;
}

struct Folder {
    std::filesystem::path path;
    Folder()
        : path(std::filesystem::temp_directory_path() /
               ("zorvek-delay-gas-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    void observations(const std::string& name, const std::vector<double>& times, const std::vector<double>& v) const {
        std::ostringstream s;
        s.precision(17);
        s << "time,value\n";
        for (std::size_t i = 0; i < times.size(); ++i) s << times[i] << "," << v[i] << "\n";
        write(name, s.str());
    }
};

// The chi^2 of each tracer (tritium, helium-3, SF6) of the study fitted at
// the true T and L, with delay_gas as given, against `observed`.
std::vector<double> chi2At(bool delayGas, const Expected& observed) {
    Folder f;
    std::ostringstream record;
    record << "synthetic tritium\n"
           << firstYear << " " << firstYear << " " << lastYear << " 1 " << halfLife << " 1 1 0 2000\n";
    for (int y = firstYear; y <= lastYear; ++y) record << tritiumOf(y) << "\n";
    f.write("tritium.dat", record.str());
    f.observations("h3.csv", observed.times, observed.tritium);
    f.observations("he3.csv", observed.times, observed.helium);
    f.observations("sf6.csv", observed.times, observed.sf6);
    f.write("well.toml", std::string(R"(well = "L-1"
[[tracer]]
kind = "tritium"
input = "tritium.dat"
observations = "h3.csv"
error = "5%"
[[tracer]]
kind = "helium-3"
unit = "TU"
input = "tritium.dat"
observations = "he3.csv"
error = "5%"
[[tracer]]
kind = "SF6"
input = "atmosphere:north"
unit = "pptv"
observations = "sf6.csv"
error = "5%"
[model]
kind = "piston-flow"
T = 15
uz_lag = 3
delay_gas = )") + (delayGas ? "true" : "false") +
                             "\n");
    Study s = loadStudy(f.path / "well.toml");
    s.request.threads = 1;
    const CalibrationResult result = calibrate(s.request);
    EXPECT_EQ(result.models.size(), 1u);
    EXPECT_FALSE(result.models.at(0).solutions.empty());
    std::vector<double> chi2;
    for (const TracerStatistics& t : result.models.at(0).solutions.at(0).evaluation.tracers) chi2.push_back(t.chi2);
    EXPECT_EQ(chi2.size(), 3u);
    return chi2;
}

TEST(DelayGas, TheLagDelaysTritiumAndHeliumAndTheGasOnlyWhenAsked) {
    for (const bool delayGas : {false, true}) {
        SCOPED_TRACE(delayGas ? "delay_gas = true" : "delay_gas = false");
        for (const double c : chi2At(delayGas, expected(delayGas))) EXPECT_LT(c, 1e-18);
        // The other choice: tritium and helium-3 as before, SF6 three years off.
        const std::vector<double> other = chi2At(delayGas, expected(!delayGas));
        ASSERT_EQ(other.size(), 3u);
        EXPECT_LT(other[0], 1e-18);
        EXPECT_LT(other[1], 1e-18);
        EXPECT_GT(other[2], 10.0);
    }
}

}  // namespace
}  // namespace zorvek::calibration
