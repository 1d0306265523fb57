#!/usr/bin/env bash
# Capture speed against live playback, for the bundled demo at 1280x720, in the same run:
#   bash bench/capture_fps.sh [FROM] [TO]        (demo times, defaults 0:20 and 0:40)
# Plays the stretch live, captures it at 60 frames per second to PNG frames and to a video,
# plays it live again, and reports the frames per second of each (live: of both runs). A preloaded library (build/bench/swapCounter.so, built with the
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
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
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
counts() {  # file: the swap counter's line, or the file itself when it counted no frame
    awk '/^swaps/ && $4 > 0 { print; found = 1 } END { exit !found }' "$1" || { cat "$1" "${1%.err}.log" >&2; exit 1; }
}
read -r _ total _ _ _ _ _ _ _ _ < <(counts "$work/capture.err")
skip=$((total - frames))

live() {  # prints the frames and seconds of a live run
    # Ended from inside a swap, the program's status tells nothing; the counter's line does.
    VELMORA_SKIP_SWAPS=$skip VELMORA_STOP_SECONDS=$length LD_PRELOAD="$counter" ./build/velmora --noMenu \
        --muteSound --vsync off --resolution 1280x720 --changePosition "$from" >"$work/live.log" \
        2>"$work/live.err" || true
    counts "$work/live.err" >"$work/live.count"
    awk '{ print $4, $6 }' "$work/live.count"
}
capture() {  # target: prints the frames and seconds of a capture to it
    VELMORA_SKIP_SWAPS=$skip LD_PRELOAD="$counter" ./build/velmora --resolution 1280x720 \
        --capture "$1" --changePosition "$from" --captureLength "$lengthText" >"$work/capture2.log" \
        2>"$work/capture2.err" || { cat "$work/capture2.err" "$work/capture2.log" >&2; exit 1; }
    counts "$work/capture2.err" >"$work/capture2.count"
    awk '{ print $4, $6 }' "$work/capture2.count"
}
# Live runs before and after the captures, so that a change in the machine's load shows.
read -r live1Frames live1Seconds < <(live)
read -r pngFrames pngSeconds < <(capture "$work/frames2")
read -r videoFrames videoSeconds < <(capture "$work/capture.mp4")
read -r live2Frames live2Seconds < <(live)

awk -v l1f="$live1Frames" -v l1s="$live1Seconds" -v l2f="$live2Frames" -v l2s="$live2Seconds" \
    -v pf="$pngFrames" -v ps="$pngSeconds" -v vf="$videoFrames" -v vs="$videoSeconds" \
    -v from="$from" -v to="$to" 'BEGIN {
    live = (l1f + l2f) / (l1s + l2s); png = pf / ps; video = vf / vs;
    printf "Bundled demo %s to %s at 1280x720\n", from, to;
    printf "live:    %5d frames in %7.2f s = %6.1f fps (before the captures)\n", l1f, l1s, l1f / l1s;
    printf "live:    %5d frames in %7.2f s = %6.1f fps (after the captures)\n", l2f, l2s, l2f / l2s;
    printf "capture: %5d frames in %7.2f s = %6.1f fps (PNG frames)\n", pf, ps, png;
    printf "capture: %5d frames in %7.2f s = %6.1f fps (video)\n", vf, vs, video;
    printf "PNG capture fps / live fps = %.2f (goal >= 1.0)\n", png / live;
    printf "video capture fps / live fps = %.2f (goal >= 1.2)\n", video / live;
}'
