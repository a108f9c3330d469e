#include "fit/survey.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "calibration/fit_input.hpp"
#include "fit/html_report.hpp"
#include "plots/figure.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"

namespace zorvek::fit {

using calibration::csvFields;
using calibration::trimmedField;

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string q = "\"";
    for (const char c : text) q += c == '"' ? std::string("\"\"") : (c == '\n' || c == '\r' ? std::string(" ") : std::string(1, c));
    return q + "\"";
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::filesystem::path& p, const std::string& text) {
    std::ofstream stream;
    openForWriting(stream, p, p.filename().string());
    stream << text;
    closeWritten(stream, p.filename().string());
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

std::vector<WellEntry> readWells(const std::filesystem::path& file) {
    const std::string source = "wells file '" + file.string() + "'";
    std::ifstream in;
    openForReading(in, file, file.string());
    std::string line;
    if (!std::getline(in, line)) throw InputError(source, "line 1", "empty file; expected the header well,study or well,input,observations");
    const auto head = csvFields(line);
    const bool studies = head == std::vector<std::string>{"well", "study"};
    if (!studies && head != std::vector<std::string>{"well", "input", "observations"})
        throw InputError(source, "line 1", "the header must be well,study or well,input,observations");
    const std::filesystem::path folder = file.parent_path();
    auto resolve = [&](const std::string& name) {
        const std::filesystem::path p(name);
        return p.is_absolute() ? p : folder / p;
    };
    std::vector<WellEntry> wells;
    std::set<std::string> folders;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (trimmedField(line).empty()) continue;
        const auto f = csvFields(line);
        if (f.size() != head.size() || f[0].empty())
            throw InputError(source, "line " + std::to_string(lineNumber),
                             "expected " + std::to_string(head.size()) + " fields with a well name");
        WellEntry w;
        w.row = static_cast<int>(wells.size()) + 1;
        w.well = f[0];
        if (studies) {
            w.study = resolve(f[1]);
        } else {
            w.input = resolve(f[1]);
            w.observations = resolve(f[2]);
        }
        // Two names that become the same folder: the later gets its row number.
        w.folder = safeFolderName(w.well);
        if (!folders.insert(w.folder).second) {
            w.folder += "_" + std::to_string(w.row);
            folders.insert(w.folder);
        }
        wells.push_back(std::move(w));
    }
    if (wells.empty()) throw InputError(source, "wells", "the file names no well");
    return wells;
}

int fitWells(const std::vector<WellEntry>& wells, int row, const std::filesystem::path& out, int threads,
             const WellFit& fit, const std::function<void(int, int)>& progress) {
    std::vector<const WellEntry*> todo;
    for (const WellEntry& w : wells)
        if (row <= 0 || w.row == row) todo.push_back(&w);
    if (todo.empty()) throw InputError("the command line", "--row " + std::to_string(row), "no such row in the wells file");
    std::filesystem::create_directories(out);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0}, done{0};
    std::mutex report;
    auto worker = [&] {
        for (std::size_t i; (i = next++) < todo.size();) {
            const WellEntry& w = *todo[i];
            const auto folder = out / w.folder;
            try {
                std::filesystem::create_directories(folder);
                std::filesystem::remove(folder / "fit-error.txt");
                writeAll(folder / "well.txt", w.well + "\n" + std::to_string(w.row) + "\n");
                fit(w, folder);
            } catch (const std::exception& e) {
                ++failed;
                try {
                    writeAll(folder / "fit-error.txt", std::string(e.what()) + "\n");
                } catch (...) {
                }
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
    return failed;
}

int mergeSurvey(const std::filesystem::path& out) {
    struct WellRows {
        int row = 0;
        std::string well, error;
        std::vector<std::string> lines;  // summary rows
    };
    std::vector<WellRows> wells;
    std::string summaryHeader;
    if (!std::filesystem::is_directory(out)) throw FileError("read", out.string(), "no such folder");
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        if (!entry.is_directory() || !std::filesystem::exists(entry.path() / "well.txt")) continue;
        WellRows w;
        std::istringstream id(readAll(entry.path() / "well.txt"));
        std::string rowText;
        std::getline(id, w.well);
        std::getline(id, rowText);
        w.row = std::atoi(rowText.c_str());
        if (std::filesystem::exists(entry.path() / "fit-error.txt")) {
            w.error = trimmedField(readAll(entry.path() / "fit-error.txt"));
            while (!w.error.empty() && w.error.back() == '\n') w.error.pop_back();
        } else if (!std::filesystem::exists(entry.path() / "fit-summary.csv")) {
            w.error = "no fit-summary.csv (the fit of this well did not finish)";
        } else {
            std::istringstream s(readAll(entry.path() / "fit-summary.csv"));
            std::string line;
            std::getline(s, line);
            if (summaryHeader.empty()) summaryHeader = line;
            while (std::getline(s, line))
                if (!trimmedField(line).empty()) w.lines.push_back(line);
        }
        wells.push_back(std::move(w));
    }
    std::sort(wells.begin(), wells.end(), [](const WellRows& a, const WellRows& b) {
        return a.row != b.row ? a.row < b.row : a.well < b.well;
    });
    if (summaryHeader.empty())
        summaryHeader = "model,rank,T,T_low95,T_high95,T_low68,T_high68,eta,pd,beta,cbeta,SS,SIGMA,ME,NOB,chi2,AICc,time_convention,chi2_reduced,p_value,older_share,eta_low95,eta_high95,pd_low95,pd_high95";
    const std::size_t columns = csvFields(summaryHeader).size();
    std::ostringstream s;
    s << "well," << summaryHeader << ",error\n";
    int failed = 0;
    for (const WellRows& w : wells) {
        if (!w.error.empty()) {
            ++failed;
            s << csvField(w.well) << std::string(columns, ',') << ',' << csvField(w.error) << '\n';
            continue;
        }
        for (const std::string& line : w.lines) s << csvField(w.well) << ',' << line << ",\n";
    }
    writeAll(out / "survey-summary.csv", s.str());

    // The survey plot: per well the best rank-1 solution by AICc, sorted by T.
    const auto head = csvFields(summaryHeader);
    auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    const std::size_t cT = column("T"), cLo = column("T_low95"), cHi = column("T_high95"), cA = column("AICc"),
                      cR = column("rank"), cM = column("model");
    struct Point {
        std::string name;
        double t, lo, hi;
    };
    std::vector<Point> points;
    for (const WellRows& w : wells) {
        const std::vector<std::string>* best = nullptr;
        std::vector<std::vector<std::string>> rows;
        for (const auto& line : w.lines) rows.push_back(csvFields(line));
        double bestAicc = INFINITY;
        for (const auto& r : rows) {
            if (r.size() <= std::max({cT, cLo, cHi, cA, cR}) || r[cR] != "1") continue;
            const double a = r[cA].empty() ? INFINITY : std::atof(r[cA].c_str());
            if (!best || a < bestAicc) best = &r, bestAicc = a;
        }
        if (!best) continue;
        const auto& r = *best;
        points.push_back({w.well + " (" + r[cM] + ")", std::atof(r[cT].c_str()),
                          r[cLo].empty() ? NAN : std::atof(r[cLo].c_str()),
                          r[cHi].empty() ? NAN : std::atof(r[cHi].c_str())});
    }
    if (!points.empty()) {
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        plots::Figure figure;
        figure.title = "Mean transit time per well, best model by AICc, with its 95 % interval";
        figure.heightPt = std::max(300, 60 + 14 * static_cast<int>(points.size()));
        plots::Panel panel;
        panel.logX = true;
        panel.xLabel = "mean transit time T [years]";
        plots::Series series;
        series.style = plots::SeriesStyle::Intervals;
        series.colour = plots::paletteColour(0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            panel.yCategories.push_back(points[i].name);
            series.x.push_back(points[i].t);
            series.y.push_back(static_cast<double>(i));
            series.xLow.push_back(std::isfinite(points[i].lo) ? points[i].lo : points[i].t);
            series.xHigh.push_back(std::isfinite(points[i].hi) ? points[i].hi : points[i].t);
        }
        panel.series.push_back(std::move(series));
        figure.panels.push_back(std::move(panel));
        plots::saveFigure(figure, out / "survey-T");
    }
    writeSurveyIndex(out);
    return failed;
}

}  // namespace zorvek::fit
