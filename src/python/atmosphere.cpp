// The tracers of the field in Python: the built-in atmospheric histories,
// the solubility conversion of the gases and the kinds a study can name.
#include <cstdlib>
#include <string>

#include <pybind11/stl.h>

#include "calibration/study_tracer.hpp"
#include "input/atmosphere.hpp"
#include "models/solubility.hpp"
#include "models/tracer_kinds.hpp"
#include "python/bindings.hpp"
#include "text/errors.hpp"

namespace zorvek::python {

namespace {

Hemisphere hemisphereOf(const std::string& name) {
    if (const auto h = parseHemisphere(name)) return *h;
    throw py::value_error("hemisphere must be 'north' or 'south', not '" + name + "'");
}

Gas gasOf(const std::string& name) {
    for (const Gas g : {Gas::CFC11, Gas::CFC12, Gas::CFC113, Gas::SF6})
        if (name == gasName(g)) return g;
    throw py::value_error("gas must be 'CFC-11', 'CFC-12', 'CFC-113' or 'SF6', not '" + name + "'");
}

WaterUnit waterUnitOf(const std::string& unit) {
    if (unit == "pmol/kg") return WaterUnit::PicomolPerKg;
    if (unit == "fmol/kg") return WaterUnit::FemtomolPerKg;
    throw py::value_error("unit must be 'pmol/kg' or 'fmol/kg', not '" + unit + "'");
}

RechargeConditions rechargeOf(double temperature, double elevation, double salinity, double excessAir) {
    return {temperature, elevation, salinity, excessAir};
}

}  // namespace

void bindAtmosphere(py::module_& m) {
    m.def(
        "atmosphere",
        [](const std::string& tracer, const std::string& hemisphere) {
            const DataFolder data = locateDataFolder(std::getenv("ZORVEK_DATA"));
            const AtmosphereHistory h = atmosphere(data.path, tracer, hemisphereOf(hemisphere));
            return py::make_tuple(toArray(h.times), toArray(h.values));
        },
        py::arg("tracer"), py::arg("hemisphere") = "north",
        "atmosphere(tracer, hemisphere='north') -> (times, values)\n\n"
        "The built-in atmospheric history of a tracer ('CFC-11', 'CFC-12', 'CFC-113', 'SF6', 'carbon-14',\n"
        "'argon-39', 'krypton-81') in one hemisphere: times in decimal years and the values (pptv, pmC,\n"
        "% modern, R/Ra), numpy arrays. A constant activity (argon-39, krypton-81) has no times and one value.\n"
        "Sources: data/atmosphere/SOURCES.md; the data folder can be moved with ZORVEK_DATA.");
    m.def(
        "solubility",
        [](const std::string& gas, double temperature, double salinity) {
            return solubilityFunction(gasOf(gas), temperature + 273.15, salinity);
        },
        py::arg("gas"), py::arg("temperature"), py::arg("salinity") = 0.0,
        "solubility(gas, temperature, salinity=0) -> float\n\n"
        "The solubility function F (mol kg-1 atm-1) of the gas at temperature (deg C) and salinity (per mille):\n"
        "Warner & Weiss 1985 (CFC-11, CFC-12), Bu & Warner 1995 (CFC-113), Bullister et al. 2002 (SF6).");
    m.def(
        "water_from_air",
        [](const std::string& gas, double pptv, double temperature, double elevation, double salinity, double excessAir,
           const std::string& unit) {
            return waterFromAir(gasOf(gas), pptv, rechargeOf(temperature, elevation, salinity, excessAir),
                                waterUnitOf(unit));
        },
        py::arg("gas"), py::arg("pptv"), py::arg("temperature"), py::arg("elevation") = 0.0, py::arg("salinity") = 0.0,
        py::arg("excess_air") = 0.0, py::arg("unit") = "pmol/kg",
        "water_from_air(gas, pptv, temperature, elevation=0, salinity=0, excess_air=0, unit='pmol/kg') -> float\n\n"
        "The concentration in water in equilibrium with a dry-air mixing ratio (pptv) at the recharge\n"
        "temperature (deg C), elevation (m), salinity (per mille) and excess air (cm3 STP/kg).");
    m.def(
        "air_from_water",
        [](const std::string& gas, double concentration, double temperature, double elevation, double salinity,
           double excessAir, const std::string& unit) {
            return airFromWater(gasOf(gas), concentration, rechargeOf(temperature, elevation, salinity, excessAir),
                                waterUnitOf(unit));
        },
        py::arg("gas"), py::arg("concentration"), py::arg("temperature"), py::arg("elevation") = 0.0,
        py::arg("salinity") = 0.0, py::arg("excess_air") = 0.0, py::arg("unit") = "pmol/kg",
        "air_from_water(gas, concentration, temperature, elevation=0, salinity=0, excess_air=0, unit='pmol/kg')\n"
        "-> float\n\nThe dry-air mixing ratio (pptv) a concentration in water was in equilibrium with.");
    m.def(
        "tracer_kinds",
        [] {
            py::list kinds;
            for (const TracerSpec& k : tracerKinds()) {
                py::dict d;
                d["kind"] = std::string(k.name);
                d["half_life"] = k.halfLife ? py::object(py::float_(*k.halfLife)) : py::object(py::none());
                d["half_life_source"] = std::string(k.halfLifeSource);
                py::list units;
                for (const std::string_view u : calibration::tracerUnits(k)) units.append(std::string(u));
                d["units"] = units;
                d["gas"] = k.gasPhase;
                kinds.append(d);
            }
            return kinds;
        },
        "tracer_kinds() -> list of dict\n\n"
        "The kinds a study's [[tracer]] can name: kind, half_life (years, None when stable), its source,\n"
        "the units its observations may be in, and whether it is a gas (not delayed by an unsaturated zone).");
}

}  // namespace zorvek::python
