// The plot exchange file on arbitrary bytes: saveint.tmp is read back into
// the six plot settings and is gone afterwards, whatever it held. The
// settings are held against the C library's own conversion of the same
// blank-separated tokens (strtoll, then the ends of the 32-bit range).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_session.hpp"
#include "graphics/exchange_file.hpp"

namespace {

// The six tokens of the file: runs of characters other than the blank.
std::vector<std::string> blankSeparatedTokens(std::string_view bytes) {
    std::vector<std::string> tokens;
    std::size_t k = 0;
    while (tokens.size() < 6) {
        k = bytes.find_first_not_of(' ', k);
        if (k == std::string_view::npos) break;
        const std::size_t end = std::min(bytes.find(' ', k), bytes.size());
        tokens.emplace_back(bytes.substr(k, end - k));
        k = end;
    }
    tokens.resize(6);
    return tokens;
}

int atoiHeld(const std::string& token) {
    const long long v = std::strtoll(token.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zorvek::fuzz::writeWorkFile(zorvek::exchangeFileName, bytes);
    zorvek::fuzz::Session session("", "");
    const zorvek::PlotSettings s = zorvek::readPlotExchangeFile(session.z);
    require(!std::filesystem::exists(zorvek::fuzz::workFolder() / zorvek::exchangeFileName));

    const std::vector<std::string> t = blankSeparatedTokens(bytes);
    require(s.observationsPresent == atoiHeld(t[0]));
    require(s.stepCount == atoiHeld(t[1]));
    require(s.firstOutputIndex == atoiHeld(t[2]));
    require(s.runCount == atoiHeld(t[3]));
    require(s.observationCount == atoiHeld(t[4]));
    require(s.tracerCode == atoiHeld(t[5]));
    return 0;
}
