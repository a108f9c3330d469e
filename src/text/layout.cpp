#include "text/layout.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "text/descriptor_output.hpp"
#include "text/errors.hpp"

namespace zorvek {

namespace {

// ---------------------------------------------------------------- parsing

bool hasDataItem(const std::vector<LayoutItem>& items, std::size_t from) {
    for (std::size_t i = from; i < items.size(); ++i) {
        switch (items[i].kind) {
            case LayoutItem::Kind::Integer:
            case LayoutItem::Kind::Fixed:
            case LayoutItem::Kind::Exponent:
            case LayoutItem::Kind::Chars:
                return true;
            case LayoutItem::Kind::Group:
                if (hasDataItem(items[i].items, 0)) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// ---------------------------------------------------------------- rendering

void appendStars(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

// The one padding of every field: the parts in order, right-justified in
// width columns with blanks before them, or asterisks when they do not fit.
void appendRightJustified(std::string& out, int width, std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    if (size > static_cast<std::size_t>(width)) {
        appendStars(out, width);
        return;
    }
    out.append(static_cast<std::size_t>(width) - size, ' ');
    for (std::string_view part : parts) out.append(part);
}

// The correctly rounded decimal form of value (std::to_chars, the rounding
// of printf: to nearest, ties to even on the exact binary value), fixed or
// scientific with precision digits after the point. The small buffer serves
// every field a layout of the program holds, the heap one a value such as
// 1e300 in an F field or a field with hundreds of decimals.
std::string_view convertInto(std::string& heap, char (&buffer)[128], double value, std::chars_format format,
                             int precision) {
    const auto small = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (small.ec == std::errc{}) return {buffer, static_cast<std::size_t>(small.ptr - buffer)};
    // sign, 309 digits before the point, the point, the decimals, "e+308"
    heap.resize(static_cast<std::size_t>(precision) + 330);
    const auto large = std::to_chars(heap.data(), heap.data() + heap.size(), value, format, precision);
    if (large.ec != std::errc{}) throw std::logic_error("number conversion failed");
    heap.resize(static_cast<std::size_t>(large.ptr - heap.data()));
    return heap;
}

void appendInteger(std::string& out, long long value, int width) {
    // 10 in I1 -> "*", -1 in I1 -> "*", 42 in I4 -> "  42"
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    appendRightJustified(out, width, {std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer))});
}

void appendFixed(std::string& out, double value, int width, int decimals) {
    // NaN in F6.2 -> "******" (an undefined statistic)
    if (!std::isfinite(value)) {
        appendStars(out, width);
        return;
    }
    // 1.5 in F5.2 -> " 1.50"; 9.9996 in F6.3 -> "10.000"; 123.4 in F4.1 -> "****"
    std::string heap;
    char buffer[128];
    const std::string_view text = convertInto(heap, buffer, value, std::chars_format::fixed, decimals);
    // 0.5 in F7.1 -> "     .5"; -0.25 in F6.2 -> "  -.25"; -0.004 in F6.2 -> "  -.00"
    // A sole zero before the point is dropped, unless no digit would be left
    // (0.4 in F5.0 -> "   0.").
    const std::size_t signSize = text[0] == '-' ? 1 : 0;
    std::string_view digits = text.substr(signSize);
    if (decimals > 0 && digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.remove_prefix(1);
    // F5.0 keeps the point: 3 -> "   3."
    appendRightJustified(out, width, {text.substr(0, signSize), digits, decimals == 0 ? "." : ""});
}

void appendExponent(std::string& out, double value, int width, int decimals) {
    // Inf in E10.4 -> "**********"
    if (!std::isfinite(value)) {
        appendStars(out, width);
        return;
    }
    // d significant digits "d.ddde+xx" are the mantissa .dddd times 10^(xx+1)
    std::string heap;
    char buffer[128];
    const std::string_view text = convertInto(heap, buffer, value, std::chars_format::scientific, decimals - 1);
    const bool negative = text[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    const std::size_t e = text.find('e');
    const std::string_view following = decimals > 1 ? text.substr(first + 2, e - first - 2) : std::string_view{};
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    if (text[first] != '0') exponent += 1;  // 0 in E10.4 -> " .0000E+00"

    char field[16];
    std::size_t n = 0;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude <= 99) {
        // 12.34 in E10.4 -> " .1234E+02"; 9.99996 in E10.4 -> " .1000E+02"
        field[n++] = 'E';
        field[n++] = exponent < 0 ? '-' : '+';
        field[n++] = static_cast<char>('0' + magnitude / 10);
        field[n++] = static_cast<char>('0' + magnitude % 10);
    } else {
        // 1e-120 in E10.4 -> " .1000-119"; 1e200 in E10.4 -> " .1000+201"
        field[n++] = exponent < 0 ? '-' : '+';
        field[n++] = static_cast<char>('0' + magnitude / 100);
        field[n++] = static_cast<char>('0' + magnitude / 10 % 10);
        field[n++] = static_cast<char>('0' + magnitude % 10);
    }
    // -0.0025 in E10.4 -> "-.2500E-02"
    appendRightJustified(out, width,
                         {negative ? "-" : "", ".", text.substr(first, 1), following, std::string_view(field, n)});
}

void appendChars(std::string& out, std::string_view text, int width) {
    // "STATION" in A -> "STATION"
    if (width == 0) {
        out.append(text);
        return;
    }
    // "STATION" in A3 -> "STA"; "AB" in A5 -> "   AB"
    if (text.size() >= static_cast<std::size_t>(width)) {
        out.append(text.substr(0, static_cast<std::size_t>(width)));
        return;
    }
    appendRightJustified(out, width, {text});
}

[[noreturn]] void wrongValue(const char* field, const char* given) {
    throw std::logic_error(std::string("layout value: ") + given + " given to " + field + " field");
}

double realOf(const LayoutValue& value, const char* field) {
    if (value.kind == LayoutValue::Kind::Real) return value.real;
    if (value.kind == LayoutValue::Kind::Integer) return static_cast<double>(value.integer);
    wrongValue(field, "a text");
}

void appendValue(std::string& out, const LayoutItem& item, const LayoutValue& value) {
    switch (item.kind) {
        case LayoutItem::Kind::Integer:
            if (value.kind != LayoutValue::Kind::Integer)
                wrongValue("an I", value.kind == LayoutValue::Kind::Real ? "a real" : "a text");
            appendInteger(out, value.integer, item.width);
            return;
        case LayoutItem::Kind::Fixed:
            appendFixed(out, realOf(value, "an F"), item.width, item.decimals);
            return;
        case LayoutItem::Kind::Exponent:
            appendExponent(out, realOf(value, "an E"), item.width, item.decimals);
            return;
        case LayoutItem::Kind::Chars:
            if (value.kind != LayoutValue::Kind::Text) wrongValue("an A", "a number");
            appendChars(out, value.text, item.width);
            return;
        default:
            throw std::logic_error("layout: not a data item");
    }
}

// ---------------------------------------------------------------- the walk

// An empty text in A: no characters, so the columns skipped before it stay
// unwritten.
bool writesNothing(const LayoutItem& item, const LayoutValue& value) {
    return item.kind == LayoutItem::Kind::Chars && item.width == 0 && value.kind == LayoutValue::Kind::Text &&
           value.text.empty();
}

class LayoutWalk {
public:
    explicit LayoutWalk(std::span<const LayoutValue> values) : values_(values) {}

    // Carry out items[from...]; false when a data item found no value left.
    bool walk(const std::vector<LayoutItem>& items, std::size_t from) {
        for (std::size_t i = from; i < items.size(); ++i) {
            const LayoutItem& item = items[i];
            switch (item.kind) {
                case LayoutItem::Kind::Text:
                    if (item.text.empty()) break;  // '' writes nothing
                    fillSkipped();
                    line_.append(item.text);
                    break;
                case LayoutItem::Kind::Skip:
                    pendingBlanks_ += static_cast<std::size_t>(item.width);
                    break;
                case LayoutItem::Kind::NewLine:
                    endLine();
                    break;
                case LayoutItem::Kind::Group:
                    for (int r = 0; r < item.repeat; ++r)
                        if (!walk(item.items, 0)) return false;
                    break;
                default:
                    for (int r = 0; r < item.repeat; ++r) {
                        if (next_ == values_.size()) return false;
                        const LayoutValue& value = values_[next_++];
                        if (writesNothing(item, value)) continue;
                        fillSkipped();
                        appendValue(line_, item, value);
                    }
                    break;
            }
        }
        return true;
    }

    void endLine() {
        lines_.push_back(std::move(line_));
        line_.clear();
        pendingBlanks_ = 0;  // no line ends in blanks made by nX
    }

    bool valuesLeft() const { return next_ < values_.size(); }
    std::vector<std::string> takeLines() { return std::move(lines_); }

private:
    // Columns skipped by nX become blanks once something follows them.
    void fillSkipped() {
        line_.append(pendingBlanks_, ' ');
        pendingBlanks_ = 0;
    }

    std::span<const LayoutValue> values_;
    std::size_t next_ = 0;
    std::string line_;
    std::size_t pendingBlanks_ = 0;
    std::vector<std::string> lines_;
};

// Write a record to the screen: its first character is the line control.
void putScreenRecord(std::ostream& out, const std::string& record) {
    if (record.empty()) {
        out.put('\n');
        return;
    }
    switch (record[0]) {
        case '0':
            out.write("\n\n", 2);
            break;
        case '1':
            out.put('\f');
            break;
        case '+':
            out.put('\r');
            break;
        default:
            out.put('\n');
            break;  // blank, and any other character
    }
    out.write(record.data() + 1, static_cast<std::streamsize>(record.size() - 1));
}

std::ostream& streamOf(TextTarget& target) {
    if (target.stream == nullptr) throw std::logic_error("text target '" + target.name + "' has no stream");
    errno = 0;
    return *target.stream;
}

void checkWritten(const TextTarget& target) {
    if (*target.stream) return;
    throw FileError("write", target.name, writeFailureCause(*target.stream),
                    target.screen ? FileError::Target::Stream : FileError::Target::File);
}

// The layout constants, each parsed at its first use and kept for the life of
// the program. A LayoutText can only point into a constant of static storage
// (nothing else is a constant expression), so its address and length name it
// for good; entries are never removed, so a reference handed out stays valid.
// Writers on several threads share it: look-ups take the lock shared, a first
// use takes it alone and parses while holding it, so no constant is parsed twice.
class ConstantLayouts {
public:
    const Layout& of(std::string_view text) {
        const Key key{text.data(), text.size()};
        {
            const std::shared_lock lock(mutex_);
            const auto found = layouts_.find(key);
            if (found != layouts_.end()) return found->second;
        }
        const std::unique_lock lock(mutex_);
        auto found = layouts_.find(key);
        if (found == layouts_.end()) found = layouts_.emplace(key, parseLayout(text)).first;
        return found->second;
    }

    std::size_t size() const {
        const std::shared_lock lock(mutex_);
        return layouts_.size();
    }

private:
    struct Key {
        const char* data;
        std::size_t size;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<const char*>{}(key.data) ^ (key.size * 0x9e3779b97f4a7c15u);
        }
    };

    mutable std::shared_mutex mutex_;
    std::unordered_map<Key, Layout, KeyHash> layouts_;
};

ConstantLayouts& constantLayouts() {
    static ConstantLayouts layouts;
    return layouts;
}

}  // namespace

std::size_t layout_detail::parsedConstantCount() { return constantLayouts().size(); }

void layoutFault(std::string_view text, std::size_t column, std::string_view what) {
    std::string cause(what);
    if (what == "unknown item" && column < text.size()) cause += std::string(" '") + text[column] + "'";
    throw std::logic_error("layout \"" + std::string(text) + "\", column " + std::to_string(column + 1) + ": " + cause);
}

Layout parseLayout(std::string_view text) {
    auto parsed = layout_detail::Parser<LayoutItem>(text).parse();
    return Layout{std::move(parsed.items), parsed.revertIndex};
}

std::vector<std::string> formatLayout(const Layout& layout, std::span<const LayoutValue> values) {
    LayoutWalk walk(values);
    // The first pass: all of the layout, or up to the data item that finds no value.
    bool complete = walk.walk(layout.items, 0);
    walk.endLine();
    // Values left: new lines from the last top-level group (or the start),
    // as long as that part of the layout takes values at all.
    const auto revert = static_cast<std::size_t>(layout.revertIndex);
    if (!hasDataItem(layout.items, revert)) return walk.takeLines();
    while (complete && walk.valuesLeft()) {
        complete = walk.walk(layout.items, revert);
        walk.endLine();
    }
    return walk.takeLines();
}

std::vector<std::string> formatLayout(std::string_view layout, std::span<const LayoutValue> values) {
    return formatLayout(parseLayout(layout), values);
}

std::string formatFixed(double value, int width, int decimals) {
    if (width < 1 || decimals < 0) throw std::logic_error("F field needs width >= 1 and decimals >= 0");
    std::string out;
    appendFixed(out, value, width, decimals);
    return out;
}

std::string formatExponent(double value, int width, int decimals) {
    if (width < 1 || decimals < 1) throw std::logic_error("E field needs width >= 1 and decimals >= 1");
    std::string out;
    appendExponent(out, value, width, decimals);
    return out;
}

std::string formatInteger(long long value, int width) {
    if (width < 1) throw std::logic_error("I field needs width >= 1");
    std::string out;
    appendInteger(out, value, width);
    return out;
}

void writeLayout(TextTarget& target, const Layout& layout, std::span<const LayoutValue> values) {
    const std::vector<std::string> lines = formatLayout(layout, values);
    std::ostream& out = streamOf(target);
    for (const std::string& line : lines) {
        if (target.screen) {
            putScreenRecord(out, line);
        } else {
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.put('\n');
        }
    }
    checkWritten(target);
}

void writeLayout(TextTarget& target, LayoutText layout, std::span<const LayoutValue> values) {
    writeLayout(target, constantLayouts().of(layout.text()), values);
}

void writeLayout(TextTarget& target, LayoutText layout, std::initializer_list<LayoutValue> values) {
    writeLayout(target, constantLayouts().of(layout.text()),
                std::span<const LayoutValue>(values.begin(), values.size()));
}

void flushTarget(TextTarget& target) {
    streamOf(target).flush();
    checkWritten(target);
}

void writeText(TextTarget& target, std::string_view text) {
    std::ostream& out = streamOf(target);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    checkWritten(target);
}

}  // namespace zorvek
