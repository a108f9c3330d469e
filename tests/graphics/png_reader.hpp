// Decoding of the plot images in the tests, with libpng's own reader.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zorvek::testing {

// Decodes a PNG file into its dimensions, format, palette and pixel indices for comparison in
// tests. decodePng opens and closes the file, while decodeInto does the libpng work and fills the
// result it is handed. A file that cannot be opened, or an error raised by libpng, leaves ok
// false.
struct DecodedPng {
    bool ok = false;
    unsigned width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<png_color> palette;
    std::vector<unsigned char> indices;  // one byte per pixel, row after row (8-bit palette images)

    // Neither coordinate is checked, and indices must have been filled. With a width of 640, pixel
    // (3, 2) is at 2 x 640 + 3 = 1283.
    int at(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]; }
};

namespace detail {
inline bool decodeInto(std::FILE* file, DecodedPng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero. It must
    // therefore come before the first reading call.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    // The palette memory belongs to libpng and goes with the read struct, so the entries are
    // copied here.
    if (png_get_PLTE(png, info, &palette, &entries) != 0) out.palette.assign(palette, palette + entries);
    // Other formats still return true but leave indices empty.
    if (out.bitDepth == 8 && out.colourType == PNG_COLOR_TYPE_PALETTE) {
        out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
        for (unsigned y = 0; y < out.height; ++y) png_read_row(png, &out.indices[y * out.width], nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
}  // namespace detail

inline DecodedPng decodePng(const std::filesystem::path& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    out.ok = detail::decodeInto(file, out);
    std::fclose(file);
    return out;
}

}  // namespace zorvek::testing
