#include "fit/html_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "calibration/fit_input.hpp"
#include "plots/text.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {
using calibration::csvFields;
using calibration::trimmedField;

namespace {

namespace fs = std::filesystem;

using plots::xmlEscaped;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("read", path.string(), std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page written whole: under a temporary name, then renamed.
void writePage(const fs::path& path, const std::string& page) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw FileError("create", temporary.string(), std::strerror(errno));
        out << page;
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw FileError("write", temporary.string(), std::strerror(errno));
        }
    }
    std::error_code e;
    fs::rename(temporary, path, e);
    if (e) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw FileError("rename", path.string(), e.message());
    }
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Styles of both pages: plain, printable, the warnings boxed in amber.
const char* const style = R"(<style>
body { font-family: sans-serif; max-width: 1100px; margin: 1.5em auto; padding: 0 1em; color: #222; line-height: 1.4; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; border-bottom: 1px solid #ccc; padding-bottom: 0.15em; margin-top: 1.6em; }
div.table { overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em; }
p.note { font-size: 0.8em; color: #666; margin-top: 0; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
table.summary th { background: none; border: none; padding-right: 1em; font-weight: bold; }
table.summary td { border: none; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.warnings { background: #fff3cd; border: 1px solid #e0a800; border-left: 6px solid #e0a800; padding: 0.4em 1em; margin: 1em 0; }
.warnings.none { background: #eef7ee; border-color: #7a7; }
.warnings h2 { border: none; margin-top: 0.2em; }
tr.failed td { background: #fdecea; }
pre { background: #f7f7f7; padding: 0.6em; overflow-x: auto; font-size: 0.85em; }
figure { margin: 1.2em 0; }
figure svg { max-width: 100%; height: auto; border: 1px solid #eee; }
figcaption { font-size: 0.9em; color: #555; }
</style>
)";

// Marks each figure that the browser drew with a size (for a reader nothing
// changes): the page's element gets data-figures="drawn of all".
const char* const figureCheck = R"(<script>
window.addEventListener('load', function () {
  var figures = document.querySelectorAll('figure svg');
  var drawn = 0;
  figures.forEach(function (svg) { var r = svg.getBoundingClientRect(); if (r.width > 0 && r.height > 0) drawn++; });
  document.documentElement.setAttribute('data-figures', drawn + ' of ' + figures.length);
});
</script>
)";

std::string pageStart(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + xmlEscaped(title) +
           "</title>\n" + style + figureCheck + "</head>\n<body>\n";
}

// A number cell is right-aligned.
bool numeric(const std::string& cell) {
    if (cell.empty()) return false;
    char* end = nullptr;
    std::strtod(cell.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// A number of a CSV file to four significant digits (as written when shorter).
std::string shortNumber(const std::string& cell) {
    if (cell.size() <= 7 || !numeric(cell)) return xmlEscaped(cell);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.4g", std::strtod(cell.c_str(), nullptr));
    return shown;
}

// A number cell of the tables, the value as written in the CSV file in its tooltip.
std::string numberCell(const std::string& cell) {
    const std::string shown = shortNumber(cell);
    if (shown == cell) return "<td class=\"number\">" + xmlEscaped(cell) + "</td>";
    return "<td class=\"number\" title=\"" + xmlEscaped(cell) + "\">" + shown + "</td>";
}

std::string csvTable(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    if (lines.empty()) return "";
    std::ostringstream s;
    s << "<div class=\"table\"><table>\n<tr>";
    for (const std::string& h : csvFields(lines.front())) s << "<th>" << xmlEscaped(h) << "</th>";
    s << "</tr>\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (trimmedField(lines[i]).empty()) continue;
        s << "<tr>";
        for (const std::string& c : csvFields(lines[i]))
            s << (numeric(c) ? numberCell(c) : "<td>" + xmlEscaped(c) + "</td>");
        s << "</tr>\n";
    }
    s << "</table></div>\n<p class=\"note\">Numbers to four digits; the file has them in full (shown on pointing at a "
         "number).</p>\n";
    return s.str();
}

std::string preBlock(const std::vector<std::string>& lines) {
    std::string s = "<pre>";
    for (const std::string& l : lines) s += xmlEscaped(l) + "\n";
    return s + "</pre>\n";
}

// The parts of fit-report.txt.
struct TextReport {
    std::string title;
    std::vector<std::pair<std::string, std::string>> summary;  // "Station" -> value
    std::vector<std::string> models, ranking, warnings, notes, posterior;
};

TextReport parseTextReport(const std::string& text) {
    TextReport r;
    const std::vector<std::string> lines = linesOf(text);
    std::size_t i = 0;
    if (i < lines.size()) r.title = lines[i++];
    while (i < lines.size() && (lines[i].empty() || startsWith(lines[i], "==="))) ++i;
    // The summary block: "Key:   value" lines, continuations indented.
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& l = lines[i];
        const auto colon = l.find(':');
        if (!startsWith(l, " ") && colon != std::string::npos)
            r.summary.emplace_back(l.substr(0, colon), trimmedField(l.substr(colon + 1)));
        else if (!r.summary.empty())
            r.summary.back().second += "\n" + trimmedField(l);
    }
    // Then the models, the ranking, the warnings, the notes and the posterior.
    enum class Part { Models, Ranking, Warnings, Notes, Posterior } part = Part::Models;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (startsWith(l, "Models by AICc"))
            part = Part::Ranking;
        else if (l == "Warnings:") {
            part = Part::Warnings;
            continue;
        } else if (startsWith(l, "How to read"))
            part = Part::Notes;
        else if (startsWith(l, "POSTERIOR"))
            part = Part::Posterior;
        switch (part) {
            case Part::Models:
                r.models.push_back(l);
                break;
            case Part::Ranking:
                r.ranking.push_back(l);
                break;
            case Part::Warnings:
                if (startsWith(l, "  - "))
                    r.warnings.push_back(l.substr(4));
                else if (startsWith(l, "    ") && !r.warnings.empty())
                    r.warnings.back() += " " + trimmedField(l);
                break;
            case Part::Notes:
                r.notes.push_back(l);
                break;
            case Part::Posterior:
                r.posterior.push_back(l);
                if (l.find("WARNING") != std::string::npos) r.warnings.push_back("posterior: " + trimmedField(l));
                break;
        }
    }
    while (!r.models.empty() && r.models.back().empty()) r.models.pop_back();
    while (!r.ranking.empty() && r.ranking.back().empty()) r.ranking.pop_back();
    return r;
}

// The SVGs of a well's folder in reading order: curves, curves per tracer,
// profile, maps and distributions, corner plots.
std::vector<fs::path> figuresOf(const fs::path& folder) {
    std::vector<fs::path> maps, corners, out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".svg") continue;
        if (startsWith(name, "fit-map-") || startsWith(name, "fit-distribution-"))
            maps.push_back(e.path());
        else if (startsWith(name, "posterior-corner-"))
            corners.push_back(e.path());
    }
    std::sort(maps.begin(), maps.end());
    std::sort(corners.begin(), corners.end());
    for (const char* name : {"fit-curves.svg", "fit-curves-tracers.svg", "fit-profile.svg"})
        if (fs::exists(folder / name)) out.push_back(folder / name);
    out.insert(out.end(), maps.begin(), maps.end());
    out.insert(out.end(), corners.begin(), corners.end());
    return out;
}

// The text of the SVG's own <title>, for the caption.
std::string svgTitle(const std::string& svg) {
    const auto start = svg.find("<title>");
    const auto end = start == std::string::npos ? start : svg.find("</title>", start);
    return end == std::string::npos ? "" : svg.substr(start + 7, end - start - 7);  // already escaped
}

std::string figureBlock(const fs::path& file, int number) {
    const std::string svg = readFile(file);
    return "<figure id=\"figure-" + std::to_string(number) + "\">\n" +
           inlineSvg(svg, "f" + std::to_string(number) + "-") + "\n<figcaption>Figure " + std::to_string(number) +
           ": " + svgTitle(svg) + " (" + xmlEscaped(file.filename().string()) +
           ", also as PNG)</figcaption>\n</figure>\n";
}

std::string warningsBlock(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return "<div class=\"warnings none\" id=\"warnings\"><h2>Warnings</h2><p>none</p></div>\n";
    std::string s = "<div class=\"warnings\" id=\"warnings\"><h2>Warnings</h2>\n<ul>\n";
    for (const std::string& w : warnings) s += "<li>" + xmlEscaped(w) + "</li>\n";
    return s + "</ul>\n</div>\n";
}

}  // namespace

std::string inlineSvg(const std::string& svg, const std::string& prefix) {
    std::string text = svg;
    if (startsWith(text, "<?xml")) {
        const auto end = text.find("?>");
        text.erase(0, end == std::string::npos ? 0 : end + 2);
        while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.erase(0, 1);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    static constexpr const char* openings[] = {" id=\"", "href=\"#", "url(#"};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = std::string::npos, length = 0;
        for (const char* o : openings) {
            const std::size_t p = text.find(o, at);
            if (p < next) next = p, length = std::strlen(o);
        }
        if (next == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, next + length - at);
        out += prefix;
        at = next + length;
    }
    return out;
}

void writeHtmlReport(const fs::path& folder) {
    const TextReport r = parseTextReport(readFile(folder / "fit-report.txt"));
    const std::string summary = readFile(folder / "fit-summary.csv");
    std::string well, station;
    for (const auto& [key, value] : r.summary) {
        if (key == "Well") well = value;
        if (key == "Station") station = value;
    }
    std::ostringstream s;
    s << pageStart("ZORVEK calibration: well " + well);
    s << "<h1>Calibration of well " << xmlEscaped(well) << (station.empty() ? "" : ", station " + xmlEscaped(station))
      << "</h1>\n<p>" << xmlEscaped(r.title) << "</p>\n";
    s << "<h2>Summary</h2>\n<table class=\"summary\">\n";
    for (const auto& [key, value] : r.summary) {
        std::string shown = xmlEscaped(value);
        for (std::size_t p; (p = shown.find('\n')) != std::string::npos;) shown.replace(p, 1, "<br>");
        s << "<tr><th>" << xmlEscaped(key) << "</th><td>" << shown << "</td></tr>\n";
    }
    s << "</table>\n";
    s << warningsBlock(r.warnings);
    if (!r.ranking.empty()) s << "<h2>Models compared</h2>\n" << preBlock(r.ranking);
    s << "<h2>Solutions (fit-summary.csv)</h2>\n" << csvTable(summary);
    if (fs::exists(folder / "fit-tracers.csv"))
        s << "<h2>Each tracer at each solution (fit-tracers.csv)</h2>\n"
          << csvTable(readFile(folder / "fit-tracers.csv"));
    s << "<h2>Each model's solutions</h2>\n" << preBlock(r.models);
    s << "<h2>Figures</h2>\n";
    int number = 0;
    for (const fs::path& f : figuresOf(folder)) s << figureBlock(f, ++number);
    if (!r.posterior.empty()) s << "<h2>Posterior</h2>\n" << preBlock(r.posterior);
    if (!r.notes.empty()) s << "<h2>Notes</h2>\n" << preBlock(r.notes);
    s << "</body>\n</html>\n";
    writePage(folder / "fit-report.html", s.str());
}

void writeSurveyIndex(const fs::path& out, const std::vector<SurveyIndexRow>& wells) {
    const auto failed =
        std::count_if(wells.begin(), wells.end(), [](const SurveyIndexRow& w) { return w.status != "fitted"; });
    std::ostringstream s;
    s << pageStart("ZORVEK survey: " + out.filename().string());
    s << "<h1>Survey of " << wells.size() << " wells</h1>\n";
    if (failed > 0) {
        s << "<div class=\"warnings\" id=\"warnings\"><h2>Warnings</h2><p>" << failed << " of " << wells.size()
          << " wells were not fitted (failed or missing); they are listed in the table with their error.</p></div>\n";
    } else {
        s << "<div class=\"warnings none\" id=\"warnings\"><h2>Warnings</h2><p>none: every well was fitted</p></div>\n";
    }
    s << "<h2>Wells</h2>\n<table>\n<tr><th>row</th><th>well</th><th>best model by AICc</th><th>T</th>"
         "<th>95 % interval of T</th><th>status</th><th>error</th></tr>\n";
    for (const SurveyIndexRow& w : wells) {
        const std::string name = xmlEscaped(w.well);
        const bool page = !w.folder.empty() && fs::exists(out / w.folder / "fit-report.html");
        const std::string link =
            page ? "<a href=\"" + xmlEscaped(w.folder) + "/fit-report.html\">" + name + "</a>" : name;
        s << (w.status == "fitted" ? "<tr>" : "<tr class=\"failed\">") << "<td class=\"number\">" << w.row
          << "</td><td>" << link << "</td><td>" << xmlEscaped(w.model) << "</td>"
          << (numeric(w.t) ? numberCell(w.t) : "<td></td>") << "<td>"
          << (w.low.empty() ? "" : shortNumber(w.low) + " to " + shortNumber(w.high)) << "</td><td>"
          << xmlEscaped(w.status) << "</td><td>" << xmlEscaped(w.error) << "</td></tr>\n";
    }
    s << "</table>\n<p>All rows: survey-summary.csv.</p>\n";
    if (fs::exists(out / "survey-T.svg")) s << "<h2>Figure</h2>\n" << figureBlock(out / "survey-T.svg", 1);
    s << "</body>\n</html>\n";
    writePage(out / "survey-index.html", s.str());
}

}  // namespace zorvek::fit
