// The accumulated time grid in pieces (see the header).
#include "models/output_axis.hpp"

#include <algorithm>
#include <cmath>

namespace zorvek {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void AccumulatedAxis::form(double first, double step, int n) {
    pieces_.clear();
    values_.clear();
    constexpr std::size_t mostPieces = 64;
    double x = first;
    int j = 1;
    bool inPieces = std::isfinite(first) && std::isfinite(step) && step > 0 && n >= 1;
    while (inPieces && j <= n) {
        if (pieces_.size() >= mostPieces) {
            inPieces = false;
            break;
        }
        // x in [2^(e - 1), 2^e), its unit in the last place u.
        int e = 0;
        std::frexp(x, &e);
        const double u = std::ldexp(1.0, e - 53);
        const double steps = step / u;
        if (!(x >= 0x1p-960 && x < 0x1p960) || !(steps < 0x1p60)) {
            // Far from the usual range: this one value alone, the next as the loop forms it.
            pieces_.push_back({j, x, 0.0});
            if (j == n) break;
            x = x + step;
            ++j;
            continue;
        }
        if (steps - std::floor(steps) == 0.5) {
            inPieces = false;  // x + step may round up or down: the loop decides
            break;
        }
        const double top = std::ldexp(1.0, e);
        const double r = std::nearbyint(steps) * u;
        // The steps s after x(j) whose sums stay below top - u/2 (so round
        // within the binade): x + s r <= top - 2u, which is exact.
        int s = n - j;
        if (r > 0) {
            const double room = (top - 2 * u - x) / r;
            if (room < s) s = std::max(0, static_cast<int>(room) + 1);
            while (s > 0 && !(x + s * r <= top - 2 * u)) --s;
        }
        pieces_.push_back({j, x, r});
        j += s;
        x = x + s * r;
        if (j >= n) break;
        x = x + step;  // the step next to the boundary, as the loop takes it
        ++j;
    }
    if (!inPieces) {
        pieces_.clear();
        values_.assign(static_cast<std::size_t>(std::max(n, 1)) + 1, 0.0);
        if (n >= 1) values_[1] = first;
        for (int k = 2; k <= n; ++k) values_[at(k)] = values_[at(k - 1)] + step;
    }
}

void AccumulatedAxis::assign(const std::vector<double>& values, int n) {
    pieces_.clear();
    values_.assign(values.begin(), values.begin() + std::max(n, 1) + 1);
}

}  // namespace zorvek
