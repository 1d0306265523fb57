#!/usr/bin/env bash
# Capture speed against live playback, for the bundled demo at 1280x720, in the same run:
#   bash bench/capture_fps.sh [FROM] [TO]        (demo times, defaults 0:20 and 0:40)
# Plays the stretch live, then captures it to PNG frames at 60 frames per second, and reports
# the frames per second of each. A preloaded library (build/bench/swapCounter.so, built with the
# program) counts the buffer swaps and times them from the first frame to the exit, so both
# rates leave out start-up and loading (the loading bar's swaps are counted in a first capture,
# where the frame count is known, and skipped after).
# Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
counter=$PWD/build/bench/swapCounter.so
if [ ! -x build/velmora ] || [ ! -f "$counter" ]; then
    echo "build/velmora or $counter is missing: build first (cmake -S . -B build && cmake --build build -j2)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
from=${1:-0:20}
to=${2:-0:40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { awk -F: '{ print $1 * 60 + $2 }' <<<"$1"; }
length=$(awk -v a="$(seconds "$from")" -v b="$(seconds "$to")" 'BEGIN { printf "%.3f", b - a }')
lengthText=$(awk -v l="$length" 'BEGIN { printf "%d:%06.3f", int(l / 60), l - 60 * int(l / 60) }')
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

# A short capture first: it tells how many swaps the loading takes.
LD_PRELOAD="$counter" ./build/velmora --resolution 1280x720 --capture "$work/frames" \
    --changePosition "$from" --captureLength 0:00.1 >"$work/capture.log" 2>"$work/capture.err"
frames=$(ls "$work/frames" | wc -l)
counts() {  # file: the swap counter's line, or the file itself on failure
    grep '^swaps' "$1" || { cat "$1" "${1%.err}.log" >&2; exit 1; }
}
read -r _ total _ _ _ _ _ _ _ _ < <(counts "$work/capture.err")
skip=$((total - frames))

VELMORA_SKIP_SWAPS=$skip VELMORA_STOP_SECONDS=$length LD_PRELOAD="$counter" ./build/velmora --noMenu \
    --muteSound --vsync off --resolution 1280x720 --changePosition "$from" >"$work/live.log" 2>"$work/live.err"
read -r _ _ _ liveFrames _ liveSeconds _ _ _ _ < <(counts "$work/live.err")

VELMORA_SKIP_SWAPS=$skip LD_PRELOAD="$counter" ./build/velmora --resolution 1280x720 \
    --capture "$work/frames2" --changePosition "$from" --captureLength "$lengthText" \
    >"$work/capture2.log" 2>"$work/capture2.err"
read -r _ _ _ captureFrames _ captureSeconds _ _ _ _ < <(counts "$work/capture2.err")

awk -v lf="$liveFrames" -v ls="$liveSeconds" -v cf="$captureFrames" -v cs="$captureSeconds" \
    -v from="$from" -v to="$to" 'BEGIN {
    live = lf / ls; capture = cf / cs;
    printf "Bundled demo %s to %s at 1280x720\n", from, to;
    printf "live:    %5d frames in %7.2f s = %6.1f fps\n", lf, ls, live;
    printf "capture: %5d frames in %7.2f s = %6.1f fps (PNG frames)\n", cf, cs, capture;
    printf "capture time per frame / live time per frame = %.2f (goal <= 1.3)\n", live / capture;
}'
