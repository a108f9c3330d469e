#include "plots/colours.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvek::plots {

namespace {

Colour fromHex(unsigned rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

// Viridis sampled at 17 even steps.
constexpr std::array<Colour, 17> viridis{{
    {0.2670, 0.0049, 0.3294},
    {0.2823, 0.0950, 0.4173},
    {0.2788, 0.1755, 0.4834},
    {0.2590, 0.2515, 0.5247},
    {0.2297, 0.3224, 0.5457},
    {0.1994, 0.3876, 0.5546},
    {0.1727, 0.4488, 0.5579},
    {0.1490, 0.5081, 0.5573},
    {0.1276, 0.5669, 0.5506},
    {0.1206, 0.6258, 0.5335},
    {0.1579, 0.6838, 0.5017},
    {0.2461, 0.7389, 0.4520},
    {0.3692, 0.7889, 0.3829},
    {0.5160, 0.8312, 0.2943},
    {0.6785, 0.8637, 0.1895},
    {0.8456, 0.8873, 0.0997},
    {0.9932, 0.9062, 0.1439},
}};

}  // namespace

Colour paletteColour(int i) {
    // Okabe–Ito, the yellow last since it is faint on white.
    static const std::array<unsigned, 8> palette{0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                 0xE69F00, 0x56B4E9, 0x000000, 0xF0E442};
    const int n = static_cast<int>(palette.size());
    return fromHex(palette[static_cast<std::size_t>(((i % n) + n) % n)]);
}

Colour colourScale(double t) {
    if (!(t > 0)) t = 0;  // also NaN
    t = std::min(t, 1.0);
    const double position = t * (viridis.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(position), viridis.size() - 2);
    const double f = position - static_cast<double>(i);
    const Colour& a = viridis[i];
    const Colour& b = viridis[i + 1];
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

int colourScaleStops() { return static_cast<int>(viridis.size()); }

Colour colourScaleStop(int i) { return viridis[static_cast<std::size_t>(std::clamp(i, 0, colourScaleStops() - 1))]; }

}  // namespace zorvek::plots
