#include "control/layout.hpp"

#include <stdexcept>

namespace zorvek {
Layout parseLayout(std::string_view) { return {}; }
std::vector<std::string> formatLayout(const Layout&, std::span<const LayoutValue>) { return {}; }
std::vector<std::string> formatLayout(std::string_view, std::span<const LayoutValue>) { return {}; }
std::string formatFixed(double, int, int) { return {}; }
std::string formatExponent(double, int, int) { return {}; }
std::string formatInteger(long long, int) { return {}; }
void writeLayout(TextTarget&, std::string_view, std::span<const LayoutValue>) {}
void writeLayout(TextTarget&, std::string_view, std::initializer_list<LayoutValue>) {}
void writeLayout(TextTarget&, const Layout&, std::span<const LayoutValue>) {}
void writeText(TextTarget&, std::string_view) {}
}  // namespace zorvek
