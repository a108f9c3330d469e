// The solubilities of CFC-11, CFC-12, CFC-113 and SF6, the water vapour
// pressure, the barometric pressure at an elevation, and the conversion
// between water and air with excess air, against published values.
#include <gtest/gtest.h>

#include <cmath>

#include "models/solubility.hpp"
#include "text/errors.hpp"

namespace zorvek {
namespace {

constexpr double atm = 101325.0;  // Pa

// The Henry's law constant F / (1 - pw) of the code, mol kg-1 atm-1.
double henry(Gas gas, double temperatureK, double salinity) {
    return solubilityFunction(gas, temperatureK, salinity) / (1.0 - waterVapourPressure(temperatureK, salinity));
}

// ---------------------------------------------------------------- Sander (2023)

// R. Sander, Compilation of Henry's law constants (version 5.0.0) for water as
// solvent, Atmos. Chem. Phys. 23, 10901-12440 (2023), www.henrys-law.org: the
// entries derived from these papers, Hscp at 298.15 K in mol m-3 Pa-1 and
// d ln Hscp / d(1/T) in K, each given to two figures.
struct SanderEntry {
    Gas gas;
    const char* reference;
    double hscp;      // mol m-3 Pa-1, two figures
    double hscpUnit;  // the unit of its last figure
    double slope;     // K, two figures
};

TEST(SolubilityTest, HenryConstantAt25CIsTheCompilationsValueOfEachPaper) {
    const SanderEntry entries[] = {
        {Gas::CFC11, "Warner and Weiss (1985)", 1.0e-4, 0.1e-4, 3600},
        {Gas::CFC12, "Warner and Weiss (1985)", 2.9e-5, 0.1e-5, 3200},
        {Gas::SF6, "Bullister et al. (2002)", 2.3e-6, 0.1e-6, 2700},
    };
    // Water at 25 deg C: density 997.047 kg m-3 and thermal expansion
    // 2.572e-4 K-1 (Kell 1975, J. Chem. Eng. Data 20, 97-105): per m3 of
    // water instead of per kg adds T^2 alpha to the slope.
    constexpr double density = 997.047;
    constexpr double expansion = 2.572e-4;
    const double t = 298.15;
    for (const auto& e : entries) {
        SCOPED_TRACE(std::string(gasName(e.gas)) + ", " + e.reference);
        const double hscp = henry(e.gas, t, 0.0) * density / atm;
        EXPECT_GE(hscp, e.hscp - e.hscpUnit / 2);
        EXPECT_LT(hscp, e.hscp + e.hscpUnit / 2);
        // d ln H / d(1/T) by a central difference over +-0.05 K.
        const double h = 0.05;
        const double slope =
            (std::log(henry(e.gas, t + h, 0.0)) - std::log(henry(e.gas, t - h, 0.0))) / (1 / (t + h) - 1 / (t - h)) +
            t * t * expansion;
        EXPECT_GE(slope, e.slope - 50);
        EXPECT_LT(slope, e.slope + 50);
    }
}

// ------------------------------------------- the papers' Henry's law constants

// Each paper fits the Henry's law constant K0 (mol kg-1 atm-1) apart from F:
//   ln K0 = a1 + a2/T' + a3 ln T' + S (b1 + b2 T' + b3 T'^2).
// F / (1 - pw) must be that K0 within the gas's non-ideality (< 0.1 %).
struct HenryFit {
    Gas gas;
    const char* reference;
    double a1, a2, a3, b1, b2, b3;
};

double paperHenry(const HenryFit& f, double temperatureK, double salinity) {
    const double t = temperatureK / 100;
    return std::exp(f.a1 + f.a2 / t + f.a3 * std::log(t) + salinity * (f.b1 + f.b2 * t + f.b3 * t * t));
}

TEST(SolubilityTest, SolubilityFunctionAgreesWithEachPapersHenryConstant) {
    const HenryFit fits[] = {
        {Gas::CFC11, "Warner & Weiss 1985, K0", -136.2685, 206.1150, 57.2805, -0.148598, 0.095114, -0.0163396},
        {Gas::CFC12, "Warner & Weiss 1985, K0", -124.4395, 185.4299, 51.6383, -0.149779, 0.094668, -0.0160043},
        // Bu & Warner's K0 has two salinity terms. It decides the sign of
        // b3 of their F, which programs quote either way: with -0.0002708
        // F would be 15 % too low at S = 35.
        {Gas::CFC113, "Bu & Warner 1995, K0", -136.129, 206.475, 55.8957, -0.02754, 0.006033, 0.0},
    };
    for (const auto& f : fits) {
        for (double celsius : {0.0, 10.0, 25.0, 40.0}) {
            for (double salinity : {0.0, 35.0}) {
                SCOPED_TRACE(std::string(f.reference) + " at " + std::to_string(celsius) + " deg C, S " +
                             std::to_string(salinity));
                const double t = celsius + 273.15;
                EXPECT_NEAR(henry(f.gas, t, salinity) / paperHenry(f, t, salinity), 1.0, 1e-3);
            }
        }
    }
}

// ------------------------------------------------------ water vapour pressure

TEST(SolubilityTest, WaterVapourPressureOfFreshWaterIsTheSteamTables) {
    // Saturation pressure of pure water, IAPWS-95 (Wagner & Pruss 2002,
    // J. Phys. Chem. Ref. Data 31, 387-535), Pa. The Weiss & Price fit to
    // sea-water data meets them within 0.3 %.
    const struct {
        double celsius, pascal;
    } cases[] = {{0.01, 611.657}, {10.0, 1228.2}, {25.0, 3169.9}, {40.0, 7384.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.celsius);
        EXPECT_NEAR(waterVapourPressure(c.celsius + 273.15, 0.0) * atm / c.pascal, 1.0, 3e-3);
    }
    // Salt lowers it by the water activity: 0.981 for sea water of S = 35
    // (Millero & Leung 1976, Am. J. Sci. 276, 1035-1077).
    const double ratio = waterVapourPressure(298.15, 35.0) / waterVapourPressure(298.15, 0.0);
    EXPECT_NEAR(ratio, 0.981, 0.0015);
}

// ------------------------------------------------------- barometric pressure

TEST(SolubilityTest, PressureAtElevationIsTheUSStandardAtmosphere) {
    // U.S. Standard Atmosphere, 1976 (NOAA/NASA/USAF), Table I, Pa at
    // geopotential altitude.
    const struct {
        double metres, pascal;
    } cases[] = {{0, 101325.0}, {1000, 89874.6}, {2000, 79495.2}, {3000, 70108.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        EXPECT_NEAR(pressureAtElevation(c.metres) * atm, c.pascal, 1.0);
    }
}

// ------------------------------------------------------------- the conversion

TEST(SolubilityTest, WaterFromAirAtSeaLevelIsHenrysLawOnTheDryAirPressure) {
    // CFC-12 at 10 deg C in fresh water at sea level, 500 pptv, no excess
    // air: C = x K0 (1 atm - pw), K0 from Warner & Weiss's own K0 fit and pw
    // from the steam tables (1228.2 Pa).
    const HenryFit k0{Gas::CFC12, "", -124.4395, 185.4299, 51.6383, -0.149779, 0.094668, -0.0160043};
    const double expected = 500.0 * paperHenry(k0, 283.15, 0.0) * (1.0 - 1228.2 / atm);  // pmol/kg
    const RechargeConditions r{10.0, 0.0, 0.0, 0.0};
    EXPECT_NEAR(waterFromAir(Gas::CFC12, 500.0, r, WaterUnit::PicomolPerKg) / expected, 1.0, 2e-3);
}

TEST(SolubilityTest, ElevationScalesTheEquilibriumPartByTheDryAirPressure) {
    // At 2000 m (79 495.2 Pa, the standard atmosphere) the equilibrium part
    // falls by (P - pw) / (1 atm - pw); pw at 10 deg C is 1228.2 Pa.
    for (Gas gas : {Gas::CFC11, Gas::CFC12, Gas::CFC113, Gas::SF6}) {
        SCOPED_TRACE(gasName(gas));
        const RechargeConditions low{10.0, 0.0, 0.0, 0.0};
        const RechargeConditions high{10.0, 2000.0, 0.0, 0.0};
        const double ratio = equilibriumFactor(gas, high) / equilibriumFactor(gas, low);
        EXPECT_NEAR(ratio, (79495.2 - 1228.2) / (atm - 1228.2), 1e-4);
    }
}

TEST(SolubilityTest, ExcessAirAddsTheGasOfTheDissolvedAirWhole) {
    // 2 cm3 STP/kg of air holding 500 pptv CFC-12 carries
    // 2 / 22414 mol x 500e-12 = 0.044615 pmol/kg more than no excess air.
    const RechargeConditions none{10.0, 300.0, 0.0, 0.0};
    const RechargeConditions some{10.0, 300.0, 0.0, 2.0};
    const double added = waterFromAir(Gas::CFC12, 500.0, some, WaterUnit::PicomolPerKg) -
                         waterFromAir(Gas::CFC12, 500.0, none, WaterUnit::PicomolPerKg);
    EXPECT_NEAR(added, 0.044615, 1e-6);
}

TEST(SolubilityTest, AirFromWaterUndoesWaterFromAirInEitherUnit) {
    const RechargeConditions r{8.5, 450.0, 0.3, 2.5};
    for (Gas gas : {Gas::CFC11, Gas::CFC12, Gas::CFC113, Gas::SF6}) {
        SCOPED_TRACE(gasName(gas));
        const double pmol = waterFromAir(gas, 123.4, r, WaterUnit::PicomolPerKg);
        const double fmol = waterFromAir(gas, 123.4, r, WaterUnit::FemtomolPerKg);
        EXPECT_NEAR(fmol / pmol, 1000.0, 1e-9);
        EXPECT_NEAR(airFromWater(gas, pmol, r, WaterUnit::PicomolPerKg), 123.4, 1e-9);
        EXPECT_NEAR(airFromWater(gas, fmol, r, WaterUnit::FemtomolPerKg), 123.4, 1e-9);
    }
}

TEST(SolubilityTest, ConditionsOutsideTheFitsAreRefused) {
    const struct {
        RechargeConditions r;
        const char* item;
    } cases[] = {
        {{45.0, 0.0, 0.0, 0.0}, "recharge temperature 45 deg C"},
        {{-1.0, 0.0, 0.0, 0.0}, "recharge temperature -1 deg C"},
        {{10.0, 7000.0, 0.0, 0.0}, "elevation 7000 m"},
        {{10.0, 0.0, 41.0, 0.0}, "salinity 41"},
        {{10.0, 0.0, 0.0, -0.5}, "excess air -0.5 cm3 STP/kg"},
        {{std::nan(""), 0.0, 0.0, 0.0}, "recharge temperature nan deg C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        try {
            equilibriumFactor(Gas::SF6, c.r);
            ADD_FAILURE() << "not refused";
        } catch (const InputError& e) {
            EXPECT_EQ(e.item(), c.item);
            EXPECT_EQ(e.source(), "the recharge conditions");
        }
    }
}

}  // namespace
}  // namespace zorvek
