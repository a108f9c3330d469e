// Reading back the figures in the tests: the PNG through cairo, and a check
// that the SVG is well-formed XML.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zorvek::plots::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class Image {
public:
    explicit Image(const std::filesystem::path& png) : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Image() { cairo_surface_destroy(surface_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // The figures are opaque, so premultiplied channels are the colour itself.
    Rgb at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        std::uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
    }

private:
    cairo_surface_t* surface_;
};

// A folder of this test process for the figures it writes (other checkouts
// may run the same tests at the same time), removed when the tests end.
class ScratchFolder : public ::testing::Environment {
public:
    static std::filesystem::path path() {
        return std::filesystem::path(::testing::TempDir()) / ("zorvek-plots-" + std::to_string(::getpid()));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(path(), ignored);
    }
};
inline ::testing::Environment* const scratchFolderCleanup = ::testing::AddGlobalTestEnvironment(new ScratchFolder);

// scratch(name): a path in the scratch folder (created).
inline std::filesystem::path scratch(const std::string& name) {
    std::filesystem::create_directories(ScratchFolder::path());
    return ScratchFolder::path() / name;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Well-formed XML as far as an SVG writer can get it wrong: every element
// closed in order, attributes quoted, one root, entities known. Returns the
// empty string or what is wrong.
inline std::string xmlFault(const std::string& xml) {
    std::vector<std::string> open;
    std::size_t i = 0;
    int roots = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            if (xml[i] == '&') {
                const std::size_t semi = xml.find(';', i);
                if (semi == std::string::npos) return "unterminated entity";
                const std::string entity = xml.substr(i + 1, semi - i - 1);
                if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos" &&
                    (entity.empty() || entity[0] != '#'))
                    return "unknown entity &" + entity + ";";
            }
            if (open.empty() && roots > 0 && !std::isspace(static_cast<unsigned char>(xml[i])))
                return "text after the root element";
            ++i;
            continue;
        }
        if (xml.compare(i, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", i);
            if (end == std::string::npos) return "unterminated comment";
            i = end + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0) {
            const std::size_t end = xml.find("?>", i);
            if (end == std::string::npos) return "unterminated declaration";
            i = end + 2;
            continue;
        }
        // A tag: find its end outside quoted attribute values.
        std::size_t j = i + 1;
        char quote = 0;
        for (; j < xml.size(); ++j) {
            if (quote != 0) {
                if (xml[j] == quote) quote = 0;
            } else if (xml[j] == '"' || xml[j] == '\'') {
                quote = xml[j];
            } else if (xml[j] == '<') {
                return "'<' inside a tag";
            } else if (xml[j] == '>') {
                break;
            }
        }
        if (j >= xml.size()) return "unterminated tag";
        const std::string tag = xml.substr(i + 1, j - i - 1);
        i = j + 1;
        if (tag.empty()) return "empty tag";
        if (tag[0] == '/') {
            const std::string name = tag.substr(1, tag.find_first_of(" \t\n") - 1);
            if (open.empty() || open.back() != name) return "closing </" + name + "> does not match";
            open.pop_back();
            continue;
        }
        const std::string name = tag.substr(0, tag.find_first_of(" \t\n/"));
        if (open.empty()) {
            if (++roots > 1) return "more than one root element";
        }
        if (tag.back() != '/') open.push_back(name);
    }
    if (!open.empty()) return "element <" + open.back() + "> not closed";
    if (roots != 1) return "no root element";
    return "";
}

}  // namespace zorvek::plots::testing
