// The [model] and [model.second] tables of a study: the models of the
// field, a binary mixture, a tabulated distribution, and their refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "calibration/study.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {
namespace {

const std::filesystem::path examples = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "multi-tracer";
const std::string tracers =
    "[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n"
    "[[tracer]]\ninput = \"helium.dat\"\nobservations = \"w12-helium.csv\"\n";

// A study file (and any extra file) next to the example data, removed afterwards.
struct Files {
    std::vector<std::filesystem::path> paths;
    std::filesystem::path add(const std::string& name, const std::string& text) {
        paths.push_back(examples / name);
        std::ofstream(paths.back()) << text;
        return paths.back();
    }
    ~Files() {
        for (const auto& p : paths) std::filesystem::remove(p);
    }
};

TEST(StudyModel, TheModelsOfTheFieldTheirRangesAndAMixture) {
    Files f;
    const Study gamma = loadStudy(
        f.add(".study-model-gamma.toml", tracers + "[model]\nkind = \"gamma\"\nalpha = [0.5, 4]\nuz_lag = 3\n"));
    ASSERT_EQ(gamma.request.fieldModels.size(), 1u);
    EXPECT_TRUE(gamma.request.models.empty());
    const FieldModel& g = gamma.request.fieldModels.front();
    EXPECT_EQ(fieldModelName(g), "gamma");
    EXPECT_EQ(g.first.alpha.low, 0.5);
    EXPECT_EQ(g.first.alpha.high, 4);
    EXPECT_EQ(g.uzLag.low, 3);
    EXPECT_TRUE(g.uzLag.fixed());

    const Study all = loadStudy(f.add(".study-model-all.toml", tracers));
    EXPECT_EQ(all.request.models.size(), 4u);
    ASSERT_EQ(all.request.fieldModels.size(), 2u);
    EXPECT_EQ(fieldModelName(all.request.fieldModels[0]), "partial-exponential");
    EXPECT_EQ(fieldModelName(all.request.fieldModels[1]), "gamma");
    const Study classic = loadStudy(f.add(".study-model-classic.toml", "time = \"classic\"\n" + tracers));
    EXPECT_EQ(classic.request.models.size(), 4u);
    EXPECT_TRUE(classic.request.fieldModels.empty());

    const Study mix = loadStudy(
        f.add(".study-model-mix.toml", tracers + "[model]\nkind = \"partial-exponential\"\nupper_ratio = 0.16\n"
                                                 "lower_ratio = 0.85\n[model.second]\nkind = \"partial-exponential\"\n"
                                                 "T = [1000, 30000]\nupper_ratio = 0.16\nlower_ratio = 0.85\n"
                                                 "fraction = [0.3, 1]\n"));
    ASSERT_EQ(mix.request.fieldModels.size(), 1u);
    const FieldModel& m = mix.request.fieldModels.front();
    EXPECT_EQ(fieldModelName(m), "partial-exponential+partial-exponential");
    ASSERT_TRUE(m.second.has_value());
    EXPECT_EQ(m.second->t.low, 1000);
    EXPECT_EQ(m.fraction.low, 0.3);
    // T, the fraction and T2: the ratios are fixed.
    EXPECT_EQ(freeParametersOf(m, tRange(mix.request)).size(), 3u);

    f.add("study-model-ttd.csv", "age,cumulative\n0,0\n10,0.5\n40,1\n");
    const Study table = loadStudy(f.add(
        ".study-model-ttd.toml", tracers + "[model]\nkind = \"tabulated\"\ndistribution = \"study-model-ttd.csv\"\n"));
    ASSERT_EQ(table.request.fieldModels.size(), 1u);
    ASSERT_TRUE(table.request.fieldModels.front().first.table);
    // Uniform over [0, 10] and [10, 40], half each: mean 0.5 * 5 + 0.5 * 25.
    EXPECT_NEAR(table.request.fieldModels.front().first.table->mean, 15, 1e-12);
}

TEST(StudyModel, RefusalsNameTheKey) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[model]\nkind = \"gamma\"\nalfa = 2\n", "key model.alfa: unknown key in [model] (did you mean 'alpha'?)"},
        {"[model]\nkind = \"gamma\"\n[model.second]\nkind = \"piston-flow\"\nT = [100, 1000]\nfracton = 0.5\n",
         "key model.second.fracton: unknown key in [model.second] (did you mean 'fraction'?)"},
        {"[model]\nkind = [\"gamma\", \"dispersion\"]\n[model.second]\nkind = \"piston-flow\"\nT = 100\n",
         "needs one model kind"},
        {"[model]\nkind = \"gamma\"\n[model.second]\nkind = \"piston-flow\"\n", "model.second.T: missing"},
        {"[model]\nkind = \"gamma\"\n[model.second]\nkind = \"piston-flow\"\nT = 100\nfraction = [0, 2]\n",
         "model.second.fraction: the fraction must lie in [0, 1]"},
        {"[model]\nkind = \"tabulated\"\n", "needs distribution"},
        {"[model]\nkind = \"gamma\"\nuz_lag = [-2, 5]\n", "model.uz_lag: the lag must not be negative"},
        {"[model]\nkind = \"gamma\"\ndelay_gas = 1\n", "model.delay_gas: true or false"},
        {"time = \"classic\"\n[model]\nkind = \"gamma\"\n", "no classic time convention"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Files f;
        const std::string text = std::string(c.text).rfind("time", 0) == 0
                                     ? std::string("time = \"classic\"\n") + tracers + (c.text + 17)
                                     : tracers + c.text;
        try {
            loadStudy(f.add(".study-model-refused.toml", text));
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zorvek::calibration
