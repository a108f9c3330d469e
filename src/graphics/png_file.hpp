// The plot images: 8-bit palette PNG files whose palette entry i is VGA colour i.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/screen_surface.hpp"

namespace zorvek {

// Write the surface to path (created or overwritten); name is the file's
// name for messages. A failure is a FileError.
void writePalettePng(const ScreenSurface& surface, const std::filesystem::path& path, const std::string& name);
// The two halves of writePalettePng: the PNG bytes of the surface (a failure
// of the encoder, out of memory, is a std::runtime_error) and the writing
// of such bytes to path.
std::vector<std::uint8_t> encodePalettePng(const ScreenSurface& surface);
void writePngFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path, const std::string& name);

}  // namespace zorvek
