#include "input/block_limits.hpp"

#include <charconv>
#include <climits>
#include <istream>

#include "text/errors.hpp"

namespace zorvek {

long long valuesLeftIn(TextSource& source) {
    std::istream& in = *source.stream;
    const std::ios::iostate state = in.rdstate();
    if (state & std::ios::eofbit) return 0;
    if (state & (std::ios::failbit | std::ios::badbit)) return LLONG_MAX;  // the next read reports it

    // Measure the bytes from here to the end, then put the position back.
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) {
        in.clear(state);
        return LLONG_MAX;
    }
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear(state);
    in.seekg(here);
    in.clear(state);
    if (end == std::streampos(-1)) return LLONG_MAX;

    const long long bytes = static_cast<long long>(end - here);
    return bytes <= 0 ? 0 : (bytes + 1) / 2;
}

void checkBlockFits(TextSource& source, long long count, std::string_view item) {
    const std::string block = std::string(item) + " (" + std::to_string(count) + " values)";
    if (count > INT_MAX) throw InputError(source.name, block, "more values than the program can count");
    const long long left = valuesLeftIn(source);
    if (count > left)
        throw InputError(source.name, block,
                         "the rest of the file can hold at most " + std::to_string(left) + " values");
}

std::string numberText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace zorvek
