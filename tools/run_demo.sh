#!/usr/bin/env bash
# Sets up, builds and plays the bundled demo. Arguments go to the program. On a display the
# start-up menu comes first (--noMenu skips it); without one the demo plays on a virtual display,
# where nobody sees it or could answer the menu, so it always runs with --noMenu there.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 --target velmora
if [ -n "${DISPLAY:-}" ]; then
    exec ./build/velmora "$@"
fi
echo "No display found: playing on a virtual display (xvfb-run), without the start-up menu."
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/velmora --noMenu "$@"
