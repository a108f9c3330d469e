#include "models/apparent_age.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace zorvek {

ApparentAge tritiumHeliumAge(double tritium, double tritiumSigma, double helium, double heliumSigma, double halfLife) {
    ApparentAge a;
    const double total = tritium + helium;
    a.initialTritium = total;
    a.initialTritiumSigma = std::hypot(tritiumSigma, heliumSigma);
    if (!(tritium > 0) || !(total > 0) || !(halfLife > 0)) {
        a.age = a.ageSigma = std::numeric_limits<double>::quiet_NaN();
        return a;
    }
    const double meanLife = halfLife / std::numbers::ln2;
    a.age = meanLife * std::log(total / tritium);
    a.ageSigma = meanLife * std::hypot(heliumSigma / total, helium * tritiumSigma / (tritium * total));
    return a;
}

}  // namespace zorvek
