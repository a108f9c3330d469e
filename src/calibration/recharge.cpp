#include "calibration/recharge.hpp"

#include "input/block_limits.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {

namespace {

double valueAt(const study_toml::Context& c, const toml::table& table, const char* name, double fallback) {
    const toml::node* node = table.get(name);
    if (!node) return fallback;
    const std::string key = std::string("recharge.") + name;
    if (node->is_array())
        throw InputError(c.source, study_toml::at(*node, key),
                         "give one value: the recharge conditions are known, not fitted (a range is not accepted)");
    return study_toml::numberAt(c, *node, key);
}

}  // namespace

std::optional<RechargeConditions> loadRecharge(const study_toml::Context& c, const toml::table& root) {
    const toml::node* node = root.get("recharge");
    if (!node) return std::nullopt;
    const toml::table* table = node->as_table();
    if (!table) throw InputError(c.source, study_toml::at(*node, "recharge"), "a table [recharge]");
    study_toml::checkKeys(c, *table, {"temperature", "elevation", "salinity", "excess_air"}, "recharge.", "[recharge]");
    if (!table->get("temperature"))
        throw InputError(c.source, study_toml::at(*node, "recharge.temperature"),
                         "missing: the recharge temperature (deg C) fixes the solubility of the gases");
    RechargeConditions r;
    r.temperatureC = valueAt(c, *table, "temperature", r.temperatureC);
    r.elevationM = valueAt(c, *table, "elevation", 0.0);
    r.salinity = valueAt(c, *table, "salinity", 0.0);
    r.excessAir = valueAt(c, *table, "excess_air", 0.0);
    // Out of the fits' ranges: refused here, with the study's key.
    try {
        (void)equilibriumFactor(Gas::CFC12, r);
    } catch (const InputError& e) {
        throw InputError(c.source, study_toml::at(*node, "recharge") + ", " + e.item(), e.cause());
    }
    return r;
}

std::string rechargeText(const RechargeConditions& r) {
    return numberText(r.temperatureC) + " deg C, " + numberText(r.elevationM) + " m, salinity " +
           numberText(r.salinity) + " per mille, excess air " + numberText(r.excessAir) + " cm3 STP/kg";
}

std::optional<Gas> gasOfKind(std::string_view kind) {
    for (const Gas g : {Gas::CFC11, Gas::CFC12, Gas::CFC113, Gas::SF6})
        if (kind == gasName(g)) return g;
    return std::nullopt;
}

void convertToAir(TracerData& tracer, Gas gas, WaterUnit unit, const RechargeConditions& recharge) {
    const double factor = airFromWater(gas, 1.0, recharge, unit);  // pptv per unit in water
    for (Observation& o : tracer.observations) {
        o.value *= factor;
        o.error *= factor;
    }
    if (tracer.error.kind == ErrorKind::Absolute) tracer.error.value *= factor;
    tracer.cMean *= factor;
    tracer.input.outflowMean *= factor;
    const char* from = unit == WaterUnit::PicomolPerKg ? "pmol/kg" : "fmol/kg";
    tracer.unit = "pptv";
    tracer.conversion = std::string("observations in ") + from + " converted to the mixing ratio in air: 1 " + from +
                        " = " + numberText(factor) + " pptv of " + gasName(gas) + " at " + rechargeText(recharge);
}

}  // namespace zorvek::calibration
