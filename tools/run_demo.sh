#!/usr/bin/env bash
# Sets up, builds and plays the bundled demo. Arguments go to the program (default: --noMenu).
# Without a display the demo plays on a virtual one, where nobody sees it; say --tool for its log.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j2 --target velmora
[ $# -gt 0 ] || set -- --noMenu
if [ -n "${DISPLAY:-}" ]; then
    exec ./build/velmora "$@"
fi
echo "No display found: playing on a virtual display (xvfb-run)."
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/velmora "$@"
