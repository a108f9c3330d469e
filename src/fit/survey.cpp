#include "fit/survey.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "calibration/fit_input.hpp"
#include "fit/html_report.hpp"
#include "fit/survey_figure.hpp"
#include "text/characters.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {

namespace fs = std::filesystem;
using calibration::csvFields;
using calibration::trimmedField;

namespace {

constexpr std::size_t longestFolder = 64;
constexpr std::size_t mostWells = 1000000;
constexpr const char* partialFolder = ".partial";
constexpr const char* manifestHeader = "row,well,folder,study,input,observations";

// A CSV field: quoted when it holds a comma, a quote or a line break (a line
// break is written as a blank: every record stays on one line).
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string q = "\"";
    for (const char c : text)
        q += c == '"' ? std::string("\"\"") : (c == '\n' || c == '\r' ? std::string(" ") : std::string(1, c));
    return q + "\"";
}

// The fields of one CSV record on one line, quotes as csvField writes them.
std::vector<std::string> quotedFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A token as a message shows it: at most 40 bytes, control bytes escaped.
std::string shown(std::string_view token) {
    constexpr std::size_t longest = 40;
    std::string text = printable(token.substr(0, characterBoundary(token, longest)));
    if (token.size() > longest) text += "...";
    return "'" + text + "'";
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream stream;
    openForWriting(stream, p, p.string());
    stream << text;
    closeWritten(stream, p.string());
}

// Written whole or not at all: a temporary name in the same folder, then renamed.
void writeWhole(const fs::path& p, const std::string& text) {
    const fs::path temporary = p.parent_path() / ("." + p.filename().string() + ".tmp");
    writeAll(temporary, text);
    std::error_code e;
    fs::rename(temporary, p, e);
    if (e) {
        fs::remove(temporary, e);
        throw FileError("write", p.string(), e.message());
    }
}

std::string hash8(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    const auto folded = static_cast<std::uint32_t>(h ^ (h >> 32));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", folded);
    return hex;
}

bool reserved(const std::string& name) { return name == "logs" || name.rfind("survey-", 0) == 0; }

// Lines of a text: a trailing '\r' dropped, each at most maxLineLength bytes.
std::vector<std::string> textLines(std::string_view text, const std::string& source) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > maxLineLength)
            throw InputError(source, "line " + std::to_string(lines.size() + 1),
                             "line too long: more than " + std::to_string(maxLineLength) + " bytes");
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string errorFromFile(const fs::path& p) {
    std::string e = trimmedField(readAll(p));
    for (char& c : e)
        if (c == '\n' || c == '\r') c = ' ';
    return e.empty() ? "failed (fit-error.txt is empty)" : e;
}

// The well a finished folder names in its well.txt: its name and row.
bool namesWell(const fs::path& folder, const WellEntry& w) {
    std::istringstream id(readAll(folder / "well.txt"));
    std::string name, row;
    std::getline(id, name);
    std::getline(id, row);
    return name == w.well && row == std::to_string(w.row);
}

}  // namespace

std::string safeFolderName(const std::string& well) {
    std::string name;
    for (const char c : well) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        name += ok ? c : '_';
    }
    if (name.empty() || name.front() == '.' || name.front() == '-') name = "well_" + name;
    return name;
}

void assignFolders(std::vector<WellEntry>& wells) {
    std::set<std::string> taken;
    for (WellEntry& w : wells) {
        std::string name = safeFolderName(w.well);
        if (reserved(name)) name = "well_" + name;
        if (name != w.well || name.size() > longestFolder) name = name.substr(0, longestFolder) + "-" + hash8(w.well);
        while (!taken.insert(name).second) {
            name += "-r" + std::to_string(w.row);  // "survey" twice: survey-r<row> is a name of the survey's own
            if (reserved(name)) name = "well_" + name;
        }
        w.folder = name;
    }
}

std::vector<WellEntry> parseWells(std::string_view text, const std::string& source, const fs::path& base) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<std::string> lines = textLines(text, source);
    if (lines.empty() || trimmedField(lines.front()).empty())
        throw InputError(source, "line 1",
                         lines.empty() ? "empty file; expected the header well,study or well,input,observations"
                                       : "no header; expected well,study or well,input,observations");
    const auto head = csvFields(lines.front());
    const bool studies = head == std::vector<std::string>{"well", "study"};
    if (!studies && head != std::vector<std::string>{"well", "input", "observations"})
        throw InputError(source, "line 1",
                         "the header must be well,study or well,input,observations, not " + shown(lines.front()));
    auto resolve = [&](const std::string& name) {
        const fs::path p(name);
        return (p.is_absolute() ? p : base / p).lexically_normal();
    };
    std::vector<WellEntry> wells;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string item = "line " + std::to_string(i + 1);
        if (trimmedField(lines[i]).empty()) continue;
        const auto f = csvFields(lines[i]);
        if (f.size() != head.size())
            throw InputError(source, item,
                             "expected " + std::to_string(head.size()) + " fields, found " + std::to_string(f.size()) +
                                 " in " + shown(lines[i]));
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (f[k].empty()) throw InputError(source, item, "the " + head[k] + " field is empty");
            // A name or path is one line of text: the manifest holds each on one line.
            if (std::any_of(f[k].begin(), f[k].end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }))
                throw InputError(source, item, "the " + head[k] + " field holds a control byte: " + shown(f[k]));
        }
        if (wells.size() == mostWells)
            throw InputError(source, item, "more than " + std::to_string(mostWells) + " wells");
        WellEntry w;
        w.row = static_cast<int>(wells.size()) + 1;
        w.well = f[0];
        if (studies) {
            w.study = resolve(f[1]);
        } else {
            w.input = resolve(f[1]);
            w.observations = resolve(f[2]);
        }
        wells.push_back(std::move(w));
    }
    if (wells.empty()) throw InputError(source, "wells", "the file names no well");
    assignFolders(wells);
    return wells;
}

std::vector<WellEntry> readWells(const fs::path& file) {
    const std::string source = "wells file '" + file.string() + "'";
    std::ifstream in;
    openForReading(in, file, file.string());
    // Read once, in blocks, with the line cap checked as the text grows: an
    // endless line (/dev/zero) stops at 1 MiB.
    std::string text;
    std::size_t lineStart = 0;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        const std::size_t lastBreak = text.rfind('\n');
        if (lastBreak != std::string::npos && lastBreak >= lineStart) lineStart = lastBreak + 1;
        if (text.size() - lineStart > maxLineLength + 1) {
            const long line = std::count(text.begin(), text.begin() + static_cast<long>(lineStart), '\n') + 1;
            throw InputError(source, "line " + std::to_string(line),
                             "line too long: more than " + std::to_string(maxLineLength) + " bytes");
        }
        if (text.size() > 64 * maxLineLength * 16) throw InputError(source, "wells", "the file is larger than 1 GiB");
    }
    std::error_code e;
    const bool regular = fs::is_regular_file(file, e);
    const fs::path base = fs::absolute(regular ? file.parent_path() : fs::path("."), e);
    return parseWells(text, source, base);
}

std::string manifestText(const std::vector<WellEntry>& wells) {
    std::string s = std::string(manifestHeader) + "\n";
    for (const WellEntry& w : wells)
        s += std::to_string(w.row) + "," + csvField(w.well) + "," + csvField(w.folder) + "," +
             csvField(w.study.string()) + "," + csvField(w.input.string()) + "," + csvField(w.observations.string()) +
             "\n";
    return s;
}

std::vector<WellEntry> parseManifest(std::string_view text, const std::string& source) {
    const std::vector<std::string> lines = textLines(text, source);
    if (lines.empty() || lines.front() != manifestHeader)
        throw InputError(source, "line 1", std::string("expected the header ") + manifestHeader);
    std::vector<WellEntry> wells;
    std::set<std::string> folders;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::string item = "line " + std::to_string(i + 1);
        const auto f = quotedFields(lines[i]);
        if (f.size() != 6) throw InputError(source, item, "expected 6 fields");
        WellEntry w;
        w.row = static_cast<int>(wells.size()) + 1;
        if (f[0] != std::to_string(w.row)) throw InputError(source, item, "expected row " + std::to_string(w.row));
        w.well = f[1];
        w.folder = f[2];
        // The folder is a name under the survey folder, never a path.
        if (w.well.empty() || w.folder != safeFolderName(w.folder) || reserved(w.folder) ||
            !folders.insert(w.folder).second)
            throw InputError(source, item, "not a well with a folder of its own: " + shown(w.folder));
        w.study = f[3];
        w.input = f[4];
        w.observations = f[5];
        if (w.study.empty() == (w.input.empty() || w.observations.empty()))
            throw InputError(source, item, "expected a study or an input and an observation file");
        wells.push_back(std::move(w));
    }
    if (wells.empty()) throw InputError(source, "wells", "the manifest names no well");
    return wells;
}

std::vector<WellEntry> readManifest(const fs::path& out) {
    const fs::path file = out / manifestName;
    std::error_code e;
    if (!fs::is_regular_file(file, e))
        throw FileError("read", file.string(),
                        "no such file: the folder holds no survey (the first step of a survey writes it)");
    return parseManifest(readAll(file), "survey manifest '" + file.string() + "'");
}

void prepareSurvey(const std::vector<WellEntry>& wells, const fs::path& out, bool force) {
    fs::create_directories(out);
    const std::string text = manifestText(wells);
    const fs::path file = out / manifestName;
    std::error_code e;
    if (fs::exists(file, e)) {
        const std::string old = readAll(file);
        if (old == text) return;
        if (!force)
            throw InputError("the command line", "--out " + out.string(),
                             "the folder holds another survey (" + std::string(manifestName) +
                                 " differs); give --force to replace it, or another folder");
        // The other survey's own files go: its wells' folders (those that
        // say they are wells), the unfinished ones, logs and summary.
        std::vector<WellEntry> previous;
        try {
            previous = parseManifest(old, file.string());
        } catch (const InputError&) {}
        for (const WellEntry& w : previous)
            if (fs::exists(out / w.folder / "well.txt", e)) fs::remove_all(out / w.folder);
        for (const char* name : {partialFolder, "logs"}) fs::remove_all(out / name);
        for (const char* name : {"survey-summary.csv", "survey-T.png", "survey-T.svg"}) fs::remove(out / name, e);
    }
    writeWhole(file, text);
}

std::vector<int> parseRowList(const std::string& option, const std::string& text, int rows) {
    std::set<int> chosen;
    std::istringstream in(text);
    std::string part;
    auto bad = [&](const std::string& why) { return InputError("the command line", option + " " + shown(text), why); };
    auto number = [&](const std::string& s) {
        const std::optional<int> v = parseInteger(s);
        if (!v || s.empty() || s[0] == '+' || s[0] == '-') throw bad("not a row number: " + shown(s));
        if (*v < 1 || *v > rows)
            throw bad("row " + s + " is not a row of the survey (1 to " + std::to_string(rows) + ")");
        return *v;
    };
    while (std::getline(in, part, ',')) {
        const std::size_t dash = part.find('-');
        if (dash == std::string::npos) {
            chosen.insert(number(part));
            continue;
        }
        const int a = number(part.substr(0, dash)), b = number(part.substr(dash + 1));
        if (a > b) throw bad("the range " + shown(part) + " is inverted");
        for (int r = a; r <= b; ++r) chosen.insert(r);
    }
    if (chosen.empty() || (!text.empty() && text.back() == ',')) throw bad("expected rows such as 3,7,10-20");
    return {chosen.begin(), chosen.end()};
}

std::string rowListText(const std::vector<int>& rows) {
    std::string s;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        if (!s.empty()) s += ',';
        s += std::to_string(rows[i]);
        if (j > i) s += "-" + std::to_string(rows[j]);
        i = j + 1;
    }
    return s;
}

WellStatus wellStatus(const fs::path& out, const WellEntry& w) {
    std::error_code e;
    const fs::path folder = out / w.folder;
    if (fs::exists(folder / "well.txt", e) && namesWell(folder, w)) {
        if (fs::exists(folder / "fit-error.txt", e))
            return {WellState::Failed, errorFromFile(folder / "fit-error.txt")};
        if (fs::exists(folder / "fit-summary.csv", e)) return {WellState::Fitted, ""};
        return {WellState::DidNotFinish, "did not finish (its folder has no fit-summary.csv)"};
    }
    const fs::path partial = out / partialFolder / w.folder;
    if (fs::exists(partial / "fit-error.txt", e) && namesWell(partial, w))
        return {WellState::Failed, errorFromFile(partial / "fit-error.txt")};
    if (fs::exists(partial, e)) return {WellState::DidNotFinish, "did not finish"};
    return {WellState::NeverRan, "never ran"};
}

std::vector<int> unfinishedRows(const std::vector<WellEntry>& wells, const fs::path& out) {
    std::vector<int> rows;
    for (const WellEntry& w : wells)
        if (wellStatus(out, w).state != WellState::Fitted) rows.push_back(w.row);
    return rows;
}

int fitWells(const std::vector<WellEntry>& wells, const std::vector<int>& rows, const fs::path& out, int threads,
             const WellFit& fit, const WellFailure& failure, const std::function<void(int, int)>& progress) {
    std::vector<const WellEntry*> todo;
    for (const int r : rows) todo.push_back(&wells.at(static_cast<std::size_t>(r - 1)));
    fs::create_directories(out / partialFolder);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0}, done{0};
    std::atomic<bool> stopped{false};
    std::mutex report;
    auto worker = [&] {
        for (std::size_t i; !stopped && (i = next++) < todo.size();) {
            const WellEntry& w = *todo[i];
            const fs::path partial = out / partialFolder / w.folder, final = out / w.folder;
            std::string error;
            try {
                fs::remove_all(partial);
                fs::create_directories(partial);
                writeAll(partial / "well.txt", w.well + "\n" + std::to_string(w.row) + "\n");
                std::error_code e;
                if (fs::exists(final, e) && !fs::exists(final / "well.txt", e))
                    throw FileError("replace", final.string(),
                                    "it exists and is not the folder of a well (no well.txt)");
                fs::remove_all(final);
                try {
                    fit(w, partial);
                } catch (const SurveyStopped&) {
                    stopped = true;
                    continue;
                } catch (const std::exception& x) {
                    error = x.what();
                    writeAll(partial / "fit-error.txt", error + "\n");
                }
                fs::rename(partial, final);
            } catch (const std::exception& x) {
                // Not even its folder could be made or put in place: the
                // message stays in the unfinished folder, when it can.
                if (error.empty()) error = x.what();
                try {
                    if (fs::exists(partial / "well.txt")) writeAll(partial / "fit-error.txt", error + "\n");
                } catch (const std::exception&) {}
            }
            if (!error.empty()) {
                ++failed;
                std::lock_guard lock(report);
                if (failure) failure(w, error);
            }
            const int d = ++done;
            if (progress) {
                std::lock_guard lock(report);
                progress(d, static_cast<int>(todo.size()));
            }
        }
    };
    const int n = std::max(1, std::min<int>(threads, static_cast<int>(todo.size())));
    if (n == 1) {
        worker();
    } else {
        std::vector<std::jthread> pool;
        for (int t = 0; t < n; ++t) pool.emplace_back(worker);
    }
    std::error_code e;
    fs::remove(out / partialFolder, e);  // when empty: no well left unfinished
    return failed;
}

std::string wellLine(const WellEntry& w, const std::string& what) {
    return "well " + shown(w.well) + " (row " + std::to_string(w.row) + "): " + printable(what);
}

std::string countsText(const SurveyCounts& c) {
    return std::to_string(c.wells) + (c.wells == 1 ? " well: " : " wells: ") + std::to_string(c.fitted) + " fitted, " +
           std::to_string(c.failed) + " failed, " + std::to_string(c.missing) + " missing";
}

SurveyCounts mergeSurvey(const fs::path& out, std::ostream* messages, int listed) {
    const std::vector<WellEntry> wells = readManifest(out);
    struct Rows {
        WellStatus status;
        std::vector<std::string> head;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Rows> merged;
    // The columns: those of the first well that has them, then any other
    // well's further columns in the order they come (the posterior's).
    std::vector<std::string> columns;
    SurveyCounts counts;
    counts.wells = static_cast<int>(wells.size());
    for (const WellEntry& w : wells) {
        Rows r;
        r.status = wellStatus(out, w);
        if (r.status.state == WellState::Fitted) {
            const std::vector<std::string> lines =
                textLines(readAll(out / w.folder / "fit-summary.csv"), (out / w.folder / "fit-summary.csv").string());
            std::string first = lines.empty() ? "" : lines.front();
            if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
            r.head = csvFields(first);
            std::set<std::string> seen;
            for (const std::string& c : r.head) {
                if (c.empty() || !seen.insert(c).second) {
                    r.status = {WellState::Failed, "fit-summary.csv has an empty or repeated column " + shown(c)};
                    break;
                }
            }
            for (std::size_t i = 1; i < lines.size() && r.status.state == WellState::Fitted; ++i) {
                if (trimmedField(lines[i]).empty()) continue;
                auto f = csvFields(lines[i]);
                if (f.size() != r.head.size()) {
                    r.status = {WellState::Failed, "fit-summary.csv line " + std::to_string(i + 1) + " has " +
                                                       std::to_string(f.size()) + " fields under " +
                                                       std::to_string(r.head.size()) + " columns"};
                    break;
                }
                r.rows.push_back(std::move(f));
            }
            if (r.status.state == WellState::Fitted) {
                for (const std::string& c : r.head)
                    if (std::find(columns.begin(), columns.end(), c) == columns.end()) columns.push_back(c);
            } else {
                r.rows.clear();
            }
        }
        switch (r.status.state) {
            case WellState::Fitted:
                ++counts.fitted;
                break;
            case WellState::Failed:
                ++counts.failed;
                break;
            default:
                ++counts.missing;
                break;
        }
        merged.push_back(std::move(r));
    }
    if (columns.empty())
        columns = csvFields(
            "model,rank,T,T_low95,T_high95,T_low68,T_high68,eta,pd,beta,cbeta,SS,SIGMA,ME,NOB,chi2,AICc,time_"
            "convention,"
            "chi2_reduced,p_value,older_share,eta_low95,eta_high95,pd_low95,pd_high95,error_model,relative_error_pct,"
            "alpha,upper_ratio,lower_ratio,uz_lag,fraction,T2,shape2,shape2_name,mean_age");

    std::ostringstream s;
    s << "well";
    for (const std::string& c : columns) s << ',' << csvField(c);
    s << ",status,error\n";
    const std::string blank(columns.size(), ',');
    int told = 0;
    for (std::size_t k = 0; k < wells.size(); ++k) {
        const WellEntry& w = wells[k];
        const Rows& r = merged[k];
        if (r.status.state == WellState::Fitted && !r.rows.empty()) {
            std::vector<std::size_t> at;  // column of the summary -> field of the well, or npos
            for (const std::string& c : columns)
                at.push_back(static_cast<std::size_t>(std::find(r.head.begin(), r.head.end(), c) - r.head.begin()));
            for (const auto& row : r.rows) {
                s << csvField(w.well);
                for (const std::size_t i : at) s << ',' << (i < row.size() ? csvField(row[i]) : "");
                s << ",fitted,\n";
            }
            continue;
        }
        const char* status = r.status.state == WellState::Fitted   ? "fitted"
                             : r.status.state == WellState::Failed ? "failed"
                                                                   : "missing";
        const std::string error = r.status.state == WellState::Fitted ? "no solution" : r.status.error;
        s << csvField(w.well) << blank << ',' << status << ',' << csvField(error) << '\n';
        if (messages && r.status.state != WellState::Fitted) {
            if (told < listed)
                *messages << "zorvek-fit: "
                          << wellLine(w, (r.status.state == WellState::Failed ? "failed: " : "") + r.status.error)
                          << '\n';
            else if (told == listed)
                *messages << "zorvek-fit: ... and more; every well not fitted has its row in survey-summary.csv\n";
            ++told;
        }
    }
    writeWhole(out / "survey-summary.csv", s.str());

    // The survey figure: per well the best rank-1 solution by AICc.
    auto column = [&](const Rows& r, const char* name) {
        return static_cast<std::size_t>(std::find(r.head.begin(), r.head.end(), name) - r.head.begin());
    };
    auto number = [](const std::string& text) {
        const std::optional<double> v = parseReal(text);
        return v ? *v : NAN;
    };
    std::vector<SurveyPoint> points;
    std::vector<SurveyIndexRow> index;
    for (std::size_t k = 0; k < wells.size(); ++k) {
        const Rows& r = merged[k];
        SurveyIndexRow& entry = index.emplace_back();
        entry.row = wells[k].row;
        entry.well = wells[k].well;
        entry.folder = wells[k].folder;
        entry.status = r.status.state == WellState::Fitted   ? "fitted"
                       : r.status.state == WellState::Failed ? "failed"
                                                             : "missing";
        entry.error = r.status.state == WellState::Fitted ? "" : r.status.error;
        const std::size_t cT = column(r, "T"), cLo = column(r, "T_low95"), cHi = column(r, "T_high95"),
                          cA = column(r, "AICc"), cR = column(r, "rank"), cM = column(r, "model");
        if (std::max({cT, cLo, cHi, cA, cR, cM}) >= r.head.size()) continue;
        const std::vector<std::string>* best = nullptr;
        double bestAicc = INFINITY;
        for (const auto& row : r.rows) {
            if (row[cR] != "1") continue;
            const double a = number(row[cA]);
            const double key = std::isfinite(a) ? a : INFINITY;
            if (!best || key < bestAicc) best = &row, bestAicc = key;
        }
        if (!best) {
            if (r.status.state == WellState::Fitted) entry.error = "no solution";
            continue;
        }
        const auto& row = *best;
        entry.model = row[cM];
        entry.t = row[cT];
        entry.low = row[cLo];
        entry.high = row[cHi];
        points.push_back({wells[k].well + " (" + row[cM] + ")", number(row[cT]), number(row[cLo]), number(row[cHi])});
    }
    std::error_code e;
    for (const char* name : {"survey-T.png", "survey-T.svg"}) fs::remove(out / name, e);
    drawSurveyFigure(std::move(points), out / "survey-T");
    writeSurveyIndex(out, index);
    return counts;
}

}  // namespace zorvek::fit
