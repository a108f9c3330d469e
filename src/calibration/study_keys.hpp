// The study file's keys as its readers take them (calibration/study.cpp,
// calibration/study_model.cpp): where a value stands for messages, the
// check of a table's keys, numbers and ranges.
#pragma once

#include <toml++/toml.h>

#include <initializer_list>
#include <string>

#include "calibration/range.hpp"

namespace zorvek::calibration::study_keys {

// Where a value of the study stands, for messages: "study file 'x.toml'"
// and "line 4, key model.T".
struct Context {
    std::string source;  // "study file 'x.toml'"
};

// "line 4, key model.T" (or "key model.T" without a line).
std::string at(const toml::node& node, const std::string& key);

// Every key of a table must be one of `known`; an unknown one (a typo would
// otherwise leave a default in force without a word) is named with its
// table and line, and the nearest known key when it is a near miss.
void checkKeys(const Context& c, const toml::table& table, std::initializer_list<const char*> known,
               const std::string& prefix, const std::string& tableName);

// A finite number; InputError otherwise.
double numberAt(const Context& c, const toml::node& node, const std::string& key);

// A range [LO, HI] or one fixed value.
Range rangeAt(const Context& c, const toml::node& node, const std::string& key);

}  // namespace zorvek::calibration::study_keys
