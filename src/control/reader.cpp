/*
 * Gives the reading functions fixed results: empty vectors and strings, zeros or nullopt. The
 * source and item arguments are not looked at, so a call neither advances a TextSource nor throws
 * InputError.
 */
#include "control/reader.hpp"

namespace zorvek {
std::vector<double> readValues(TextSource&, int, std::string_view) { return {}; }
double readValue(TextSource&, std::string_view) { return 0; }
int readInteger(TextSource&, std::string_view) { return 0; }
std::string readTextLine(TextSource&, int, std::string_view) { return {}; }
std::optional<std::string> readLine(TextSource&) { return std::nullopt; }
FixedCountAndText readCountAndText(TextSource&, int, std::string_view) { return {}; }
std::optional<double> parseReal(std::string_view) { return std::nullopt; }
std::optional<int> parseInteger(std::string_view) { return std::nullopt; }
}  // namespace zorvek
