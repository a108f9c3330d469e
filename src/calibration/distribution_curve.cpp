#include "calibration/distribution_curve.hpp"

#include <algorithm>
#include <cmath>

#include "models/distribution_slot.hpp"

namespace zorvek::calibration {

DistributionCurve distributionCurve(const ModelPoint& point, int points) {
    const exact::Shape shape = exactShape(point);
    std::vector<exact::Component> parts{exact::firstComponent(shape)};
    std::vector<double> weights{1.0};
    if (shape.second) {
        parts.push_back(*shape.second);
        weights = {shape.fraction, 1 - shape.fraction};
    }
    exact::Channels channels;
    channels.used[0] = channels.used[1] = true;
    std::vector<exact::DistributionSlot> slots(parts.size());
    std::vector<const exact::TransitDistribution*> units;
    double low = HUGE_VAL, high = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const exact::TransitDistribution& u =
            exact::distributionEntry(parts[k]).configure(slots[k], parts[k], channels);
        units.push_back(&u);
        low = std::min(low, u.mean() / 100);
        high = std::max(high, std::isfinite(u.supportUpper()) ? u.supportUpper() * 1.05 : 30 * u.mean());
        if (u.supportLower() > 0) low = std::min(low, u.supportLower() / 2);
    }
    DistributionCurve c;
    c.components.assign(parts.size() > 1 ? parts.size() : 0, {});
    const double a = std::log(low), b = std::log(high);
    for (int i = 0; i < points; ++i) {
        const double x0 = std::exp(a + (b - a) * i / points), x1 = std::exp(a + (b - a) * (i + 1) / points);
        c.age.push_back(std::sqrt(x0 * x1));
        double total = 0;
        for (std::size_t k = 0; k < units.size(); ++k) {
            const double g = weights[k] * (units[k]->cdf(1, x1) - units[k]->cdf(1, x0)) / (x1 - x0);
            total += g;
            if (!c.components.empty()) c.components[k].push_back(g);
        }
        c.density.push_back(total);
    }
    return c;
}

}  // namespace zorvek::calibration
