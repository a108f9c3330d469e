// Dissolved atmospheric gases: the published solubilities of CFC-11, CFC-12,
// CFC-113 and SF6, the water vapour pressure, the barometric pressure at the
// recharge elevation, and the conversion between a concentration in water
// and the atmospheric mixing ratio it was in equilibrium with, excess air
// included.
//
// Each solubility is the fit of its paper (T in kelvin, S the salinity in
// per mille, T' = T/100):
//   ln F = a1 + a2/T' + a3 ln T' + a4 T'^2 + S (b1 + b2 T' + b3 T'^2),
// F in mol kg-1 atm-1: the solubility function, the concentration per unit
// dry-air mole fraction in water in equilibrium with air saturated with
// water vapour at 1 atm total pressure (the gas's non-ideality folded in).
// Warner & Weiss (1985, Deep-Sea Res. 32, 1485-1497) for CFC-11 and CFC-12;
// Bu & Warner (1995, Deep-Sea Res. I 42, 1151-1161) for CFC-113; Bullister,
// Wisegarver & Menzia (2002, Deep-Sea Res. I 49, 175-187) for SF6; the
// gravimetric coefficients of the papers' tables.
//
// At another total pressure P the dry-air partial pressure is x (P - pw)
// instead of x (1 - pw), and F scales with it: water in equilibrium with dry
// air of mole fraction x holds x F (P - pw) / (1 - pw), which is the
// groundwater-dating convention C = K x (P - pw) of the USGS CFC laboratory
// (Busenberg & Plummer 1992, Water Resour. Res. 28, 2257-2283) with K the
// Henry's law constant F / (1 - pw). Excess air A (cm3 STP per kg of water,
// dissolved whole: unfractionated) adds x A / 22414 cm3 mol-1:
//   C = x (F (P - pw) / (1 - pw) + A / 22414).
#pragma once

namespace zorvek {

enum class Gas { CFC11, CFC12, CFC113, SF6 };

// "CFC-11", "CFC-12", "CFC-113", "SF6".
const char* gasName(Gas gas);

// The solubility function F in mol kg-1 atm-1 at temperature (K) and salinity (per mille).
double solubilityFunction(Gas gas, double temperatureK, double salinity);

// The vapour pressure of water (atm) over water of that temperature (K) and
// salinity: Weiss & Price (1980, Mar. Chem. 8, 347-359),
//   ln pw = 24.4543 - 67.4509 (100/T) - 4.8489 ln(T/100) - 0.000544 S.
double waterVapourPressure(double temperatureK, double salinity);

// The barometric pressure (atm) at an elevation above sea level (m): the
// troposphere of the US Standard Atmosphere 1976 (ISO 2533),
//   P = (1 - L h / T0)^(g0 M / (R L)),
// L = 0.0065 K m-1, T0 = 288.15 K, g0 = 9.80665 m s-2, M = 0.0289644 kg mol-1,
// R = 8.3144598 J mol-1 K-1 (exponent 5.25588), 1 atm at sea level.
double pressureAtElevation(double elevationM);

// The volume of one mole of gas at STP (273.15 K, 1 atm), cm3: the ideal gas.
inline constexpr double molarVolumeSTP = 22414.0;

// Where the water was recharged.
struct RechargeConditions {
    double temperatureC = 10.0;  // recharge temperature, deg C
    double elevationM = 0.0;     // elevation of the recharge area, m above sea level
    double salinity = 0.0;       // per mille
    double excessAir = 0.0;      // cm3 STP per kg of water, unfractionated
};

// The amount units of a concentration in water.
enum class WaterUnit { PicomolPerKg, FemtomolPerKg };

// mol kg-1 of the gas per unit dry-air mole fraction, F (P - pw) / (1 - pw) + A / 22414.
// Conditions outside the range of the solubility fits (0 to 40 deg C, 0 to
// 40 per mille) or of the barometric formula are an InputError.
double equilibriumFactor(Gas gas, const RechargeConditions& recharge);
// The concentration in water (unit) in equilibrium with a mixing ratio (pptv).
double waterFromAir(Gas gas, double pptv, const RechargeConditions& recharge, WaterUnit unit);
// The mixing ratio (pptv) a concentration in water (unit) was in equilibrium with.
double airFromWater(Gas gas, double concentration, const RechargeConditions& recharge, WaterUnit unit);

}  // namespace zorvek
