/*
 * Checks only that control/layout.hpp compiles; its one test always succeeds.
 */
#include <gtest/gtest.h>

#include "control/layout.hpp"

TEST(LayoutPlaceholder, Builds) { SUCCEED(); }
