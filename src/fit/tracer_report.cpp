#include "fit/tracer_report.hpp"

#include <sstream>

namespace zorvek::fit {

std::string tracerTitle(const calibration::TracerData& tracer) {
    return tracer.kind.empty() ? tracerName(tracer.header.tracerCode) : tracer.kind;
}

std::string tracerAxisLabel(const calibration::TracerData& tracer) {
    return tracer.kind.empty() ? concentrationLabel(tracer.header) : tracer.kind + " [" + tracer.unit + "]";
}

std::string tracerKindsText(const FitReport& report) {
    std::ostringstream s;
    const auto& tracers = report.request.tracers;
    for (std::size_t k = 0; k < tracers.size(); ++k) {
        const calibration::TracerData& t = tracers[k];
        if (t.kind.empty()) continue;
        const calibration::ExactTracer e = calibration::exactTracerOf(t);
        s << "Kind " << k + 1 << ":       " << t.kind << " [" << t.unit << "], ";
        if (e.kind == exact::TracerKind::Decaying)
            s << "half-life " << csvNumber(e.halfLife) << " a";
        else if (e.kind == exact::TracerKind::Helium)
            s << "tritiogenic (the tritium record decayed on the way, half-life " << csvNumber(e.halfLife) << " a)";
        else
            s << "stable";
        s << (e.phase == exact::Phase::Gas ? ", a gas (not delayed by an unsaturated zone)" : ", moves with the water");
        s << "\n              input: " << t.name << "\n";
        if (!t.conversion.empty()) s << "              " << t.conversion << "\n";
    }
    return s.str();
}

}  // namespace zorvek::fit
