#include "models/helium4.hpp"

namespace zorvek {

double heliumAccumulationRate(const HeliumSolids& s) {
    const double production = 1.19e-13 * s.uranium + 2.88e-14 * s.thorium;  // cm3 STP per g of solids per year
    return s.release * s.density * (1 - s.porosity) / s.porosity * production + s.externalFlux;
}

}  // namespace zorvek
