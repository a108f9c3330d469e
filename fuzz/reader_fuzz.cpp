// Free-format reading of arbitrary bytes: every read either returns finite
// values or throws InputError; a message shows no control byte and no byte
// that is not UTF-8; a name cut from valid UTF-8 stays valid UTF-8.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/reader.hpp"

namespace {

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = zorvek::utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A message as the program prints it: nothing a terminal would act on.
void checkShown(const std::string& message) {
    const std::string shown = zorvek::printable(message);
    if (!validUtf8(shown)) std::abort();
    for (unsigned char c : shown)
        if (c < 0x20 || c == 0x7f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    zorvek::TextSource source{&in, "fuzz input", false, 0};
    try {
        for (int round = 0; round < 4; ++round) {
            for (double v : zorvek::readValues(source, 3, "values"))
                if (!std::isfinite(v)) std::abort();
            (void)zorvek::readInteger(source, "integer");
            const std::string name = zorvek::readTextLine(source, 20, "text");
            if (name.size() != 20) std::abort();
            if (validUtf8(text) && !validUtf8(name)) std::abort();
            if (zorvek::readCountAndText(source, 8, "count and name").text.size() != 8) std::abort();
        }
    } catch (const zorvek::InputError& e) {
        checkShown(e.what());
    }
    if (auto v = zorvek::parseReal(text); v && !std::isfinite(*v)) std::abort();
    (void)zorvek::parseInteger(text);
    return 0;
}
