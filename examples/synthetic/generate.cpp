// Synthetic wells for the examples, made from known parameters with the
// engine's own forward model (the classic run of zorvek) plus Gaussian noise:
//
//   zorvek-synthetic study DIR    a tritium + helium-3 well W-12 (dispersion
//                                 model, T = 18 years, PD = 0.25), 16 samples
//                                 of each tracer 1975-2000, noise 5 % of each
//                                 value (tritium) and 8 % (helium-3), the
//                                 noise sd written as each observation's error
//   zorvek-synthetic survey DIR   50 one-tracer tritium wells, T log-uniform
//                                 in 3-40 years, PD uniform in 0.05-1, noise
//                                 5 %, and well 17 given a missing file
//
// Both read DIR/tritium.dat (a classic tritium input file); the helium-3
// input is the same record with tracer code 7. The generator is seeded, so
// its files are the same on every run; truth.csv lists the parameters.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "calibration/fit_input.hpp"
#include "calibration/sparse_run.hpp"
#include "models/fit.hpp"

namespace {

using namespace zorvek;

// Observations of `truth` at the given years into a CSV time,value,error.
void observe(const std::filesystem::path& input, const std::filesystem::path& out, const calibration::ModelPoint& truth,
             double relativeNoise, std::mt19937_64& engine, int first, int last, int every) {
    // A placeholder observation file, only to read the input the classic way.
    const auto placeholder = out.parent_path() / ".placeholder.csv";
    std::ofstream(placeholder) << "time,value\n" << first + 0.5 << ",1\n";
    calibration::TracerData tracer = calibration::loadTracer(input, placeholder, std::nullopt);
    std::filesystem::remove(placeholder);
    const RunSeries series = calibration::classicSeries(tracer, truth);
    std::normal_distribution<double> normal;
    std::ofstream file(out);
    file << "time,value,error\n";
    for (int year = first; year <= last; year += every) {
        const double t = year + 0.5;
        const double c = modelValueAt(series, t);
        const double sd = relativeNoise * c;
        file << t << ',' << c + sd * normal(engine) << ',' << sd << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zorvek-synthetic study|survey DIR\n";
        return 2;
    }
    const std::string what = argv[1];
    const std::filesystem::path dir = argv[2];
    const auto tritium = dir / "tritium.dat";
    try {
        if (what == "study") {
            // The helium-3 input: the tritium record with tracer code 7.
            std::ifstream in(tritium);
            std::string station, header, rest;
            std::getline(in, station);
            std::getline(in, header);
            std::istringstream values(header);
            std::ostringstream helium;
            double v[9];
            for (double& x : v) values >> x;
            v[6] = 7;
            helium << station << '\n';
            for (int i = 0; i < 9; ++i) helium << (i ? " " : "") << v[i];
            helium << '\n' << in.rdbuf();
            std::ofstream(dir / "helium.dat") << helium.str();
            std::mt19937_64 engine(12);
            const calibration::ModelPoint truth{calibration::FitModel::Dispersion, 18.0, 1, 0.25, 0};
            observe(tritium, dir / "w12-tritium.csv", truth, 0.05, engine, 1975, 2000, 2);
            observe(dir / "helium.dat", dir / "w12-helium.csv", truth, 0.08, engine, 1975, 2000, 2);
            std::ofstream(dir / "truth.csv") << "well,model,T,pd\nW-12,dispersion,18,0.25\n";
            return 0;
        }
        if (what == "survey") {
            std::mt19937_64 engine(50);
            std::uniform_real_distribution<double> u(0, 1);
            std::ofstream wells(dir / "wells.csv"), truth(dir / "truth.csv");
            wells << "well,input,observations\n";
            truth << "well,model,T,pd\n";
            std::filesystem::create_directories(dir / "observations");
            for (int w = 1; w <= 50; ++w) {
                char name[16];
                std::snprintf(name, sizeof name, "S-%02d", w);
                const calibration::ModelPoint p{calibration::FitModel::Dispersion, 3 * std::pow(40.0 / 3, u(engine)), 1,
                                                0.05 + 0.95 * u(engine), 0};
                const std::string obs = std::string("observations/") + name + ".csv";
                observe(tritium, dir / obs, p, 0.05, engine, 1975, 2000, 3);
                wells << name << ",tritium.dat," << (w == 17 ? "observations/missing.csv" : obs) << '\n';
                truth << name << ",dispersion," << p.t << ',' << p.pd << '\n';
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "zorvek-synthetic: " << e.what() << '\n';
        return 2;
    }
    std::cerr << "usage: zorvek-synthetic study|survey DIR\n";
    return 2;
}
