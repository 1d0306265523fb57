#!/usr/bin/env bash
# Processor time of the bundled demo paused in tool mode, against the same time playing:
#   bash bench/paused_cpu.sh [SECONDS]        (default 10 for each)
# A paused demo that nothing changes should draw nothing and sleep (goal: under 5% of a core).
# Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
seconds=${1:-10}
log=$(mktemp)
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ./build/velmora --noMenu --tool --muteSound --resolution 640x360 >"$log" 2>&1 &
pid=$!

waitFor() {  # text
    for _ in $(seq 1 600); do
        grep -q "$1" "$log" && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$1'" >&2
    exit 1
}
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
share() {  # the process's share of one core over the seconds, in percent
    local before after
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

waitFor "Demo started."
window=$(xdotool search --sync --name Velmora | head -n 1)
playing=$(share)
xdotool windowfocus --sync "$window" key ctrl+3
waitFor "Demo paused."
sleep 1
paused=$(share)
xdotool key --window "$window" Escape
wait "$pid" || true
echo "Bundled demo at 640x360 in tool mode, ${seconds} s each"
echo "playing: ${playing}% of a core"
echo "paused:  ${paused}% of a core (goal < 5)"
