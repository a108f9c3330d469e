#include "fit/survey_program.hpp"

#include <ostream>

#include "text/errors.hpp"

namespace zorvek::fit {

namespace {

constexpr const char* commandLine = "the command line";

std::vector<int> chosenRows(const SurveyCommand& c, const std::vector<WellEntry>& wells,
                            const std::filesystem::path& folder) {
    if (!c.rows.empty() && c.failedOnly)
        throw InputError(commandLine, "--rows, --failed-only", "give only one of them");
    std::vector<int> rows;
    if (!c.rows.empty()) {
        rows = parseRowList("--rows", c.rows, static_cast<int>(wells.size()));
    } else if (c.failedOnly) {
        rows = unfinishedRows(wells, folder);
    } else {
        for (const WellEntry& w : wells) rows.push_back(w.row);
    }
    if (c.chunk < 0 || c.task < 0) throw InputError(commandLine, "--task, --chunk", "must be positive");
    if (c.task > 0) {
        const std::size_t k = c.chunk > 0 ? static_cast<std::size_t>(c.chunk) : 1;
        const std::size_t first = (static_cast<std::size_t>(c.task) - 1) * k;
        if (first >= rows.size())
            throw InputError(
                commandLine, "--task " + std::to_string(c.task),
                "no such task: " + std::to_string(rows.size()) + " wells in chunks of " + std::to_string(k));
        rows = std::vector<int>(rows.begin() + static_cast<long>(first),
                                rows.begin() + static_cast<long>(std::min(rows.size(), first + k)));
    } else if (c.chunk > 0) {
        throw InputError(commandLine, "--chunk", "belongs to --task");
    }
    return rows;
}

void tellFailure(std::ostream& err, const WellEntry& w, const std::string& error) {
    err << "zorvek-fit: " << wellLine(w, "failed: " + error) << '\n';
}

}  // namespace

int runSurvey(const SurveyCommand& c, const std::filesystem::path& folder, int threads, const WellFit& fit,
              const std::function<void(int, int)>& progress, std::ostream& out, std::ostream& err) {
    const bool selects = !c.rows.empty() || c.failedOnly || c.task > 0 || c.chunk > 0;
    if (!c.merge.empty()) {
        if (selects || c.force || c.prepare) throw InputError(commandLine, "--merge", "takes no choice of rows");
        const SurveyCounts counts = mergeSurvey(c.merge, &err);
        out << "zorvek-fit: " << countsText(counts) << "; "
            << (std::filesystem::path(c.merge) / "survey-summary.csv").string() << '\n';
        return counts.status();
    }
    if (!c.survey.empty()) {
        // One task of a cluster survey: the wells of the manifest, no merge.
        if (c.outGiven) throw InputError(commandLine, "--out", "the survey folder is the one of --survey");
        if (c.force || c.prepare) throw InputError(commandLine, "--survey", "--force and --prepare belong to --wells");
        const std::vector<WellEntry> wells = readManifest(c.survey);
        const std::vector<int> rows = chosenRows(c, wells, c.survey);
        const int failed = fitWells(
            wells, rows, c.survey, threads, fit,
            [&](const WellEntry& w, const std::string& e) { tellFailure(err, w, e); }, progress);
        return failed > 0 ? 1 : 0;
    }
    if (c.task > 0 || c.chunk > 0) throw InputError(commandLine, "--task, --chunk", "belong to --survey");
    const std::vector<WellEntry> wells = readWells(c.wells);
    prepareSurvey(wells, folder, c.force);
    const std::vector<int> rows = chosenRows(c, wells, folder);
    if (c.prepare) {
        out << rows.size() << ' ' << rowListText(rows) << '\n';
        return 0;
    }
    fitWells(wells, rows, folder, threads, fit, nullptr, progress);
    const SurveyCounts counts = mergeSurvey(folder, &err);
    out << "zorvek-fit: " << countsText(counts) << "; " << (folder / "survey-summary.csv").string() << '\n';
    return counts.status();
}

}  // namespace zorvek::fit
