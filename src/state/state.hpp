// The numeric records of ZORVEK: the tracers and models, the input, the
// observations, the parameters of a run and its results. No streams: the
// classic session's record that holds these with its files and console is
// state/session.hpp. Every number starts at 0. Arrays count from 1
// (see array1.hpp) and are sized by the stage that fills them from what the
// input holds.
//
// Time is in the one unit of the input file throughout (years for annual
// grids, months for deuterium and oxygen-18); concentrations are in the
// tracer's own unit.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "state/array1.hpp"

namespace zorvek {

// ---------------------------------------------------------------- tracers

// Values of the header's tracerCode. The code is a 64-bit float compared
// for exact equality; any other value is a generic decaying tracer.
namespace TracerKind {
inline constexpr double Tritium = 1;
inline constexpr double Deuterium = 2;
inline constexpr double Carbon14 = 3;
inline constexpr double Krypton85 = 4;
inline constexpr double Oxygen18 = 5;
inline constexpr double Freon = 6;
inline constexpr double Helium = 7;
inline constexpr double HeliumTritium = 71;
}  // namespace TracerKind

// Deuterium and oxygen-18: monthly grid with an eight-year lead-in.
inline bool isStableIsotope(double tracerCode) {
    return tracerCode == TracerKind::Deuterium || tracerCode == TracerKind::Oxygen18;
}
// Tritiogenic helium-3: the tritium decayed on the way.
inline bool isHelium(double tracerCode) { return tracerCode == TracerKind::Helium; }
// The helium/tritium ratio.
inline bool isHeliumRatio(double tracerCode) { return tracerCode == TracerKind::HeliumTritium; }
// Whether the tracer decays: all but the stable isotopes and freon.
inline bool decays(double tracerCode) { return !(isStableIsotope(tracerCode) || tracerCode == TracerKind::Freon); }

// Ln 2 as the single-precision literal 0.693 of the classic program, widened
// (0.6930000185966492): the decay constant is 0.693 / half-life.
inline constexpr double ln2 = static_cast<double>(0.693f);

// The lumped-parameter models, by their menu numbers. What each one needs
// and how its weights are tabulated: models/model_table.hpp.
enum class Model { ExponentialPiston = 0, Dispersion = 1, PistonFlow = 2, LinearPiston = 3 };

// Number of lead-in steps (8 years of 12 months) ahead of a stable-isotope record.
inline constexpr int leadInSteps = 96;
// Most mean transit times in one calculation: five curve colours, the I1 field.
inline constexpr int maxRuns = 5;

// ---------------------------------------------------------------- records

struct InputHeader {
    std::string stationName;          // station name, first line of the input file (20 characters)
    double inputStartTime = 0;        // start of the first input step; origin of the grid [time unit]
    double outputStartTime = 0;       // first time of the listed and plotted period [time unit]
    double endTime = 0;               // last time of the input and of the output period [time unit]
    double timeStep = 0;              // length of one grid step [time unit]
    double halfLife = 0;              // half-life of the tracer [time unit]
    double inputMode = 0;             // 0 monthly data weighted with Alpha; 1 input given directly
    double tracerCode = 0;            // tracer (TracerKind), compared exactly
    double plotConcentrationMin = 0;  // lower end of the concentration axis of the plot [tracer unit]
    double plotConcentrationMax = 0;  // upper end of that axis [tracer unit]
};

struct InputFunction {
    Array1<double> monthlyConcentration;  // monthly concentrations (isotope contents) as read [tracer unit]
    Array1<double> monthlyPrecipitation;  // monthly precipitation as read [mm/month]
    Array1<double> alpha{12};             // infiltration coefficients Alpha, January first [-]
    Array1<double> weightedMonthlyInput;  // monthly stable-isotope input, read or weighted [tracer unit]
    Array1<double> monthlyMeanInput{12};  // mean seasonal cycle of the stable-isotope input [tracer unit]
    Array1<double> inputConcentration;    // input function, one value per grid step [tracer unit]
    int firstOutputIndex = 0;             // grid index of outputStartTime: first listed step
    int outputStepCount = 0;              // steps from outputStartTime to endTime
    int stepCount = 0;                    // grid points computed, including the extra point at the end
    double outflowMean = 0;               // CMEAN: mean observed (or typed) outflow concentration [tracer unit]
    // Means of the stable-isotope control block (layout C).
    double meanPrecipitation = 0;         // mean monthly precipitation [mm/month]
    double meanInfiltration = 0;          // mean monthly infiltration, Alpha times precipitation [mm/month]
    double meanInfiltrationContent = 0;   // mean isotope content in infiltration [tracer unit]
    double meanPrecipitationContent = 0;  // mean isotope content in precipitation [tracer unit]
};

struct ObservationSet {
    int observationsPresent = 0;           // number typed at the question; nonzero: observations were read
    int observationCount = 0;              // NOB, from the first line of the observation file
    std::string wellName;                  // well name, columns 4-11 of that line (8 characters)
    Array1<double> observedTime;           // Tob: time of each observation [time unit]
    Array1<double> observedConcentration;  // Cob: measured concentration [tracer unit]
};

struct ModelParameters {
    Model model = Model::ExponentialPiston;  // the model of the calculation
    double eta = 0;                          // ETA of the exponential-piston and linear-piston models [-]
    double pd = 0;                           // dispersion parameter PD = D/vx [-]
    double beta = 0;                         // portion Beta of the extra component [-]
    double cBeta = 0;                        // concentration CBeta of the extra component [tracer unit]
    double decayConstant = 0;                // lambda = 0.693 / halfLife [1/time unit]
    double meanTransitTime = 0;              // T of the run being computed [time unit]
    double pistonDelay = 0;                  // t_p, delay of the piston-flow section [time unit]
    double epmRate = 0;                      // K = (lambda T + ETA) / T [1/time unit]
    double epmFactor = 0;                    // F = exp(-lambda t_p) ETA / (T K) [-]
};

// How a run, an alignment or a fit is evaluated: the fast path, or the direct
// pair loops and plain scans it is checked against (a switch for the tests,
// not for a user).
enum class Evaluation { Fast, Reference };

// One run on the common output axis, as the tables, the curve files, the fit
// and the plot read it. Made once per run (runSeries) after the convolution;
// nothing that writes it changes it.
struct RunSeries {
    double meanTransitTime = 0;    // T of the run [time unit]
    bool aligned = false;          // moved onto the output axis (a delayed model): no input row is listed
    int firstMatchedIndex = 1;     // first index an observation is matched with (past a lead-in)
    Array1<double> outputTime;     // outputTime(1..N): middle of each input step [time unit]
    Array1<double> concentration;  // outflow on that axis, extra component mixed over the listed blocks [tracer unit]
    // The series the fit interpolates on: the first N - 1 points of the two
    // above and, at index N, one point continued along the last slope.
    Array1<double> fitTime;           // [time unit]
    Array1<double> fitConcentration;  // [tracer unit]
    // The listed output period, from its first to its last time label: an
    // observation outside it is left out of the fit (its model value would
    // be extrapolated). A series made by hand leaves every observation in.
    double periodStart = -std::numeric_limits<double>::infinity();  // [time unit]
    double periodEnd = std::numeric_limits<double>::infinity();     // [time unit]
};

struct RunSet {
    int runCount = 0;                 // mean transit times T of the current calculation
    int runIndex = 0;                 // run being computed and reported, from 1
    Array1<double> tValues{maxRuns};  // T of each run, as typed [time unit]
    Array1<double> modelTime;         // time grid of the run being computed [time unit]
    Array1<Array1<double>> cOut{
        maxRuns};            // cOut(r)(j): output concentration of run r at step j of its own grid [tracer unit]
    Array1<double> midTime;  // time that belongs to cOut(j) as computed [time unit]
    Array1<double>
        outputTime;  // output time axis of the run computed last; the plot draws every curve on it [time unit]
    Array1<RunSeries> series{maxRuns};  // series(r): run r on the output axis, as reported
};

// A statistic that cannot be formed (a zero divisor) is stored as NaN and
// written as asterisks filling its field.
struct FitStatistics {
    Array1<double> sigma{maxRuns};       // SIGMA = sqrt(SS) / NOB of each run [tracer unit]
    Array1<double> efficiency{maxRuns};  // model efficiency E = 1 - SS / SM of each run [-]
};

struct WeightingTable {
    Array1<double> u{201};  // t/T at the 201 table points, 0 to 4 [-]
    Array1<double> g{201};  // weighting function g(t) [1/time unit]
};

// Whole-number settings handed to the concentration plot through saveint.tmp.
// Held as 32-bit integers (not 16-bit): the grid has no fixed capacity, so
// stepCount may pass 32767.
struct PlotSettings {
    int observationsPresent = 0;  // flag as typed; SIGMA legend only when exactly 1
    int stepCount = 0;            // grid points, including the extra point
    int firstOutputIndex = 0;     // first plotted grid index
    int runCount = 0;             // number of curves
    int observationCount = 0;     // number of observation markers
    int tracerCode = 0;           // whole part of the tracer code
};

}  // namespace zorvek
