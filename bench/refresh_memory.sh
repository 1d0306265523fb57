#!/usr/bin/env bash
# Resident memory of the bundled demo in tool mode before and after many refreshes:
#   bash bench/refresh_memory.sh [SHALLOW] [DEEP]      (defaults 100 and 50)
# Runs under xvfb-run when there is no display. The demo is paused first, so it cannot end
# while the refreshes run; each refresh is waited for in the log before the next key.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
shallow=${1:-100}
deep=${2:-50}
log=$(mktemp)
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ./build/velmora --noMenu --tool --muteSound --resolution 640x360 >"$log" 2>&1 &
pid=$!

waitForCount() {  # text count
    for _ in $(seq 1 600); do
        [ "$(grep -c "$1" "$log")" -ge "$2" ] && return 0
        sleep 0.1
    done
    echo "timed out waiting for $2 x '$1'" >&2
    exit 1
}
resident() { awk '/VmRSS/ { print $2 }' "/proc/$pid/status"; }

waitForCount "Demo started." 1
window=$(xdotool search --sync --name Velmora | head -n 1)
xdotool windowfocus --sync "$window" key ctrl+3
sleep 1
before=$(resident)
for i in $(seq 1 "$shallow"); do
    xdotool key --window "$window" ctrl+5
    waitForCount "Doing shallow refresh" "$i"
done
afterShallow=$(resident)
for i in $(seq 1 "$deep"); do
    xdotool key --window "$window" shift+ctrl+5
    waitForCount "Doing deep refresh" "$i"
    [ $((i % 25)) -eq 0 ] && echo "after $i deep refreshes: $(resident) kB"
done
sleep 1
after=$(resident)
echo "resident memory: ${before} kB before, ${afterShallow} kB after $shallow shallow refreshes, ${after} kB after $deep deep refreshes"
grep -E '^(ERROR|WARNING)' "$log" | sort | uniq -c || true
