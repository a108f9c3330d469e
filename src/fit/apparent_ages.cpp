#include "fit/apparent_ages.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "models/exact_response.hpp"

namespace zorvek::fit {

namespace {

bool isTritium(const calibration::TracerData& t) {
    return t.kind.empty() ? t.header.tracerCode == TracerKind::Tritium : t.kind == "tritium";
}
bool isHeliumThree(const calibration::TracerData& t) {
    return t.kind.empty() ? isHelium(t.header.tracerCode) : t.kind == "helium-3";
}

std::optional<std::size_t> firstOf(const calibration::FitRequest& r, bool (*is)(const calibration::TracerData&)) {
    for (std::size_t k = 0; k < r.tracers.size(); ++k)
        if (is(r.tracers[k])) return k;
    return std::nullopt;
}

std::string fixed(double v, int digits) {
    if (!std::isfinite(v)) return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

}  // namespace

ApparentAges apparentAges(const calibration::FitRequest& request) {
    ApparentAges ages;
    const auto h = firstOf(request, isTritium), he = firstOf(request, isHeliumThree);
    if (!h || !he) return ages;
    ages.tritiumTracer = *h;
    ages.heliumTracer = *he;
    const calibration::TracerData& tritium = request.tracers[*h];
    const calibration::TracerData& helium = request.tracers[*he];
    ages.halfLife = calibration::exactTracerOf(tritium).halfLife;
    const bool inTU = helium.exactTracer && helium.exactTracer->heliumInTU;
    const double toTU = inTU ? 1.0 : exact::Constants{}.heliumConversion;
    for (std::size_t i = 0; i < tritium.used.size(); ++i) {
        const calibration::Observation& o = tritium.observations[static_cast<std::size_t>(tritium.used[i])];
        for (std::size_t j = 0; j < helium.used.size(); ++j) {
            const calibration::Observation& p = helium.observations[static_cast<std::size_t>(helium.used[j])];
            if (std::fabs(p.time - o.time) > 1e-6) continue;
            AgeSample s;
            s.time = o.time;
            s.tritium = o.value;
            s.tritiumSigma = tritium.sigma[i];
            s.helium = p.value * toTU;
            s.heliumSigma = helium.sigma[j] * toTU;
            s.age = tritiumHeliumAge(s.tritium, s.tritiumSigma, s.helium, s.heliumSigma, ages.halfLife);
            ages.samples.push_back(s);
            break;
        }
    }
    return ages;
}

void writeApparentAges(const ApparentAges& ages, const std::filesystem::path& folder) {
    if (ages.samples.empty()) return;
    std::ostringstream s;
    s << "time_a,tritium_TU,tritium_sigma_TU,helium3_TU,helium3_sigma_TU,apparent_age_a,apparent_age_sigma_a,"
         "recharge_time_a,initial_tritium_TU,initial_tritium_sigma_TU,tritium_half_life_a,time_convention\n";
    for (const AgeSample& a : ages.samples)
        s << csvNumber(a.time) << ',' << csvNumber(a.tritium) << ',' << csvNumber(a.tritiumSigma) << ','
          << csvNumber(a.helium) << ',' << csvNumber(a.heliumSigma) << ',' << csvNumber(a.age.age) << ','
          << csvNumber(a.age.ageSigma) << ',' << csvNumber(a.time - a.age.age) << ',' << csvNumber(a.age.initialTritium)
          << ',' << csvNumber(a.age.initialTritiumSigma) << ',' << csvNumber(ages.halfLife) << ",none (no model)\n";
    writeFile(folder, "apparent-ages.csv", s.str());
}

std::string apparentAgesText(const ApparentAges& ages) {
    if (ages.samples.empty()) return {};
    std::ostringstream s;
    s << "\nTritium/helium-3 apparent ages (tracer " << ages.tritiumTracer + 1 << " and tracer "
      << ages.heliumTracer + 1 << ", samples of the same date; apparent-ages.csv):\n"
      << "  t = (T1/2 / ln 2) ln(1 + 3He/3H), T1/2 = " << csvNumber(ages.halfLife)
      << " a, 3He in TU; initial tritium 3H0 = 3H + 3He;\n"
      << "  errors propagated to first order from the fit's sigma of each value; no model, no time convention.\n"
      << "      date    3H [TU]       3He [TU]        age [a]     recharged   3H0 [TU]\n";
    for (const AgeSample& a : ages.samples)
        s << "  " << fixed(a.time, 2) << "  " << fixed(a.tritium, 2) << " +- " << fixed(a.tritiumSigma, 2) << "  "
          << fixed(a.helium, 2) << " +- " << fixed(a.heliumSigma, 2) << "  " << fixed(a.age.age, 2) << " +- "
          << fixed(a.age.ageSigma, 2) << "  " << fixed(a.time - a.age.age, 2) << "  " << fixed(a.age.initialTritium, 2)
          << " +- " << fixed(a.age.initialTritiumSigma, 2) << "\n";
    s << "\n";
    return s.str();
}

}  // namespace zorvek::fit
