// The wells file of a survey on arbitrary bytes: every input ends in wells
// or an InputError. Each well has a name and a folder of its own that is a
// plain safe name; the manifest written from them reads back the same.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fit/survey.hpp"
#include "text/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvek::fit;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<WellEntry> wells;
    try {
        wells = parseWells(text, "wells file 'w.csv'", "/base");
    } catch (const zorvek::InputError&) {
        return 0;
    }
    if (wells.empty()) std::abort();
    std::set<std::string> folders;
    for (std::size_t i = 0; i < wells.size(); ++i) {
        const WellEntry& w = wells[i];
        if (w.row != static_cast<int>(i) + 1 || w.well.empty()) std::abort();
        if (w.folder != safeFolderName(w.folder)) std::abort();
        if (!folders.insert(w.folder).second) std::abort();
    }
    const std::vector<WellEntry> back = parseManifest(manifestText(wells), "manifest");
    if (back.size() != wells.size()) std::abort();
    for (std::size_t i = 0; i < wells.size(); ++i)
        if (back[i].well != wells[i].well || back[i].folder != wells[i].folder || back[i].study != wells[i].study ||
            back[i].input != wells[i].input || back[i].observations != wells[i].observations)
            std::abort();
    return 0;
}
