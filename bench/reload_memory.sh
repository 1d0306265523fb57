#!/usr/bin/env bash
# Resident memory of the starter demo in tool mode over many effect saves, reloads (Ctrl+5) and
# shader saves: the memory after the last of them against after the first tenth.
#   bash bench/reload_memory.sh [COUNT] [RUNS]      (defaults 200 and 3)
# Prints each ratio's minimum, median and maximum over the runs; the goal is at most 1.1.
# Runs under xvfb-run when there is no display. The demo is paused first, so it cannot end while
# the files are saved; each save or reload is waited for in the log before the next.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
count=${1:-200}
runs=${2:-3}
early=$((count / 10))
program=$PWD/build/velmora
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

waitForCount() {  # text count
    for _ in $(seq 1 600); do
        [ "$(grep -c -- "$1" "$log")" -ge "$2" ] && return 0
        sleep 0.05
    done
    echo "timed out waiting for $2 x '$1'" >&2
    exit 1
}
resident() { awk '/VmRSS/ { print $2 }' "/proc/$pid/status"; }

# One run of one kind: prints the ratio of the memory after COUNT steps to after the first tenth.
measure() {  # kind
    local demo=$work/demo log=$work/log
    rm -rf "$demo"
    "$program" --new "$demo" >/dev/null
    (cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec "$program" --noMenu --tool --muteSound \
        --resolution 640x360 >"$log" 2>&1) &
    pid=$!
    waitForCount "Demo started." 1
    local window
    window=$(xdotool search --sync --pid "$pid" --name Velmora | head -n 1)
    xdotool windowfocus --sync "$window" key ctrl+3
    waitForCount "Demo paused." 1
    local i atEarly
    for i in $(seq 1 "$count"); do
        case $1 in
            effect)
                echo "// save $i" >>"$demo/data/js/orbit.js"
                waitForCount "orbit.js' has been modified" "$i" ;;
            reload)
                xdotool key --window "$window" ctrl+5
                waitForCount "Doing shallow refresh" "$i" ;;
            shader)
                echo "// save $i" >>"$demo/data/shaders/finish.fs"
                waitForCount "finish.fs' has been modified" "$i" ;;
        esac
        # The step's work is done by the frame after its log line.
        if [ "$i" -eq "$early" ]; then
            sleep 1
            atEarly=$(resident)
        fi
    done
    sleep 1
    local atEnd
    atEnd=$(resident)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    echo "$1 run: ${atEarly} kB after $early, ${atEnd} kB after $count" >&2
    awk -v a="$atEarly" -v b="$atEnd" 'BEGIN { printf "%.3f\n", b / a }'
}

for kind in effect reload shader; do
    ratios=$(for _ in $(seq 1 "$runs"); do measure "$kind"; done | sort -n)
    echo "$ratios" | awk -v kind="$kind" -v count="$count" -v early="$early" '
        { r[NR] = $1 }
        END { printf "%s: resident after %d / after %d: min %s median %s max %s\n", kind, count, early, r[1], r[int((NR + 1) / 2)], r[NR] }'
done
