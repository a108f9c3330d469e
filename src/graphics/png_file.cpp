#include "graphics/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include "text/errors.hpp"
#include "text/files.hpp"

namespace zorvek {

namespace {

// libpng reports errors by longjmp; the message is kept here for the FileError.
struct PngErrorText {
    char text[256] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// The PNG encoding proper. Only plain data lives in this frame, since an
// error leaves it by longjmp.
bool encode(std::FILE* file, const std::uint8_t* pixels, const png_color* palette, PngErrorText& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, ScreenSurface::width, ScreenSurface::height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, static_cast<int>(vgaPalette.size()));
    png_write_info(png, info);
    // The rows straight from the surface, one pointer each.
    png_bytep rows[ScreenSurface::height];
    for (int y = 0; y < ScreenSurface::height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * ScreenSurface::width);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePalettePng(const ScreenSurface& surface, const std::filesystem::path& path, const std::string& name) {
    png_color palette[16];
    for (std::size_t i = 0; i < vgaPalette.size(); ++i)
        palette[i] = {vgaPalette[i].red, vgaPalette[i].green, vgaPalette[i].blue};

    refuseUnlessRegular(path, name);
    const std::optional<unsigned> mode = removeForRewrite(path);
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw FileError("create", name, errno != 0 ? std::strerror(errno) : "unknown cause");
    restoreMode(path, mode);

    PngErrorText error;
    const bool encoded = encode(file, surface.pixels().data(), palette, error);
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!encoded) throw FileError("write", name, error.text[0] != '\0' ? error.text : "PNG encoding failed");
    if (!closed) throw FileError("write", name, errno != 0 ? std::strerror(errno) : "unknown cause");
}

}  // namespace zorvek
