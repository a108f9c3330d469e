// Reading the values of a study file's TOML tables, with the study's
// messages: where a value stands ("line 4, key tracer[1].unit"), unknown
// keys named with the nearest known one, numbers, error models and file
// names. Shared by the parts of the study reader (study.cpp and the
// tracers' study_tracer.cpp and the model's study_model.cpp).
#pragma once

#include <toml++/toml.h>

#include <initializer_list>
#include <string>

#include "calibration/range.hpp"
#include "calibration/tracer_data.hpp"

namespace zorvek::calibration::study_toml {

// Where a value of the study stands, for messages.
struct Context {
    std::string source;  // "study file 'x.toml'"
};

// "line 4, key model.T" (or "key model.T" without a line).
std::string at(const toml::node& node, const std::string& key);

// Every key of a table must be one of `known`; an unknown one (a typo would
// otherwise leave a default in force without a word) is an InputError named
// with its table and line, and the nearest known key when it is a near miss.
void checkKeys(const Context& c, const toml::table& table, std::initializer_list<const char*> known,
               const std::string& prefix, const std::string& tableName);

// A finite number; InputError otherwise.
double numberAt(const Context& c, const toml::node& node, const std::string& key);

// A range [LO, HI] or one fixed value.
Range rangeAt(const Context& c, const toml::node& node, const std::string& key);

// An error model: "5%", an absolute value as text, or a positive number.
ErrorModel errorAt(const Context& c, const toml::node& node, const std::string& key);

// "zero", "steady" or a concentration (a number or its text).
exact::PreRecord preRecordAt(const Context& c, const toml::node& node, const std::string& key);

// The non-empty string table[name] (a file name); missing: an InputError at `where`.
std::string stringAt(const Context& c, const toml::table& table, const std::string& name, const std::string& key,
                     const toml::node& where);

}  // namespace zorvek::calibration::study_toml
