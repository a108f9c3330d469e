// Counter-based random streams for parallel Markov chains.
//
// Every walker at every step draws from its own stream, derived from the run
// seed, the walker index and the step number alone. No stream is shared
// between threads, so a run gives the same chain for the same seed whatever
// the number of threads and whatever order the threads happen to run in.
//
// The generator is SplitMix64 (Steele, Lea & Flood 2014, "Fast splittable
// pseudorandom number generators", OOPSLA): a Weyl sequence passed through a
// 64-bit finaliser. Derived seeds go through the same finaliser, which
// decorrelates neighbouring (walker, step) keys.
#pragma once

#include <cstdint>

namespace zorvek::sampling {

// The SplitMix64 finaliser: a bijective mix of 64 bits.
constexpr std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Stream {
public:
    // The stream of one walker at one step of a run.
    constexpr Stream(std::uint64_t seed, std::uint64_t walker, std::uint64_t step)
        : state_(
              mix64(mix64(mix64(seed) ^ (walker * 0x9e3779b97f4a7c15ULL + 1)) ^ (step * 0xd1b54a32d192ed03ULL + 2))) {}

    constexpr std::uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        return mix64(state_);
    }

    // Uniform in [0, 1) with 53 random bits.
    constexpr double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform integer in [0, n), n > 0 (Lemire's multiply-shift; the bias is
    // below 2^-64 * n, far beneath anything a chain can resolve).
    constexpr std::uint64_t below(std::uint64_t n) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }

private:
    std::uint64_t state_;
};

}  // namespace zorvek::sampling
