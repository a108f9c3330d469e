// One version everywhere: the project version of CMakeLists.txt in the banner
// and --version of both programs, the citation file and the changelog.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "control/listing_header.hpp"
#include "fit/options.hpp"

namespace zorvek {
namespace {

const std::string version = ZORVEK_VERSION;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Version, IsTheProjectVersionEverywhere) {
    // The classic program's --version.
    FILE* pipe = popen(ZORVEK_BINARY " --version", "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 256> line{};
    const bool read = std::fgets(line.data(), line.size(), pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line.data()), "zorvek " + version + "\n");

    EXPECT_EQ(fit::parseCommandLine({"--version"}).text, "zorvek-fit " + version + "\n");

    // The banner keeps its frame: 14 lines of 54 characters after 15 blanks.
    std::ostringstream banner;
    TextTarget target{&banner, false, "listing"};
    writeBanner(target);
    EXPECT_NE(banner.str().find("*****                version " + version + " "), std::string::npos) << banner.str();
    std::istringstream lines(banner.str());
    int count = 0;
    for (std::string l; std::getline(lines, l);) {
        ++count;
        EXPECT_EQ(l.size(), 69u) << l;
        EXPECT_EQ(l.substr(0, 20), std::string(15, ' ') + "*****") << l;
    }
    EXPECT_EQ(count, 14);

    const std::string source = ZORVEK_SOURCE_DIR;
    EXPECT_NE(readText(source + "/CITATION.cff").find("\nversion: \"" + version + "\"\n"), std::string::npos);
    EXPECT_NE(readText(source + "/CHANGELOG.md").find("\n## " + version + " "), std::string::npos);
}

}  // namespace
}  // namespace zorvek
