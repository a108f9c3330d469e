#include "models/solubility.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "text/errors.hpp"

namespace zorvek {

namespace {

// ln X = a1 + a2/T' + a3 ln T' + a4 T'^2 + S (b1 + b2 T' + b3 T'^2), T' = T/100.
struct Fit {
    double a1, a2, a3, a4, b1, b2, b3;
};

double evaluate(const Fit& f, double temperatureK, double salinity) {
    const double t = temperatureK / 100.0;
    return std::exp(f.a1 + f.a2 / t + f.a3 * std::log(t) + f.a4 * t * t + salinity * (f.b1 + f.b2 * t + f.b3 * t * t));
}

// Solubility functions F, mol kg-1 atm-1 (gravimetric). Warner & Weiss
// (1985) CFC-11 and CFC-12; Bu & Warner (1995) CFC-113; Bullister et al.
// (2002) SF6 (no a4 term).
constexpr Fit functionCFC11{-232.0411, 322.5546, 120.4956, -1.39165, -0.146531, 0.093621, -0.0160693};
constexpr Fit functionCFC12{-220.2120, 301.8695, 114.8533, -1.39165, -0.147718, 0.093175, -0.0157340};
// CFC-113's b3 is +0.0002708: quoted with either sign by other programs, the
// plus sign is the one that agrees with Bu & Warner's own Henry's law fit.
constexpr Fit functionCFC113{-231.902, 322.915, 119.111, -1.3917, -0.02547, 0.004540, 0.0002708};
constexpr Fit functionSF6{-82.1639, 120.152, 30.6372, 0.0, 0.0293201, -0.0351974, 0.00740056};

const Fit& functionFit(Gas gas) {
    switch (gas) {
        case Gas::CFC11:
            return functionCFC11;
        case Gas::CFC12:
            return functionCFC12;
        case Gas::CFC113:
            return functionCFC113;
        case Gas::SF6:
            break;
    }
    return functionSF6;
}

// Moles per amount unit of a concentration in water.
double unitsPerMol(WaterUnit unit) { return unit == WaterUnit::PicomolPerKg ? 1e12 : 1e15; }

constexpr const char* rechargeSource = "the recharge conditions";

// The shortest text that reads back to the same value.
std::string numberText(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

const char* gasName(Gas gas) {
    switch (gas) {
        case Gas::CFC11:
            return "CFC-11";
        case Gas::CFC12:
            return "CFC-12";
        case Gas::CFC113:
            return "CFC-113";
        case Gas::SF6:
            break;
    }
    return "SF6";
}

double solubilityFunction(Gas gas, double temperatureK, double salinity) {
    return evaluate(functionFit(gas), temperatureK, salinity);
}

double waterVapourPressure(double temperatureK, double salinity) {
    const double t = temperatureK / 100.0;
    return std::exp(24.4543 - 67.4509 / t - 4.8489 * std::log(t) - 0.000544 * salinity);
}

double pressureAtElevation(double elevationM) {
    constexpr double lapse = 0.0065;         // K m-1
    constexpr double seaLevelT = 288.15;     // K
    constexpr double gravity = 9.80665;      // m s-2
    constexpr double molarMass = 0.0289644;  // kg mol-1, dry air
    constexpr double gasConstant = 8.3144598;
    const double exponent = gravity * molarMass / (gasConstant * lapse);
    return std::pow(1.0 - lapse * elevationM / seaLevelT, exponent);
}

double equilibriumFactor(Gas gas, const RechargeConditions& recharge) {
    const double temperatureK = recharge.temperatureC + 273.15;
    if (!(recharge.temperatureC >= 0.0 && recharge.temperatureC <= 40.0))
        throw InputError(rechargeSource, "recharge temperature " + numberText(recharge.temperatureC) + " deg C",
                         "outside 0 to 40 deg C, the range the solubility fits were measured in");
    if (!(recharge.elevationM >= -500.0 && recharge.elevationM <= 6000.0))
        throw InputError(rechargeSource, "elevation " + numberText(recharge.elevationM) + " m",
                         "outside -500 to 6000 m");
    if (!(recharge.salinity >= 0.0 && recharge.salinity <= 40.0))
        throw InputError(rechargeSource, "salinity " + numberText(recharge.salinity),
                         "outside 0 to 40 per mille, the range of the solubility fits");
    if (!(recharge.excessAir >= 0.0 && recharge.excessAir <= 1000.0))
        throw InputError(rechargeSource, "excess air " + numberText(recharge.excessAir) + " cm3 STP/kg",
                         "outside 0 to 1000 cm3 STP/kg");
    const double vapour = waterVapourPressure(temperatureK, recharge.salinity);
    const double dryPressure = pressureAtElevation(recharge.elevationM) - vapour;
    return solubilityFunction(gas, temperatureK, recharge.salinity) * dryPressure / (1.0 - vapour) +
           recharge.excessAir / molarVolumeSTP;
}

double waterFromAir(Gas gas, double pptv, const RechargeConditions& recharge, WaterUnit unit) {
    return pptv * 1e-12 * equilibriumFactor(gas, recharge) * unitsPerMol(unit);
}

double airFromWater(Gas gas, double concentration, const RechargeConditions& recharge, WaterUnit unit) {
    return concentration / unitsPerMol(unit) / equilibriumFactor(gas, recharge) * 1e12;
}

}  // namespace zorvek
