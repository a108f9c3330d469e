// Free-format reading of arbitrary bytes: every read either returns finite
// values or throws InputError.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "text/errors.hpp"
#include "text/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    zorvek::TextSource source{&in, "fuzz input", false, 0};
    try {
        for (int round = 0; round < 4; ++round) {
            for (double v : zorvek::readValues(source, 3, "values"))
                if (!std::isfinite(v)) std::abort();
            (void)zorvek::readInteger(source, "integer");
            if (zorvek::readTextLine(source, 20, "text").size() != 20) std::abort();
            if (zorvek::readCountAndText(source, 8, "count and name").text.size() != 8) std::abort();
        }
    } catch (const zorvek::InputError&) {
    }
    if (auto v = zorvek::parseReal(text); v && !std::isfinite(*v)) std::abort();
    (void)zorvek::parseInteger(text);
    return 0;
}
