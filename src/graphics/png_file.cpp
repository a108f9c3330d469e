#include "graphics/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>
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
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

bool encode(std::vector<std::uint8_t>& bytes, const std::uint8_t* pixels, const png_color* palette,
            PngErrorText& error) {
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
    png_set_write_fn(png, &bytes, appendToBytes, noFlush);
    png_set_IHDR(png, info, ScreenSurface::width, ScreenSurface::height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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

std::vector<std::uint8_t> encodePalettePng(const ScreenSurface& surface) {
    png_color palette[16];
    for (std::size_t i = 0; i < vgaPalette.size(); ++i)
        palette[i] = {vgaPalette[i].red, vgaPalette[i].green, vgaPalette[i].blue};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1 << 16);
    PngErrorText error;
    if (!encode(bytes, surface.pixels().data(), palette, error))
        throw std::runtime_error(error.text[0] != '\0' ? error.text : "PNG encoding failed");
    return bytes;
}

void writePngFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path, const std::string& name) {
    refuseUnlessRegular(path, name);
    const std::optional<unsigned> mode = removeForRewrite(path);
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw FileError("create", name, errno != 0 ? std::strerror(errno) : "unknown cause");
    restoreMode(path, mode);
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    const int writeError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!written) throw FileError("write", name, writeError != 0 ? std::strerror(writeError) : "unknown cause");
    if (!closed) throw FileError("write", name, errno != 0 ? std::strerror(errno) : "unknown cause");
}

void writePalettePng(const ScreenSurface& surface, const std::filesystem::path& path, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encodePalettePng(surface);
    } catch (const std::runtime_error& e) {
        throw FileError("write", name, e.what());
    }
    writePngFile(bytes, path, name);
}

}  // namespace zorvek
