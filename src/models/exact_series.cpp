// Whole series of the exact time convention (see exact_series.hpp).
#include "models/exact_series.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace zorvek::exact {

SeriesEvaluator::SeriesEvaluator(const StepInput& input)
    : record_(input.values), start_(input.start), step_(input.step) {}

void SeriesEvaluator::evaluate(Response& response, std::span<const double> times, std::span<Value> out) {
    if (!response.ready_) throw std::logic_error("exact::SeriesEvaluator::evaluate before setModel");
    if (times.size() != out.size()) throw std::invalid_argument("times and values differ in length");
    const StepInput& in = response.input_;
    if (in.values.size() != record_.length() || in.start != start_ || in.step != step_)
        throw std::invalid_argument("the response is not on the evaluator's record");
    bool anyWindows = false;
    for (int i = 0; i < response.partCount_; ++i)
        anyWindows = anyWindows || response.parts_[i].scheme == Scheme::Windows;
    if (!anyWindows || times.size() < seriesFrom) {
        response.evaluate(times, out);  // O(1) a time, or few times
        return;
    }
    positions_.resize(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) positions_[i] = response.delayedPosition(times[i]);
    order_.resize(times.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return positions_[a].offset < positions_[b].offset; });

    // Groups of one place within a step: offsets within 1e-10 of a step of
    // the group's first, which its weights take (a change of some 1e-10 of a
    // step's change of the outflow).
    const double tolerance = 1e-10 * step_;
    rest_.clear();
    std::size_t g = 0;
    while (g < order_.size()) {
        const double f = positions_[order_[g]].offset;
        std::size_t e = g;
        int last = -1;
        while (e < order_.size() && positions_[order_[e]].offset - f <= tolerance) {
            last = std::max(last, positions_[order_[e]].youngest - 1);
            ++e;
        }
        if (e - g < seriesFrom || last < 0) {
            rest_.insert(rest_.end(), order_.begin() + static_cast<std::ptrdiff_t>(g),
                         order_.begin() + static_cast<std::ptrdiff_t>(e));
            g = e;
            continue;
        }
        // Each windows part's sums for youngest steps 1 ... last + 1: the
        // weights w_j, j = from ... to, convolved with the record.
        const std::size_t outputs = static_cast<std::size_t>(last) + 1;
        for (int i = 0; i < response.partCount_; ++i) {
            Response::Part& part = response.parts_[i];
            if (part.scheme != Scheme::Windows) continue;
            for (int c = 0; c < 2; ++c) {
                if (!response.channels_.used[c]) continue;
                response.windows(part, c, f, last);
                std::vector<double>& s = sums_[i][c];
                s.assign(outputs, 0.0);
                const int from = part.windowFrom[c], to = part.windowTo[c];
                if (to < from || static_cast<std::size_t>(from) >= outputs) continue;
                const std::span<const double> kernel(part.windows[c].data() + from, static_cast<std::size_t>(to - from + 1));
                record_.convolve(kernel, std::span<double>(s.data() + from, outputs - static_cast<std::size_t>(from)));
            }
        }
        double given[2][2] = {{0, 0}, {0, 0}};
        for (std::size_t k = g; k < e; ++k) {
            const std::size_t at = order_[k];
            const Response::Position& p = positions_[at];
            if (p.youngest >= 1)
                for (int i = 0; i < response.partCount_; ++i)
                    for (int c = 0; c < 2; ++c)
                        if (response.channels_.used[c] && response.parts_[i].scheme == Scheme::Windows)
                            given[i][c] = sums_[i][c][static_cast<std::size_t>(p.youngest - 1)];
            double decayed = 0, undecayed = 0;
            response.sums(p, decayed, undecayed, given);
            out[at] = response.finish(p, decayed, undecayed);
        }
        g = e;
    }
    if (rest_.empty()) return;
    restTimes_.resize(rest_.size());
    restValues_.resize(rest_.size());
    for (std::size_t k = 0; k < rest_.size(); ++k) restTimes_[k] = times[rest_[k]];
    response.evaluate(restTimes_, restValues_);
    for (std::size_t k = 0; k < rest_.size(); ++k) out[rest_[k]] = restValues_[k];
}

}  // namespace zorvek::exact
