// Radiogenic helium-4 accumulating in groundwater: the in-situ production
// of the aquifer solids from the alpha decay of the uranium and thorium
// series, released into the pore water,
//
//   J = Lambda rho_r (1 - n) / n (1.19e-13 [U] + 2.88e-14 [Th])   [cm3 STP g-1 a-1]
//
// with [U] and [Th] in ppm of the solids, rho_r their density (g cm-3), n the
// porosity and Lambda the fraction released to the water (1: all of it);
// 1.19e-13 and 2.88e-14 cm3 STP per ug of U or Th per year are the helium
// production rates of the equilibrium decay series (Andrews & Lee 1979,
// J. Hydrol. 41, 233-252; Torgersen 1980, J. Geochem. Explor. 13, 57-75),
// the form the USGS workbook TracerLPM (Jurgens, Bohlke & Eberts 2012, TM
// 4-F3) takes for its helium-4 accumulation. An external flux from below
// adds a rate of its own. Water of age tau holds C0 + J tau, C0 the helium
// it had at recharge (solubility and excess air), so the outflow of a
// transit-time distribution holds C0 + J E[tau]: the mean age, its whole
// distribution (helium-4 has no input record to be older than).
#pragma once

namespace zorvek {

struct HeliumSolids {
    double uranium = 0;       // ppm of the aquifer solids
    double thorium = 0;       // ppm
    double porosity = 0.3;    // (0, 1)
    double density = 2.65;    // of the solids, g cm-3
    double release = 1;       // Lambda, the fraction released to the water, [0, 1]
    double externalFlux = 0;  // accumulation from outside the aquifer, cm3 STP g-1 a-1
};

// J in cm3 STP per g of water per year (the external flux included).
double heliumAccumulationRate(const HeliumSolids& solids);

}  // namespace zorvek
