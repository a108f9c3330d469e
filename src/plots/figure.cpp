#include "plots/figure.hpp"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include <cairo-svg.h>
#include <png.h>
#include <zlib.h>

#include "text/errors.hpp"
#include "plots/draw.hpp"
#include "plots/legend.hpp"
#include "plots/panel.hpp"
#include "plots/text.hpp"

namespace zorvek::plots {

namespace {

constexpr double pngScale = 2;        // pixels per pt of the PNG
constexpr double svgRasterScale = 3;  // pixels per pt of the images inside the SVG

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The figure as an 8-bit RGB PNG (the page is opaque: drawFigure paints it
// white first). zlib level 1 with the Up filter on every row: measured on the
// calibration's figures (1440x1440 and 1440x960 pixels), 4.5x faster to encode
// than cairo's writer (level 6, adaptive filters, RGBA) for files 1.2-1.3x as
// large; Sub was slower and larger, no filter larger still.
std::string encodedPng(cairo_surface_t* image, const std::filesystem::path& path) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::string bytes;
    std::string failure;
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, &failure,
        [](png_structp p, png_const_charp message) {
            *static_cast<std::string*>(png_get_error_ptr(p)) = message;
            png_longjmp(p, 1);
        },
        nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw FileError("write", path.string(), "out of memory");
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw FileError("write", path.string(), failure);
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep chunk, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(chunk), length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Cairo's pixels are native-endian 0xAARRGGBB words (premultiplied; opaque here).
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[x];
            row[3 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(p >> 16);
            row[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError("create", path.string(), std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw FileError("write", path.string(), std::strerror(errno));
}

void checkSurface(cairo_surface_t* surface, const std::filesystem::path& path) {
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw FileError("write", path.string(), cairo_status_to_string(status));
    }
}

// Cairo writes texts as glyph outlines; the titles go into the SVG's own
// <title> and <desc> as well (panel titles, axis titles and legend entries), so that the file can be searched and read aloud.
std::string withTitles(std::string svg, const Figure& figure) {
    const auto start = svg.find("<svg");
    const auto end = start == std::string::npos ? start : svg.find('>', start);
    if (end == std::string::npos) return svg;
    std::string desc;
    for (const Panel& p : figure.panels) {
        if (!hasContent(p)) continue;
        std::string line = p.title;
        std::vector<std::string> texts{p.xLabel, p.yLabel};
        if (!p.maps.empty()) texts.push_back(p.maps.front().zLabel);
        for (const std::string& axis : texts)
            if (!axis.empty()) line += (line.empty() ? "" : "; ") + axis;
        // The legend's entries, as they read on the figure.
        std::string legend;
        for (const std::string& t : legendTexts(p)) legend += (legend.empty() ? "" : " | ") + t;
        if (!legend.empty()) line += (line.empty() ? "legend: " : "; legend: ") + legend;
        if (!line.empty()) desc += (desc.empty() ? "" : "\n") + line;
    }
    std::string meta = "\n<title>" + xmlEscaped(figure.title) + "</title>";
    if (!desc.empty()) meta += "\n<desc>" + xmlEscaped(desc) + "</desc>";
    svg.insert(end + 1, meta);
    return svg;
}

// Cairo numbers the surfaces and images of an SVG by counters of the whole
// process, so a figure's file would depend on what was drawn before it, and
// on another thread meanwhile. Renumbered from 1 in order of first use within
// the file (id="surface7" and its references href="#surface7" alike), the
// same figure gives the same bytes wherever it is drawn.
std::string numberedIds(const std::string& svg) {
    static constexpr const char* openings[] = {"id=\"", "href=\"#"};
    static constexpr const char* prefixes[] = {"surface", "image"};
    std::map<std::string, std::map<std::string, int>> numbers;  // prefix -> old number -> new
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    while (at < svg.size()) {
        // The next id or reference whose name is a prefix and digits.
        std::size_t found = std::string::npos, nameAt = 0, digitsAt = 0, digitsEnd = 0;
        const char* prefix = nullptr;
        for (const char* opening : openings) {
            for (std::size_t from = at; (from = svg.find(opening, from)) != std::string::npos && from < found; ++from) {
                const std::size_t name = from + std::strlen(opening);
                const char* match = nullptr;
                for (const char* p : prefixes)
                    if (svg.compare(name, std::strlen(p), p) == 0) match = p;
                if (match == nullptr) continue;
                const std::size_t digits = name + std::strlen(match);
                std::size_t end = digits;
                while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
                if (end == digits || end >= svg.size() || svg[end] != '"') continue;
                found = from, nameAt = name, digitsAt = digits, digitsEnd = end, prefix = match;
                break;
            }
        }
        if (found == std::string::npos) {
            out.append(svg, at, std::string::npos);
            break;
        }
        std::map<std::string, int>& known = numbers[prefix];
        const auto number =
            known.emplace(svg.substr(digitsAt, digitsEnd - digitsAt), static_cast<int>(known.size()) + 1);
        out.append(svg, at, nameAt - at);
        out += prefix + std::to_string(number.first->second);
        at = digitsEnd;
    }
    return out;
}

// Every image of a figure is pasted without smoothing (the colour map's cells
// one pixel each, scaled up many times); cairo's SVG does not say so, and a
// viewer would blur the cells into each other. optimizeSpeed is SVG 1.1's
// word for it, pixelated the browsers'.
std::string crispImages(const std::string& svg) {
    static constexpr std::string_view tag = "<image ";
    static constexpr std::string_view style =
        "<image style=\"image-rendering:optimizeSpeed;image-rendering:pixelated\" image-rendering=\"optimizeSpeed\" ";
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    for (std::size_t found; (found = svg.find(tag, at)) != std::string::npos; at = found + tag.size()) {
        out.append(svg, at, found - at);
        out += style;
    }
    out.append(svg, at, std::string::npos);
    return out;
}

}  // namespace

std::vector<Rect> panelCells(cairo_t* cr, const Figure& figure) {
    const int columns = std::max(figure.columns, 1);
    const int count = static_cast<int>(figure.panels.size());
    const int rows = std::max((count + columns - 1) / columns, 1);
    const double top = figure.title.empty() ? 0 : textHeight(cr, figureTitleFont) + 10;
    const double width = static_cast<double>(figure.widthPt) / columns;
    const double height = (figure.heightPt - top) / rows;
    std::vector<Rect> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back({(i % columns) * width, top + (i / columns) * height, width, height});
    return cells;
}

std::vector<Margins> alignedMargins(cairo_t* cr, const Figure& figure, const std::vector<Rect>& cells) {
    const std::size_t columns = static_cast<std::size_t>(std::max(figure.columns, 1));
    const std::size_t rows = (cells.size() + columns - 1) / columns;
    std::vector<Margins> column(columns), row(rows);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!hasContent(figure.panels[i]) || figure.panels[i].legendOnly) continue;
        const Margins m = panelMargins(cr, figure.panels[i], cells[i]);
        Margins& c = column[i % columns];
        Margins& r = row[i / columns];
        c.left = std::max(c.left, m.left);
        c.right = std::max(c.right, m.right);
        r.top = std::max(r.top, m.top);
        r.bottom = std::max(r.bottom, m.bottom);
    }
    std::vector<Margins> aligned;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Margins& c = column[i % columns];
        const Margins& r = row[i / columns];
        aligned.push_back({c.left, c.right, r.top, r.bottom});
    }
    return aligned;
}

void drawFigure(cairo_t* cr, const Figure& figure, double rasterScale) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    drawText(cr, figure.title, fitted(cr, figure.title, figureTitleFont, figure.widthPt - 20), figure.widthPt / 2.0, 7,
             0.5, 0);
    const std::vector<Rect> cells = panelCells(cr, figure);
    const std::vector<Margins> margins = alignedMargins(cr, figure, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) drawPanel(cr, figure.panels[i], cells[i], rasterScale, &margins[i]);
    cairo_restore(cr);
}

namespace {

void checkSize(const Figure& figure) {
    if (figure.widthPt <= 0 || figure.heightPt <= 0) throw std::invalid_argument("figure size must be positive");
}

}  // namespace

void savePng(const Figure& figure, const std::filesystem::path& base) {
    checkSize(figure);
    // Build the file names by appending, so that "fit/profile.T" keeps its dot.
    const std::filesystem::path png = base.string() + ".png";
    cairo_surface_t* image = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(figure.widthPt * pngScale), static_cast<int>(figure.heightPt * pngScale));
    checkSurface(image, png);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, pngScale, pngScale);
    drawFigure(cr, figure, pngScale);
    cairo_destroy(cr);
    std::string bytes;
    try {
        bytes = encodedPng(image, png);
    } catch (...) {
        cairo_surface_destroy(image);
        throw;
    }
    cairo_surface_destroy(image);
    writeFile(png, bytes);
}

void saveSvg(const Figure& figure, const std::filesystem::path& base) {
    checkSize(figure);
    const std::filesystem::path svg = base.string() + ".svg";
    std::string bytes;
    cairo_surface_t* vector = cairo_svg_surface_create_for_stream(appendBytes, &bytes, figure.widthPt, figure.heightPt);
    checkSurface(vector, svg);
    cairo_t* cr = cairo_create(vector);
    drawFigure(cr, figure, svgRasterScale);
    cairo_destroy(cr);
    cairo_surface_finish(vector);
    checkSurface(vector, svg);
    cairo_surface_destroy(vector);
    writeFile(svg, withTitles(crispImages(numberedIds(bytes)), figure));
}

void saveFigure(const Figure& figure, const std::filesystem::path& base) {
    savePng(figure, base);
    saveSvg(figure, base);
}

}  // namespace zorvek::plots
