#!/usr/bin/env bash
# Launch to the bundled demo's first frame against a bare SDL OpenGL window's first swap, both
# at 1280x720, in the same run:
#   bash bench/startup_time.sh [RUNS]          (default 5; the medians are compared)
# The swap counter (build/bench/swapCounter.so) times each from the program's start to its
# first frame (for the demo, the first swap after the loading bar's) and ends it there. Goal:
# the demo at most 3 times the bare window. Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
counter=$PWD/build/bench/swapCounter.so
bare=$PWD/build/bench/bareWindow
if [ ! -x build/velmora ] || [ ! -f "$counter" ] || [ ! -x "$bare" ]; then
    echo "build/velmora, $counter or $bare is missing: build first (cmake -S . -B build && cmake --build build -j2)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
fi
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

# A busy X server refuses a connection now and then: each start is tried up to three times.
tries() {
    "$@" || "$@" || "$@"
}
counts() {  # file: the swap counter's line, or the file itself on failure
    grep '^swaps' "$1" || { cat "$1" >&2; exit 1; }
}
# A short capture first: it tells how many swaps the loading takes.
tries env LD_PRELOAD="$counter" ./build/velmora --resolution 1280x720 --capture "$work/frames" \
    --captureLength 0:00.1 >"$work/capture.log" 2>"$work/capture.err"
read -r _ total _ _ _ _ _ _ _ _ < <(counts "$work/capture.err")
skip=$((total - $(ls "$work/frames" | wc -l)))

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for i in $(seq "$runs"); do
    tries env VELMORA_STOP_SECONDS=0.000001 LD_PRELOAD="$counter" "$bare" 1280x720 2>"$work/bare.err" >/dev/null ||
        { cat "$work/bare.err" >&2; exit 1; }
    read -r _ _ _ _ _ _ _ _ _ start < <(counts "$work/bare.err")
    echo "$start" >>"$work/bare.times"
    tries env VELMORA_SKIP_SWAPS=$skip VELMORA_STOP_SECONDS=0.000001 LD_PRELOAD="$counter" ./build/velmora \
        --noMenu --muteSound --resolution 1280x720 >"$work/demo.log" 2>"$work/demo.err" ||
        { cat "$work/demo.log" "$work/demo.err" >&2; exit 1; }
    read -r _ _ _ _ _ _ _ _ _ start < <(counts "$work/demo.err")
    echo "$start" >>"$work/demo.times"
done
bareStart=$(median <"$work/bare.times")
demoStart=$(median <"$work/demo.times")
awk -v b="$bareStart" -v d="$demoStart" -v runs="$runs" 'BEGIN {
    printf "launch to first frame at 1280x720, median of %d runs\n", runs;
    printf "bare SDL window:  %6.3f s\n", b;
    printf "bundled demo:     %6.3f s\n", d;
    printf "demo / bare window = %.2f (goal <= 3)\n", d / b;
}'

# Where the time goes: one more start under strace, which stamps the moment each part of the
# demo is first opened (strace slows the start a little, so these times run above the medians).
if ! command -v strace >/dev/null; then
    echo "start-up timeline skipped: strace is not installed"
    exit 0
fi
# The counter goes into the program only, not into strace.
tries strace -f -ttt -e trace=execve,openat,connect -o "$work/trace" -E VELMORA_SKIP_SWAPS=$skip \
    -E VELMORA_STOP_SECONDS=0.000001 -E LD_PRELOAD="$counter" ./build/velmora \
    --noMenu --muteSound --resolution 1280x720 >"$work/demo.log" 2>"$work/demo.err" ||
    { cat "$work/demo.log" "$work/demo.err" >&2; exit 1; }
read -r _ _ _ _ _ _ _ _ _ firstFrame < <(counts "$work/demo.err")
echo "start-up timeline (seconds from launch, one run under strace):"
grep -v ENOENT "$work/trace" | awk -v frame="$firstFrame" '
    function mark(name) { if (!(name in at)) { at[name] = $2 - begin; order[++count] = name } }
    /execve\(".\/build\/velmora"/ { begin = $2 }
    begin == "" { next }
    /X11-unix/ { mark("window: display connected") }
    /swrast_dri/ { mark("window: OpenGL driver loaded") }
    /data\/js\/engine.js/ { mark("scripts: engine.js") }
    /data\/js\/effects\// { mark("scripts: effects") }
    /data\/shaders\// { mark("shaders") }
    /data\/gfx\// { mark("pictures") }
    /data\/models\// { mark("models") }
    /\.(ttf|otf)"/ { mark("font face") }
    /data\/music\// { mark("song") }
    END {
        for (i = 1; i <= count; i++) printf "  %6.3f  %s\n", at[order[i]], order[i];
        printf "  %6.3f  first frame\n", frame;
    }'
