#!/usr/bin/env bash
# Makes the documentation's pictures again with the program's own capture, so they show the
# bundled demo as it is: docs/velmora.png, the README's picture, is the demo at 0:27 at 960x540.
# The guide's picture of the editor (docs/editor.png) is read from the window instead, as the
# editor never reaches a capture: tools/make_editor_screenshot.sh, run last.
# Usage: tools/make_screenshots.sh [PROGRAM]   (default build/velmora; build it first)
# Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
program=${1:-$PWD/build/velmora}
if [ ! -x "$program" ]; then
    echo "make_screenshots: $program is missing: build first (cmake -S . -B build && cmake --build build -j2 --target velmora)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$program"
fi
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-x11}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# demo folder, demo time, size, picture: one frame of a capture at one frame a second.
shot() {
    "$program" "$1" --noMenu --resolution "$3" --capture "$work/frames" --captureFps 1 \
        --changePosition "$2" --captureLength 0:01 >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    mv "$work/frames/frame_000000.png" "$4"
    rm -rf "$work/frames"
    echo "$4: $1 at $2, $3"
}

shot . 0:27 960x540 docs/velmora.png
bash tools/make_editor_screenshot.sh
