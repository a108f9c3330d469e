// One-based arrays for the records of the program.
//
// The formulas of the models and of the readers count from 1 (grid step 1 is
// the first input step, run 1 the first mean transit time), so the records do
// too. Array1 keeps that indexing readable and checks every index in debug
// builds; the size is set by whoever fills the array, from what the input
// holds, so no capacity is fixed here.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace zorvek {

template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(int n) : values_(n > 0 ? static_cast<std::size_t>(n) : 0) {}

    // Make the array hold n values, all zero (or default).
    void reset(int n) { values_.assign(n > 0 ? static_cast<std::size_t>(n) : 0, T{}); }
    // Grow to at least n values, keeping what is there; new values are zero.
    void ensure(int n) {
        if (n > size()) values_.resize(static_cast<std::size_t>(n), T{});
    }

    int size() const { return static_cast<int>(values_.size()); }
    bool empty() const { return values_.empty(); }

    T& operator()(int i) {
        assert(i >= 1 && i <= size());
        return values_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(int i) const {
        assert(i >= 1 && i <= size());
        return values_[static_cast<std::size_t>(i - 1)];
    }

    // Pointer to value 1, for loops that walk the array directly.
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }

    std::vector<T>& raw() { return values_; }
    const std::vector<T>& raw() const { return values_; }

private:
    std::vector<T> values_;
};

}  // namespace zorvek
