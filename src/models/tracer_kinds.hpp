// The kinds of tracer a study can name: each with its half-life and the
// source of that value, its unit, whether it moves as a gas (and so is not
// delayed by an unsaturated zone, being in equilibrium with soil air), and
// how its input is formed.
//
// Half-lives in years (a = 365.2422 d, the tropical year of the sources):
//   tritium     12.32 a       Lucas & Unterweger (2000), J. Res. NIST 105, 541-549
//   krypton-85  10.739 a      ENSDF / NuDat 3 (NNDC, Brookhaven), 10.739 +- 0.014 a
//   argon-39    269 a         Stoenner, Schaeffer & Katcoff (1965), Science 148, 1325-1328
//   krypton-81  229 000 a     ENSDF / NuDat 3 (NNDC), 2.29e5 +- 0.11e5 a (Baglin 2008)
//   carbon-14   5730 a        the Cambridge half-life (Godwin 1962, Nature 195, 984),
//                             used for groundwater ages; the Libby half-life 5568 a
//                             defines conventional radiocarbon ages and pMC
//                             (Stuiver & Polach 1977, Radiocarbon 19, 355-363).
// The CFCs, SF6, helium-3 and helium-4 do not decay.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zorvek {

// How a tracer's input history is formed.
enum class InputForm {
    Precipitation,      // the concentration in recharge (tritium: a record in precipitation)
    Tritiogenic,        // grows from the decay of the tritium input (helium-3)
    AtmosphereHistory,  // the atmospheric record: built in (data/atmosphere) or a user's file
    ConstantActivity,   // a constant atmospheric activity (argon-39, krypton-81)
    Accumulating,       // produced in the aquifer (helium-4), no input history
};

struct TracerSpec {
    std::string_view name;            // the study's kind = "..."
    std::optional<double> halfLife;   // years; none for a stable tracer
    std::string_view halfLifeSource;  // the reference of the value ("" for a stable tracer)
    std::string_view unit;            // the usual unit of the samples
    std::string_view inputUnit;       // the unit of its input history
    bool gasPhase = false;            // moves as a gas in the unsaturated zone
    InputForm input = InputForm::Precipitation;
};

// The Libby half-life of carbon-14 (years): the one of conventional
// radiocarbon ages; its mean life 5568 / ln 2 = 8033 a converts a
// radiocarbon age to F14C = exp(-age / 8033).
inline constexpr double libbyHalfLife = 5568.0;

// Every kind, in the order of the README's table.
const std::vector<TracerSpec>& tracerKinds();
// The kind of that name (exactly); nullptr when none has it.
const TracerSpec* findTracerKind(std::string_view name);

}  // namespace zorvek
