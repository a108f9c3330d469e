// The tabulated transit-time distribution (see ttd_table.hpp).
#include "input/ttd_table.hpp"

#include <cctype>
#include <cmath>
#include <sstream>

#include "input/observation_table.hpp"
#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek {

namespace {

// A header name without blanks, in lower case, its unit suffix ("_years",
// " (a)", "[a]") taken off.
std::string headKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == '_' || c == '(' || c == '[') break;
        if (c != ' ' && c != '\t') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string at(long line, int column, std::string_view name) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (" + std::string(name) + ")";
}

}  // namespace

TabulatedAges readTabulatedAges(std::string_view text, const std::string& source) {
    std::istringstream stream{std::string(text)};
    TextSource in{&stream, source, false, 0};
    const auto headerLine = readLine(in, "line 1 (CSV header)");
    if (!headerLine) throw InputError(source, "line 1 (CSV header)", "the file is empty");
    const auto header = splitCsvLine(*headerLine, ',');
    if (!header || header->size() != 2)
        throw InputError(source, "line 1 (CSV header)", "expected two columns: age,density or age,cumulative");
    if (headKey((*header)[0]) != "age")
        throw InputError(source, "line 1 (CSV header), column 1", "expected 'age', found " + shownToken((*header)[0]));
    TabulatedAges t;
    const std::string second = headKey((*header)[1]);
    if (second == "density") {
        t.form = TabulatedAges::Form::Density;
    } else if (second == "cumulative") {
        t.form = TabulatedAges::Form::Cumulative;
    } else {
        throw InputError(source, "line 1 (CSV header), column 2",
                         "expected 'density' or 'cumulative', found " + shownToken((*header)[1]));
    }
    const std::string& valueName = second;
    std::vector<double> value;
    while (const auto line = readLine(in)) {
        const long number = in.lineNumber;
        if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
        const auto fields = splitCsvLine(*line, ',');
        if (!fields) throw InputError(source, "line " + std::to_string(number), "a quote is not closed");
        if (fields->size() != 2)
            throw InputError(source, "line " + std::to_string(number),
                             "expected 2 fields separated by ',', found " + std::to_string(fields->size()));
        if (t.age.size() >= maxTabulatedAges)
            throw InputError(source, "line " + std::to_string(number),
                             "more than " + std::to_string(maxTabulatedAges) + " ages");
        const auto number_ = [&](int column, std::string_view name) {
            const std::string& f = (*fields)[static_cast<std::size_t>(column - 1)];
            if (f.empty()) throw InputError(source, at(number, column, name), "the field is empty");
            const auto v = parseReal(f);
            if (!v) throw InputError(source, at(number, column, name), "not a number: " + shownToken(f));
            return *v;
        };
        const double age = number_(1, "age");
        const double v = number_(2, valueName);
        if (t.age.empty() && age < 0) throw InputError(source, at(number, 1, "age"), "an age must not be negative");
        if (!t.age.empty() && !(age > t.age.back()))
            throw InputError(source, at(number, 1, "age"), "the ages must increase from row to row");
        if (t.form == TabulatedAges::Form::Density && v < 0)
            throw InputError(source, at(number, 2, valueName), "a density must not be negative");
        if (t.form == TabulatedAges::Form::Cumulative) {
            if (value.empty() && v != 0)
                throw InputError(source, at(number, 2, valueName), "the cumulative must start at 0");
            if (!value.empty() && v < value.back())
                throw InputError(source, at(number, 2, valueName), "the cumulative must not decrease");
        }
        t.age.push_back(age);
        value.push_back(v);
    }
    const std::string whole = "the table";
    if (t.age.size() < 2) throw InputError(source, whole, "at least two ages are needed");
    const std::size_t n = t.age.size() - 1;
    t.left.resize(n);
    t.right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double h = t.age[i + 1] - t.age[i];
        if (t.form == TabulatedAges::Form::Density) {
            t.left[i] = value[i];
            t.right[i] = value[i + 1];
        } else {
            t.left[i] = t.right[i] = (value[i + 1] - value[i]) / h;
        }
    }
    // Mass and mean of the linear pieces: integral of (p + m u) and of
    // (a + u)(p + m u) over u in [0, h], m = (right - left) / h.
    double mass = 0, moment = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = t.age[i], h = t.age[i + 1] - a, p = t.left[i], m = (t.right[i] - p) / h;
        const double m0 = p * h + m * h * h / 2;
        mass += m0;
        moment += a * m0 + p * h * h / 2 + m * h * h * h / 3;
    }
    if (!(mass > 0) || !std::isfinite(mass) || !std::isfinite(moment))
        throw InputError(source, whole, "the distribution holds no mass (or more than a double holds)");
    for (std::size_t i = 0; i < n; ++i) {
        t.left[i] /= mass;
        t.right[i] /= mass;
    }
    t.mean = moment / mass;
    return t;
}

TabulatedAges readTabulatedAgesFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    const std::string source = "distribution file '" + name + "'";
    return readTabulatedAges(readWholeTextFile(path, name, source), source);
}

}  // namespace zorvek
