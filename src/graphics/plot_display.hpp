// Where a finished plot goes.
//
// Every plot is saved as a palette PNG in the program's folder. When the
// console is interactive (standard input is a terminal) the plot is also
// shown and the program waits for one key: in a window when a display is
// available, otherwise by reading one key from the terminal, after a notice
// on standard error that names the PNG file. A session whose standard input
// is not a terminal reads no key and opens no window. Standard output is
// never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/screen_surface.hpp"
#include "state/session.hpp"

namespace zorvek {

// Save the plot as fileName, then show it and wait as described above.
// title names the plot in the window title and the notice. png, when given,
// holds the surface's PNG bytes encoded already.
void presentPlot(Zorvek& z, const ScreenSurface& surface, const std::string& fileName, const std::string& title,
                 const std::vector<std::uint8_t>* png = nullptr);

// Wait for one key on the terminal of standard input, read without echo; the
// terminal's mode is restored afterwards, also when a signal ends the
// program during the wait. Returns at once when standard input is not a terminal.
void waitForTerminalKey();

// Show the surface in a window and wait for a key in it (or for the window
// to be closed). False when no window can be opened (no display, built
// without SDL2, or the SDL2 library missing at run time); then nothing was shown.
bool showInWindow(const ScreenSurface& surface, const std::string& title);

}  // namespace zorvek
