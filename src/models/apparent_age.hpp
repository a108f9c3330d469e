// The tritium/helium-3 apparent age of one sample: the time since the water
// was cut off from the atmosphere, if it moved as a piston,
//
//   t = (T1/2 / ln 2) ln(1 + 3He / 3H),
//
// with 3He the tritiogenic helium-3 and 3H the tritium, both in TU (Tolstikhin
// & Kamensky 1969; Schlosser et al. 1988, Earth Planet. Sci. Lett. 89,
// 353-362), and the initial tritium 3H0 = 3H + 3He: the tritium of the
// recharge, decayed to the sampling date, t before it. Errors propagated to
// first order from independent errors of 3H and 3He:
//
//   sigma_t = (1 / lambda) sqrt((sigma_He / (3H + 3He))^2 + (3He sigma_H / (3H (3H + 3He)))^2),
//   sigma_H0 = sqrt(sigma_H^2 + sigma_He^2).
#pragma once

namespace zorvek {

struct ApparentAge {
    double age = 0;                  // t [time unit of the half-life]; NaN when undefined
    double ageSigma = 0;             // [time unit]
    double initialTritium = 0;       // 3H + 3He [TU]
    double initialTritiumSigma = 0;  // [TU]
};

// The age of a sample of tritium (TU) and tritiogenic helium-3 (TU), each with
// its standard error, for a tritium half-life. Undefined (NaN age and age
// error) when tritium is not positive or 1 + 3He/3H is not (helium-3 more
// negative than the tritium).
ApparentAge tritiumHeliumAge(double tritium, double tritiumSigma, double helium, double heliumSigma, double halfLife);

}  // namespace zorvek
