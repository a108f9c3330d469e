#!/usr/bin/env bash
# The plots on a real display and at a real terminal, with the whole program.
#
#   tests/graphics/window_test.sh [path/to/zorvek]     (default: build/graphics/zorvek)
#
# Window check: under Xvfb, with standard input a pseudo-terminal, the session of
#    examples/tritium-annual shows every plot in a window titled "ZORVEK - ...";
#    the screenshot of each window equals the plot's PNG image enlarged by
#    the window's whole scale factor, pixel for pixel; a key sent to the window closes it
#    and the dialog goes on to its normal end (exit status 0).
# Terminal check: without a display, at a pseudo-terminal, each plot names its
#    PNG image on standard error and waits for one key read without echo; a
#    cursor key (an escape sequence) ends the wait and none of its bytes
#    reaches the next answer; echo and line mode are back afterwards, also
#    when SIGINT ends the program during the wait (exit status 130).
#
# Exit status 0 when both checks pass, 1 when one fails, 77 (skipped) when
# python3 is missing or, for the window check, Xvfb, xdotool or ImageMagick.
set -uo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
zorvek="$(realpath "${1:-build/graphics/zorvek}")"
example="$root/examples/tritium-annual"

if ! command -v python3 >/dev/null; then
  echo "window_test: skipped: python3 is missing"
  exit 77
fi
if [ ! -x "$zorvek" ]; then
  echo "window_test: no program at $zorvek (build the target zorvek first)" >&2
  exit 1
fi

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The driver: runs the program on a pseudo-terminal and plays the user.
cat >"$work/drive.py" <<'PY'
import os, pty, select, signal, subprocess, sys, termios, time

mode, exe, answers, folder = sys.argv[1:5]
NOTICE = b"press a key to continue"
failures = []

def check(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        failures.append(what)

pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0"  # the X11 and SDL libraries keep memory to the end
    if mode != "window":
        os.environ.pop("DISPLAY", None)
        os.environ.pop("WAYLAND_DISPLAY", None)
    os.execv(exe, [exe])

output = b""

def pump(seconds, quiet=0.3):
    """Collect output for at least `seconds`, and until it has been quiet for `quiet` seconds."""
    global output
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return False
            if not data:
                return False
            output += data
            end = max(end, time.time() + quiet)
    return True

def sleeping():
    """True when the program waits for input: in poll (the dialog's read) or
    in read on descriptor 0 (the key of a plot); x86-64 system call numbers,
    elsewhere any sleep counts."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            call = f.read().split()
        if os.uname().machine == "x86_64":
            return len(call) > 1 and (call[0] in ("7", "271") or (call[0] == "0" and call[1] == "0x0"))
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"
    except OSError:
        return True

def reads():
    """How many read calls the program has made so far."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("syscr:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def type_line(data):
    """Type, then wait until the program has read it (a read call after the typing)."""
    before = reads()
    os.write(fd, data)
    end = time.time() + 20
    while time.time() < end and reads() == before and not ended():
        pump(0.01, quiet=0.005)
    settle()

def settle(timeout=20):
    """Collect output until the program has written nothing for 30 ms and waits."""
    global output
    end = time.time() + timeout
    quiet_since = time.time()
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.01)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return
            if not data:
                return
            output += data
            quiet_since = time.time()
        elif time.time() - quiet_since >= 0.03 and sleeping():
            return

def line_mode():
    lflag = termios.tcgetattr(fd)[3]
    return bool(lflag & termios.ECHO), bool(lflag & termios.ICANON)

exit_status = None

def ended():
    """True once the program has ended; its wait status is kept in exit_status."""
    global exit_status
    if exit_status is None:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            exit_status = status
    return exit_status is not None

def finish(timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        if ended():
            pump(0.05, quiet=0.02)
            return exit_status
        pump(0.02, quiet=0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None

def x(*args, timeout=20):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)

def plot_windows():
    found = x("xdotool", "search", "--onlyvisible", "--name", "^ZORVEK - ").stdout.split()
    return found

def same_image(shot, png, scale):
    ref = os.path.join(folder, "ref.ppm")
    got = os.path.join(folder, "got.ppm")
    if not os.path.exists(ref):
        x("convert", png, "-scale", "%d%%" % (100 * scale), "-type", "TrueColor", ref)
    result = x("compare", "-metric", "AE", shot, ref, "null:")
    return result.stderr.strip() == "0", result.stderr.strip()

if mode == "window":
    # Type every answer at once: while a window waits, the terminal is not read.
    os.write(fd, open(answers, "rb").read())
    windows = 0
    while True:
        end = time.time() + 60
        found = []
        while time.time() < end and not found:
            if ended():
                break
            pump(0.05, quiet=0.02)
            found = plot_windows()
        if not found:
            break
        window = found[0]
        windows += 1
        title = x("xdotool", "getwindowname", window).stdout.strip()
        width = int(x("xdotool", "getwindowgeometry", "--shell", window).stdout.split("WIDTH=")[1].split()[0])
        scale = width // 640
        png = os.path.join(folder, "ZORV-TTD.png" if "transit" in title else "ZORV-CON.png")
        shot = os.path.join(folder, "shot.ppm")
        for old in ("ref.ppm",):
            if os.path.exists(os.path.join(folder, old)):
                os.remove(os.path.join(folder, old))
        # The window is painted once it is mapped; allow it a moment.
        same, detail = False, ""
        for attempt in range(100):
            x("import", "-window", window, shot)
            same, detail = same_image(shot, png, scale)
            if same:
                break
            time.sleep(0.05)
        check(width == 640 * scale and scale >= 1, "window %d (%s) is %d pixels wide, scale %d" % (windows, title, width, scale))
        check(same, "window %d shows %s (differing pixels: %s)" % (windows, os.path.basename(png), detail))
        x("xdotool", "windowfocus", "--sync", window)
        x("xdotool", "key", "space")
        end = time.time() + 20
        while time.time() < end and window in plot_windows():
            pump(0.02, quiet=0.02)
        check(window not in plot_windows(), "window %d closes on a key" % windows)
    status = finish()
    check(windows == 5, "five plots shown in windows (four calculations and the distribution), got %d" % windows)
    check(status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "the session ends with exit status 0")
    check(b"Stop - Program terminated." in output, "the dialog went on to its end")
    check(NOTICE not in output, "no terminal notice while a window is shown")
else:
    # Type one answer at a time and press a key whenever a plot asks for one.
    lines = open(answers, "rb").read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    notices = 0
    interrupted = False
    settle()
    for line in lines:
        type_line(line + b"\n")
        while output.count(NOTICE) > notices:
            notices += 1
            echo, canonical = line_mode()
            check(not echo and not canonical, "plot %d: the key is read without echo and without line mode" % notices)
            if mode == "interrupt":
                os.kill(pid, signal.SIGINT)
                interrupted = True
                break
            type_line(b"\x1b[A")  # cursor up: ESC [ A
            # The wait takes what follows the ESC for a tenth of a second; type on once it is over.
            end = time.time() + 10
            while time.time() < end and line_mode() != (True, True):
                time.sleep(0.01)
            settle()
        if interrupted:
            break
    status = finish()
    echo, canonical = line_mode()
    check(echo and canonical, "echo and line mode restored at the end")
    if mode == "interrupt":
        check(interrupted, "a plot waited for a key")
        check(status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 130,
              "SIGINT during the wait ends the program with exit status 130")
        check(b"interrupted: ZORV-LST.txt holds the calculations up to the last one finished" in output,
              "the interruption is named on standard error")
    else:
        check(notices == 5, "five plots waited for a key, got %d" % notices)
        check(b"ZORVEK: concentration plot saved as ZORV-CON.png - press a key to continue" in output,
              "the notice names the concentration plot's image")
        check(b"ZORVEK: transit time distribution saved as ZORV-TTD.png - press a key to continue" in output,
              "the notice names the distribution plot's image")
        check(b"[A" not in output, "no byte of the cursor key reached an answer")
        check(status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
              "the session ends with exit status 0")
sys.exit(1 if failures else 0)
PY

run_session() {  # mode folder
  rm -rf "$work/$2" && mkdir -p "$work/$2"
  find "$example" -maxdepth 1 -type f ! -name answers.txt ! -name README.md -exec cp {} "$work/$2" \;
  python3 "$work/drive.py" "$1" "$zorvek" "$example/answers.txt" "$work/$2"
}

failed=0
# The terminal checks run beside the window check: each session has its own folder.
(
  run_session terminal terminal >"$work/terminal.log" 2>&1 || exit 1
  run_session interrupt interrupt >>"$work/terminal.log" 2>&1 || exit 1
) &
terminal_pid=$!
terminal_result() {
  wait "$terminal_pid"
  local status=$?
  echo "window_test: terminal check, without a display"
  cat "$work/terminal.log"
  return "$status"
}

missing=""
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  terminal_result || failed=1
  echo "window_test: window check skipped: missing$missing"
  [ "$failed" -eq 0 ] && exit 77
  exit 1
fi

echo "window_test: window check, under Xvfb"
# Xvfb picks a free display itself and names it: other test runs on the
# machine may start servers of their own at the same time.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
display=":$(tr -d '[:space:]' <"$work/display")"
DISPLAY="$display" run_session window window || failed=1
terminal_result || failed=1

exit "$failed"
