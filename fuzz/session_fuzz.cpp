// A whole program run on arbitrary bytes, in three parts separated by lines
// holding only "%%": the typed answers after the input file's name, the input
// file (in.dat) and an observation file (obs.dat, named by the answers when
// they say 1). Every run ends normally or in an InputError / FileError, with
// whatever the dialog, the models, the tables and the plots make of the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "control/program.hpp"
#include "fuzz_session.hpp"

namespace {

// The next part of the bytes, up to a line "%%" or the end.
std::string_view nextPart(std::string_view& rest) {
    constexpr std::string_view separator = "\n%%\n";
    const std::size_t at = rest.find(separator);
    const std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + separator.size());
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view typed = nextPart(rest);
    zorvek::fuzz::writeWorkFile("in.dat", nextPart(rest));
    zorvek::fuzz::writeWorkFile("obs.dat", nextPart(rest));

    zorvek::fuzz::Session session("in.dat\n" + std::string(typed) + "\n", "");
    (void)zorvek::fuzz::finishes([&] { zorvek::fuzz::require(zorvek::runProgram(session.z) == 0); });
    return 0;
}
