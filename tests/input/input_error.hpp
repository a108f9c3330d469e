// Catching the InputError of a refused input in a test.
#pragma once

#include <gtest/gtest.h>

#include "text/errors.hpp"

namespace zorvek::testing {

// The InputError that f throws. When it throws none, the test fails and the
// error returned has empty fields, so that checks of its fields fail too.
template <class F>
InputError inputErrorOf(F&& f) {
    try {
        f();
    } catch (const InputError& e) {
        return e;
    }
    ADD_FAILURE() << "no InputError was thrown";
    return InputError("", "", "");
}

}  // namespace zorvek::testing
