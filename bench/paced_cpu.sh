#!/usr/bin/env bash
# CPU time of paced live playback, for the bundled demo at 640x360, in the same run:
#   bash bench/paced_cpu.sh [FROM] [SECONDS] [FPS]     (defaults 0:20, 10 and 30)
# Plays the stretch unpaced (--vsync off, no cap) to learn the CPU time one frame needs, then
# capped with --fps, and reports CPU per frame and per second of each. The goal: capped, the
# CPU per second is no more than FPS frames of the unpaced CPU per frame. The swap counter
# (build/bench/swapCounter.so) times frames and CPU from the first demo frame to the exit, so
# start-up and loading are left out. Runs under xvfb-run when there is no display.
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
seconds=${2:-10}
fps=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
common=(--noMenu --muteSound --resolution 640x360 --changePosition "$from")

# A busy X server refuses a connection now and then: each start is tried up to three times.
tries() {
    "$@" || "$@" || "$@"
}
counts() {  # file: the swap counter's line, or the file itself on failure
    grep '^swaps' "$1" || { cat "$1" >&2; exit 1; }
}
# A short capture first: it tells how many swaps the loading takes.
tries env LD_PRELOAD="$counter" ./build/velmora --resolution 640x360 --capture "$work/frames" \
    --changePosition "$from" --captureLength 0:00.1 >"$work/capture.log" 2>"$work/capture.err"
read -r _ total _ _ _ _ _ _ _ _ < <(counts "$work/capture.err")
skip=$((total - $(ls "$work/frames" | wc -l)))

run() {  # name, switches...: plays for the stretch; prints frames, seconds and CPU seconds
    local name=$1
    shift
    tries env VELMORA_SKIP_SWAPS=$skip VELMORA_STOP_SECONDS=$seconds LD_PRELOAD="$counter" ./build/velmora \
        "${common[@]}" "$@" >"$work/$name.log" 2>"$work/$name.err"
    local frames elapsed cpu
    read -r _ _ _ frames _ elapsed _ cpu _ _ < <(counts "$work/$name.err")
    echo "$frames $elapsed $cpu"
}
read -r freeFrames freeSeconds freeCpu < <(run unpaced --vsync off)
read -r cappedFrames cappedSeconds cappedCpu < <(run capped --vsync off --fps "$fps")

awk -v ff="$freeFrames" -v fs="$freeSeconds" -v fc="$freeCpu" -v cf="$cappedFrames" -v cs="$cappedSeconds" \
    -v cc="$cappedCpu" -v fps="$fps" -v from="$from" 'BEGIN {
    printf "Bundled demo from %s at 640x360\n", from;
    printf "unpaced:    %5d frames in %6.2f s = %6.1f fps, CPU %6.2f ms per frame, %5.3f s per second\n",
        ff, fs, ff / fs, 1000 * fc / ff, fc / fs;
    printf "--fps %-4d  %5d frames in %6.2f s = %6.1f fps, CPU %6.2f ms per frame, %5.3f s per second\n",
        fps, cf, cs, cf / cs, 1000 * cc / cf, cc / cs;
    printf "capped CPU per second / (%d x unpaced CPU per frame) = %.2f (goal <= 1.0)\n", fps,
        (cc / cs) / (fps * fc / ff);
}'
