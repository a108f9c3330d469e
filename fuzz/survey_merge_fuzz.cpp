// The merge of a survey on arbitrary files of its wells: the input is cut at
// its NUL bytes into the fit-summary.csv of well A, that of well B and the
// fit-error.txt of well C. Every input ends in a summary or an InputError /
// FileError; the summary has one header and every row its number of fields,
// and each of the three wells is in it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fit/survey.hpp"
#include "fuzz_session.hpp"
#include "text/errors.hpp"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Fields of one CSV record, quotes counted: the merge writes one record a line.
std::size_t fields(const std::string& line) {
    std::size_t n = 1;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++n;
    }
    if (quoted) std::abort();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvek::fit;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view part[3];
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t end = k < 2 ? std::min(text.find('\0', at), text.size()) : text.size();
        part[k] = at <= text.size() ? text.substr(at, end - at) : std::string_view();
        at = end + 1;
    }
    static const fs::path out = zorvek::fuzz::workFolder() / "survey";
    static const std::vector<WellEntry> wells = [] {
        fs::create_directories(out);
        std::vector<WellEntry> w(3);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            w[i].row = i + 1;
            w[i].well = names[i];
            w[i].input = "/i.dat";
            w[i].observations = "/o.csv";
        }
        assignFolders(w);
        prepareSurvey(w, out, false);
        return w;
    }();
    put(out / "A/well.txt", "A\n1\n");
    put(out / "A/fit-summary.csv", part[0]);
    put(out / "B/well.txt", "B\n2\n");
    put(out / "B/fit-summary.csv", part[1]);
    put(out / "C/well.txt", "C\n3\n");
    put(out / "C/fit-error.txt", part[2]);
    SurveyCounts counts;
    try {
        counts = mergeSurvey(out);
    } catch (const zorvek::InputError&) {
        return 0;
    } catch (const zorvek::FileError&) {
        return 0;
    }
    if (counts.wells != 3 || counts.fitted + counts.failed + counts.missing != 3 || counts.failed < 1) std::abort();
    std::ifstream in(out / "survey-summary.csv", std::ios::binary);
    std::string line, seen;
    std::getline(in, line);
    const std::size_t n = fields(line);
    while (std::getline(in, line)) {
        if (fields(line) != n) std::abort();
        seen += line.substr(0, 1);
    }
    if (seen.find('A') == std::string::npos || seen.find('B') == std::string::npos ||
        seen.find('C') == std::string::npos)
        std::abort();
    return 0;
}
