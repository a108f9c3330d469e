// The survey figure: T of each well's best model with its 95 % interval.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zorvek::fit {

struct SurveyPoint {
    std::string label;                // "S-01 (dispersion)"
    double t = 0, low = 0, high = 0;  // years; low/high not finite: no interval
};

// Up to stripLimit wells: one line per well, named, sorted by T. More wells:
// the empirical distribution of T (fraction of wells at or below T) with each
// well's interval drawn at its height, so the figure keeps its size whatever
// the number of wells. Nothing is drawn for no point. Writes base.png/.svg.
inline constexpr std::size_t stripLimit = 300;
void drawSurveyFigure(std::vector<SurveyPoint> points, const std::filesystem::path& base);

}  // namespace zorvek::fit
