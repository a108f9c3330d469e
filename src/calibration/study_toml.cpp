#include "calibration/study_toml.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "calibration/fit_settings.hpp"
#include "text/characters.hpp"
#include "input/block_limits.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration::study_toml {

namespace {

// Edit distance of two short names (insertions, deletions, substitutions
// and swaps of neighbours), for the "did you mean" of an unknown key.
std::size_t distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string at(const toml::node& node, const std::string& key) {
    const auto line = node.source().begin.line;
    return line > 0 ? "line " + std::to_string(line) + ", key " + key : "key " + key;
}

// Every key of a table must be one of `known`; an unknown one (a typo would
// otherwise leave a default in force without a word) is named with its
// table and line, and the nearest known key when it is a near miss.
void checkKeys(const Context& c, const toml::table& table, std::initializer_list<const char*> known,
               const std::string& prefix, const std::string& tableName) {
    for (const auto& [k, v] : table) {
        const std::string name(k.str());
        if (std::any_of(known.begin(), known.end(), [&](const char* n) { return name == n; })) continue;
        std::string list, nearest;
        std::size_t best = 3;  // at most two edits away
        for (const char* n : known) {
            list += (list.empty() ? "" : ", ") + std::string(n);
            const std::size_t dist = distance(name, n);
            if (dist < best && dist < std::max<std::size_t>(2, name.size() / 2 + 1)) {
                best = dist;
                nearest = n;
            }
        }
        const auto line = k.source().begin.line;
        const std::string where = (line > 0 ? "line " + std::to_string(line) + ", key " : "key ") + prefix +
                                  printable(name.substr(0, characterBoundary(name, 40)));
        throw InputError(c.source, where,
                         "unknown key in " + tableName + (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)") +
                             "; its keys are " + list);
    }
}

double numberAt(const Context& c, const toml::node& node, const std::string& key) {
    const auto v = node.value<double>();
    if (!v || node.is_boolean()) throw InputError(c.source, at(node, key), "not a number");
    if (!std::isfinite(*v)) throw InputError(c.source, at(node, key), "not a finite number");
    return *v;
}

calibration::ErrorModel errorAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const auto s = node.value<std::string>()) {
        try {
            return parseError(*s);
        } catch (const InputError& e) {
            throw InputError(c.source, at(node, key), e.cause());
        }
    }
    calibration::ErrorModel e{calibration::ErrorKind::Absolute, numberAt(c, node, key)};
    if (!(e.value > 0)) throw InputError(c.source, at(node, key), "the error must be positive");
    return e;
}

std::string stringAt(const Context& c, const toml::table& table, const std::string& name, const std::string& key,
                     const toml::node& where) {
    const toml::node* node = table.get(name);
    if (!node) throw InputError(c.source, at(where, key), "missing");
    const auto s = node->value<std::string>();
    if (!s || s->empty()) throw InputError(c.source, at(*node, key), "a file name in quotes");
    return *s;
}

exact::PreRecord preRecordAt(const Context& c, const toml::node& node, const std::string& key) {
    std::string text;
    if (const auto s = node.value<std::string>())
        text = *s;
    else if (const auto v = node.value<double>())
        text = numberText(*v);
    else
        throw InputError(c.source, at(node, key), "\"zero\", \"steady\" or a concentration");
    return parsePreRecord(c.source, at(node, key), text);
}

// A range [LO, HI] or one fixed value.
Range rangeAt(const Context& c, const toml::node& node, const std::string& key) {
    if (const toml::array* a = node.as_array()) {
        if (a->size() != 2) throw InputError(c.source, at(node, key), "a range is [LO, HI]");
        const Range r{numberAt(c, *a->get(0), key + "[0]"), numberAt(c, *a->get(1), key + "[1]")};
        if (r.low > r.high) throw InputError(c.source, at(node, key), "the range is inverted (LO above HI)");
        if (r.low == r.high)
            throw InputError(c.source, at(node, key), "the range is empty; give a single value to fix the parameter");
        return r;
    }
    const double v = numberAt(c, node, key);
    return {v, v};
}

}  // namespace zorvek::calibration::study_toml
