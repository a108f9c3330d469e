// A transit-time distribution given as a table, as a particle-tracking model
// writes it: a CSV file of two headed columns,
//
//   age,density                 age,cumulative
//   0,0                         0,0
//   5,0.02                      10,0.25
//   ...                         ...
//
// ages in the input's time unit (finite, from 0 on, strictly increasing),
// then either the density at each age (finite, not negative; linear
// between the points, 0 outside the first and last age) or the
// distribution function (finite, non-decreasing from 0 at the first age;
// linear between the points, so the density is constant over each
// interval). The table is normalised to unit mass (a cumulative column may
// end at 1, 100 or any positive value). Header names are taken case and
// blanks aside, a unit suffix allowed ("age_years", "age (a)"). Blank lines
// are passed over; at most maxTabulatedAges rows. Every refusal is an
// InputError naming the file, the line and the column.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

inline constexpr std::size_t maxTabulatedAges = 100000;

struct TabulatedAges {
    enum class Form { Density, Cumulative };
    Form form = Form::Density;
    std::vector<double> age;  // a_0 < a_1 < ... < a_n
    // The normalised density over segment i = [a_i, a_(i+1)]: linear from
    // left[i] at a_i to right[i] at a_(i+1) (equal for the cumulative form).
    std::vector<double> left, right;
    double mean = 0;  // the mean age of the normalised distribution
};

// Read the table in text; source names the file in messages
// ("distribution file 'ttd.csv'").
TabulatedAges readTabulatedAges(std::string_view text, const std::string& source);
// Read the file (FileError when it cannot be read).
TabulatedAges readTabulatedAgesFile(const std::filesystem::path& path);

}  // namespace zorvek
