// The plot images: 8-bit palette PNG files whose palette entry i is VGA colour i.
#pragma once

#include <filesystem>
#include <string>

#include "graphics/screen_surface.hpp"

namespace zorvek {

// Write the surface to path (created or overwritten); name is the file's
// name for messages. A failure is a FileError.
void writePalettePng(const ScreenSurface& surface, const std::filesystem::path& path, const std::string& name);

}  // namespace zorvek
