#include "models/tracer_kinds.hpp"

namespace zorvek {

const std::vector<TracerSpec>& tracerKinds() {
    // Sources of the half-lives: see tracer_kinds.hpp.
    static const std::vector<TracerSpec> kinds = {
        {"tritium", 12.32, "Lucas & Unterweger 2000", "TU", "TU", false, InputForm::Precipitation},
        {"helium-3", std::nullopt, "", "TU", "TU", false, InputForm::Tritiogenic},
        {"CFC-11", std::nullopt, "", "pmol/kg", "pptv", true, InputForm::AtmosphereHistory},
        {"CFC-12", std::nullopt, "", "pmol/kg", "pptv", true, InputForm::AtmosphereHistory},
        {"CFC-113", std::nullopt, "", "pmol/kg", "pptv", true, InputForm::AtmosphereHistory},
        {"SF6", std::nullopt, "", "fmol/kg", "pptv", true, InputForm::AtmosphereHistory},
        {"krypton-85", 10.739, "ENSDF/NuDat 3 (NNDC)", "dpm/cc Kr", "dpm/cc Kr", true, InputForm::AtmosphereHistory},
        {"argon-39", 269.0, "Stoenner, Schaeffer & Katcoff 1965", "% modern", "% modern", true,
         InputForm::ConstantActivity},
        {"krypton-81", 229000.0, "ENSDF/NuDat 3 (NNDC)", "R/Ra", "R/Ra", true, InputForm::ConstantActivity},
        {"carbon-14", 5730.0, "Godwin 1962 (Cambridge half-life)", "pmC", "pmC", false, InputForm::AtmosphereHistory},
        {"helium-4", std::nullopt, "", "cm3 STP/g", "", false, InputForm::Accumulating},
    };
    return kinds;
}

const TracerSpec* findTracerKind(std::string_view name) {
    for (const auto& kind : tracerKinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

}  // namespace zorvek
