#include "sampling/ensemble.hpp"

#include "sampling/random.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace zorvek::sampling {

std::vector<double> Chain::walkerSeries(int walker, int parameter, int from) const {
    std::vector<double> series;
    series.reserve(static_cast<std::size_t>(std::max(0, steps - from)));
    for (int step = std::max(from, 0); step < steps; ++step) series.push_back(position(step, walker, parameter));
    return series;
}

std::vector<double> Chain::flatSamples(int from) const {
    from = std::clamp(from, 0, steps);
    const auto begin = positions.begin() + static_cast<std::ptrdiff_t>(from) * walkers * dimension;
    return {begin, positions.end()};
}

double Chain::acceptanceFraction() const {
    if (steps == 0 || walkers == 0) return 0.0;
    std::int64_t total = 0;
    for (const auto count : accepted) total += count;
    return static_cast<double>(total) / (static_cast<double>(steps) * walkers);
}

EnsembleSampler::EnsembleSampler(int dimension, LogProbability logProbability, EnsembleOptions options)
    : dimension_(dimension), logProbability_(std::move(logProbability)), options_(options) {
    if (dimension_ < 1) throw std::invalid_argument("ensemble sampler: dimension must be at least 1");
    if (options_.walkers < 2 * dimension_ || options_.walkers % 2 != 0)
        throw std::invalid_argument("ensemble sampler: the number of walkers must be even and at least " +
                                    std::to_string(2 * dimension_) + ", got " + std::to_string(options_.walkers));
    if (!(options_.stretch > 1.0)) throw std::invalid_argument("ensemble sampler: the stretch scale must exceed 1");
    if (options_.threads < 1) options_.threads = 1;
    if (!logProbability_) throw std::invalid_argument("ensemble sampler: no log probability given");
}

void EnsembleSampler::start(std::span<const double> positions) {
    const auto walkers = static_cast<std::size_t>(options_.walkers);
    if (positions.size() != walkers * static_cast<std::size_t>(dimension_))
        throw std::invalid_argument("ensemble sampler: expected " + std::to_string(walkers * dimension_) +
                                    " start values, got " + std::to_string(positions.size()));
    std::vector<double> placed(positions.begin(), positions.end());
    std::vector<double> logProbs(walkers, 0.0);
    for (std::size_t k = 0; k < walkers; ++k) {
        const double value = logProbability_(std::span<const double>(placed).subspan(k * dimension_, dimension_));
        if (!std::isfinite(value))
            throw std::invalid_argument("ensemble sampler: walker " + std::to_string(k) +
                                        " starts where the log probability is not finite");
        logProbs[k] = value;
    }
    current_ = std::move(placed);
    currentLogProb_ = std::move(logProbs);
    chain_ = Chain{};
    chain_.dimension = dimension_;
    chain_.walkers = options_.walkers;
    chain_.accepted.assign(walkers, 0);
}

void EnsembleSampler::advance(int steps) {
    if (current_.empty()) throw std::logic_error("ensemble sampler: advance before start");
    if (steps <= 0) return;
    const int walkers = options_.walkers;
    const int half = walkers / 2;
    const int dim = dimension_;
    const double a = options_.stretch;
    const int threads = std::min(options_.threads, half);

    chain_.positions.reserve(chain_.positions.size() + static_cast<std::size_t>(steps) * walkers * dim);
    chain_.logProbabilities.reserve(chain_.logProbabilities.size() + static_cast<std::size_t>(steps) * walkers);

    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));

    // After each half-step every thread waits; after the second half the
    // positions are appended to the chain by the barrier's completion step.
    // Whether to stop after the step: decided once by the completion step,
    // while every thread waits, so that all threads leave the loop after the
    // same step (a thread that left earlier than another would leave it
    // waiting at the next barrier for ever).
    int halfIndex = 0;
    bool stopping = false;
    auto afterHalf = [&]() noexcept {
        if (halfIndex == 1) {
            stopping = failed.load();
            if (!stopping) {
                chain_.positions.insert(chain_.positions.end(), current_.begin(), current_.end());
                chain_.logProbabilities.insert(chain_.logProbabilities.end(), currentLogProb_.begin(),
                                               currentLogProb_.end());
                ++chain_.steps;
            }
        }
        halfIndex = 1 - halfIndex;
    };
    std::barrier sync(threads, afterHalf);

    auto work = [&](int thread) {
        std::vector<double> proposal(static_cast<std::size_t>(dim));
        for (int s = 0; s < steps; ++s) {
            const auto step = static_cast<std::uint64_t>(chain_.steps);  // stable within the step
            for (int h = 0; h < 2; ++h) {
                if (!failed.load()) {
                    // Walkers of half h move; their partners come from the other half.
                    const int moving = h * half;
                    const int partners = (1 - h) * half;
                    try {
                        for (int j = thread; j < half; j += threads) {
                            const int k = moving + j;
                            Stream random(options_.seed, static_cast<std::uint64_t>(k), step);
                            // Draw z from g(z) ~ 1/sqrt(z) on [1/a, a] by inversion.
                            const double u = random.uniform();
                            const double root = (a - 1.0) * u + 1.0;
                            const double z = root * root / a;
                            const int partner =
                                partners + static_cast<int>(random.below(static_cast<std::uint64_t>(half)));
                            const double* x = &current_[static_cast<std::size_t>(k) * dim];
                            const double* y = &current_[static_cast<std::size_t>(partner) * dim];
                            for (int i = 0; i < dim; ++i) proposal[i] = y[i] + z * (x[i] - y[i]);
                            const double logProb = logProbability_(proposal);
                            const double logAccept = (dim - 1) * std::log(z) + logProb - currentLogProb_[k];
                            const double r = random.uniform();
                            if (!std::isnan(logProb) && logProb > -std::numeric_limits<double>::infinity() &&
                                std::log(r) < logAccept) {
                                std::copy(proposal.begin(), proposal.end(),
                                          current_.begin() + static_cast<std::ptrdiff_t>(k) * dim);
                                currentLogProb_[k] = logProb;
                                ++chain_.accepted[k];
                            }
                        }
                    } catch (...) {
                        errors[thread] = std::current_exception();
                        failed.store(true);
                    }
                }
                sync.arrive_and_wait();
            }
            if (stopping) break;
        }
    };

    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
    }
    for (const auto& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace zorvek::sampling
