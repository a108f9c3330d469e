#include "graphics/plot_display.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <vector>

#if ZORVEK_HAVE_SDL2
#include <dlfcn.h>

#include <SDL.h>
#endif

#include "text/files.hpp"
#include "text/interrupt.hpp"
#include "graphics/png_file.hpp"

namespace zorvek {

namespace {

constexpr const char* programName = "ZORVEK";

// ------------------------------------------------------------ terminal key

// A signal handler can reach only static storage, so the terminal mode to
// restore lives here for the duration of one wait.
termios savedTerminalMode;
volatile std::sig_atomic_t terminalModeChanged = 0;

constexpr int restoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(restoredSignals)];

void restoreTerminalOnSignal(int signalNumber) {
    if (terminalModeChanged != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminalMode);
    // Hand the signal on to what was installed before, which usually ends the program.
    for (std::size_t k = 0; k < std::size(restoredSignals); ++k)
        if (restoredSignals[k] == signalNumber) sigaction(signalNumber, &previousActions[k], nullptr);
    raise(signalNumber);
}

// The signals are blocked while the handlers change: a signal that came
// between the installation and the saving of the previous action would
// find no action to hand on to and end the program without its clean-up.
sigset_t blockRestoredSignals() {
    sigset_t block, previous;
    sigemptyset(&block);
    for (int s : restoredSignals) sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &previous);
    return previous;
}

void installSignalHandlers() {
    const sigset_t mask = blockRestoredSignals();
    struct sigaction action {};
    action.sa_handler = restoreTerminalOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t k = 0; k < std::size(restoredSignals); ++k)
        sigaction(restoredSignals[k], &action, &previousActions[k]);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void removeSignalHandlers() {
    const sigset_t mask = blockRestoredSignals();
    for (std::size_t k = 0; k < std::size(restoredSignals); ++k)
        sigaction(restoredSignals[k], &previousActions[k], nullptr);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// read() of one byte, repeated when a signal interrupts it; false at the end
// of input, an error, or once SIGINT or SIGTERM has been recorded (the
// session then ends at its next question).
bool readByte(unsigned char& byte) {
    for (;;) {
        if (interruptSignal() != 0) return false;
        // Wait for the key or for the wake-up of a signal that arrives before the read starts.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptWakeDescriptor(), POLLIN, 0}};
        const nfds_t watched = interruptWakeDescriptor() >= 0 ? 2 : 1;
        if (poll(fds, watched, -1) < 0 && errno != EINTR) return false;
        if (interruptSignal() != 0) return false;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

// ------------------------------------------------------------ window

#if ZORVEK_HAVE_SDL2
// An X11 or Wayland display to connect to.
bool windowSystemAvailable() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

// The SDL2 functions the window uses, looked up in the shared library when a
// window is to be opened. SDL2 links the whole display stack (X11, Wayland,
// D-Bus, audio); loading it here keeps a session that never opens a window
// from loading it at start-up. The library stays loaded once opened: SDL and
// the X11 libraries leave exit handlers behind.
struct Sdl {
    decltype(&::SDL_SetHint) setHint = nullptr;
    decltype(&::SDL_Init) init = nullptr;
    decltype(&::SDL_Quit) quit = nullptr;
    decltype(&::SDL_GetCurrentVideoDriver) currentVideoDriver = nullptr;
    decltype(&::SDL_GetDisplayUsableBounds) displayUsableBounds = nullptr;
    decltype(&::SDL_CreateWindow) createWindow = nullptr;
    decltype(&::SDL_DestroyWindow) destroyWindow = nullptr;
    decltype(&::SDL_RaiseWindow) raiseWindow = nullptr;
    decltype(&::SDL_GetWindowSurface) windowSurface = nullptr;
    decltype(&::SDL_UpdateWindowSurface) updateWindowSurface = nullptr;
    decltype(&::SDL_MapRGB) mapRgb = nullptr;
    decltype(&::SDL_FillRect) fillRect = nullptr;
    decltype(&::SDL_WaitEventTimeout) waitEventTimeout = nullptr;
};

template <class Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The functions of SDL2 (the runtime library of Debian's libsdl2-2.0-0);
// false when the library or one of its functions is missing.
bool loadSdl(Sdl& sdl) {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    return lookUp(library, "SDL_SetHint", sdl.setHint) && lookUp(library, "SDL_Init", sdl.init) &&
           lookUp(library, "SDL_Quit", sdl.quit) &&
           lookUp(library, "SDL_GetCurrentVideoDriver", sdl.currentVideoDriver) &&
           lookUp(library, "SDL_GetDisplayUsableBounds", sdl.displayUsableBounds) &&
           lookUp(library, "SDL_CreateWindow", sdl.createWindow) &&
           lookUp(library, "SDL_DestroyWindow", sdl.destroyWindow) &&
           lookUp(library, "SDL_RaiseWindow", sdl.raiseWindow) &&
           lookUp(library, "SDL_GetWindowSurface", sdl.windowSurface) &&
           lookUp(library, "SDL_UpdateWindowSurface", sdl.updateWindowSurface) &&
           lookUp(library, "SDL_MapRGB", sdl.mapRgb) && lookUp(library, "SDL_FillRect", sdl.fillRect) &&
           lookUp(library, "SDL_WaitEventTimeout", sdl.waitEventTimeout);
}

// The largest whole factor by which the plot fits the usable screen.
int windowScale(const Sdl& sdl) {
    SDL_Rect bounds;
    if (sdl.displayUsableBounds(0, &bounds) != 0) return 1;
    const int scale = std::min(bounds.w / ScreenSurface::width, bounds.h / ScreenSurface::height);
    return scale < 1 ? 1 : scale;
}

void paint(const Sdl& sdl, SDL_Window* window, const ScreenSurface& surface, int scale) {
    SDL_Surface* target = sdl.windowSurface(window);
    if (target == nullptr) return;
    std::vector<Uint32> colours;
    for (const PaletteColour& c : vgaPalette) colours.push_back(sdl.mapRgb(target->format, c.red, c.green, c.blue));
    for (int y = 0; y < ScreenSurface::height; ++y)
        for (int x = 0; x < ScreenSurface::width; ++x) {
            SDL_Rect block{x * scale, y * scale, scale, scale};
            sdl.fillRect(target, &block, colours[static_cast<std::size_t>(surface.pixel(x, y))]);
        }
    sdl.updateWindowSurface(window);
}
#endif

}  // namespace

void waitForTerminalKey() {
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    savedTerminalMode = mode;
    installSignalHandlers();

    // One key, without echo and without waiting for a line end.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    terminalModeChanged = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);

    unsigned char key = 0;
    if (readByte(key) && key == 0x1B) {
        // A function or cursor key sends a sequence after its ESC: take the
        // bytes that follow within a tenth of a second too, so that they do
        // not reach the next answer.
        mode.c_cc[VMIN] = 0;
        mode.c_cc[VTIME] = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        while (read(STDIN_FILENO, &key, 1) == 1) {}
    }

    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminalMode);
    terminalModeChanged = 0;
    removeSignalHandlers();
}

bool showInWindow([[maybe_unused]] const ScreenSurface& surface, [[maybe_unused]] const std::string& title) {
#if ZORVEK_HAVE_SDL2
    // Only a window system shows a window; without one SDL would fall back
    // to drivers that draw nowhere (offscreen) or take over the console.
    if (!windowSystemAvailable()) return false;
    Sdl sdl;
    if (!loadSdl(sdl)) return false;
    // The program keeps its own signal handling: Ctrl-C ends it as in the dialog.
    sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.setHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (sdl.init(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = sdl.currentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        sdl.quit();
        return false;
    }

    const int scale = windowScale(sdl);
    SDL_Window* window =
        sdl.createWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenSurface::width * scale,
                         ScreenSurface::height * scale, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        sdl.quit();
        return false;
    }
    paint(sdl, window, surface, scale);
    sdl.raiseWindow(window);

    // Wait for a key in the window or for the window to be closed; a
    // recorded SIGINT or SIGTERM ends the wait too.
    bool waiting = true;
    SDL_Event event;
    while (waiting && interruptSignal() == 0) {
        if (sdl.waitEventTimeout(&event, 100) == 0) continue;
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT)
            waiting = false;
        else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                waiting = false;
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                     event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                paint(sdl, window, surface, scale);
        }
    }
    sdl.destroyWindow(window);
    sdl.quit();
    return true;
#else
    return false;
#endif
}

void presentPlot(Zorvek& z, const ScreenSurface& surface, const std::string& fileName, const std::string& title,
                 const std::vector<std::uint8_t>* png) {
    if (png != nullptr)
        writePngFile(*png, pathInFolder(z.console, fileName), fileName);
    else
        writePalettePng(surface, pathInFolder(z.console, fileName), fileName);
    if (!z.console.interactive) return;

    // Whatever the dialog has written so far is on the screen before the wait.
    if (z.console.screen.stream != nullptr) z.console.screen.stream->flush();
    if (showInWindow(surface, std::string(programName) + " - " + title + " - press a key in this window")) return;
    if (z.console.errors != nullptr)
        *z.console.errors << programName << ": " << title << " saved as " << fileName << " - press a key to continue"
                          << std::endl;
    waitForTerminalKey();
}

}  // namespace zorvek
