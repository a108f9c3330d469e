// Small helpers to look at what was drawn on a ScreenSurface.
#pragma once

#include <set>
#include <utility>

#include "graphics/screen_surface.hpp"

namespace zorvek::testing {

using Pixel = std::pair<int, int>;  // (x, y)

// Every pixel whose colour is not 0.
inline std::set<Pixel> litPixels(const ScreenSurface& s) {
    std::set<Pixel> lit;
    for (int y = 0; y < ScreenSurface::height; ++y)
        for (int x = 0; x < ScreenSurface::width; ++x)
            if (s.pixel(x, y) != 0) lit.insert({x, y});
    return lit;
}

// Every pixel of one colour.
inline std::set<Pixel> pixelsOfColour(const ScreenSurface& s, int colour) {
    std::set<Pixel> found;
    for (int y = 0; y < ScreenSurface::height; ++y)
        for (int x = 0; x < ScreenSurface::width; ++x)
            if (s.pixel(x, y) == colour) found.insert({x, y});
    return found;
}

}  // namespace zorvek::testing
