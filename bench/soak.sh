#!/usr/bin/env bash
# A soak of the bundled demo in tool mode under AddressSanitizer, for MINUTES (default 30):
#   bash bench/soak.sh [MINUTES]
# Every few seconds it seeks (Ctrl+1, Ctrl+2), refreshes shallow (Ctrl+5) and deep (Shift+Ctrl+5)
# or saves an effect (touches its file), sweeping the demo time between its start and its end so
# the demo never ends, and samples the resident memory. Writes build-soak/soak.csv (seconds,
# demo time, resident kB, what was done) and prints the memory per minute, the log's warnings
# and errors, and what the sanitizer reported. Leaks are not checked at exit: the OpenGL driver is
# unloaded before they would be reported (as in the window tests). Runs under xvfb-run when there
# is no display; the demo plays from a copy of data/ with the dummy audio driver.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$@"
fi
minutes=${1:-30}
repo=$PWD
build=build-soak
cmake -S . -B "$build" -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j2 --target velmora >/dev/null

work=$(mktemp -d)
cp -r data "$work/data"
log="$build/soak.log"
csv="$build/soak.csv"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$work" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    exec "$repo/$build/velmora" --noMenu --tool --resolution 640x360) >"$log" 2>&1 &
pid=$!

for _ in $(seq 1 600); do
    grep -q "Demo started." "$log" && break
    sleep 0.1
done
grep -q "Demo started." "$log" || { echo "the demo did not start" >&2; tail -20 "$log" >&2; exit 1; }
window=$(xdotool search --sync --name Velmora | head -n 1)
xdotool windowfocus --sync "$window"

resident() { awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0; }
# The demo time from the tool-mode caption ("... Time: 0:12.34/0:46.00 ..."), in whole seconds.
demoSeconds() {
    xdotool getwindowname "$window" 2>/dev/null | sed -n 's/.*Time: \([0-9]*\):\([0-9]*\).*/\1 \2/p' |
        awk '{ print $1 * 60 + $2 }'
}
key() { xdotool key --window "$window" "$@" 2>/dev/null || true; }

length=$(grep -o 'setPlaylistLength("[0-9]*:[0-9]*")' data/js/engine.js | grep -o '[0-9]*:[0-9]*' |
         awk -F: '{ print $1 * 60 + $2 }')
effects=(data/js/effects/*.js)
echo "seconds,demo_time,resident_kb,action" >"$csv"
start=$(date +%s)
end=$((start + minutes * 60))
step=0
while [ "$(date +%s)" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    elapsed=$(($(date +%s) - start))
    now=$(demoSeconds || echo 0)
    now=${now:-0}
    # The time swept back and forth over the demo, staying 6 seconds clear of its end.
    span=$((length - 6))
    phase=$(((elapsed / 2) % (2 * span)))
    target=$((phase < span ? phase : 2 * span - phase))
    case $((step % 6)) in
        1) key ctrl+5; action="shallow refresh" ;;
        3) touch "$work/${effects[$((step / 6 % ${#effects[@]}))]}"; action="save ${effects[$((step / 6 % ${#effects[@]}))]##*/}" ;;
        5) key shift+ctrl+5; action="deep refresh" ;;
        *) action="seek $now to $target"
           for _ in $(seq 1 10); do
               [ "$now" -lt "$target" ] && { key ctrl+2; now=$((now + 1)); }
               [ "$now" -gt "$target" ] && { key ctrl+1; now=$((now - 1)); }
           done ;;
    esac
    # The demo must not end: far behind the sweep is fine, close to the end is not.
    # Empty while the caption shows no time yet.
    shown=$(demoSeconds)
    if [ "${shown:-0}" -ge $((length - 4)) ]; then
        for _ in $(seq 1 10); do key ctrl+1; done
    fi
    echo "$elapsed,$(demoSeconds || echo),$(resident),$action" >>"$csv"
    step=$((step + 1))
    sleep 2
done

alive=1
kill -0 "$pid" 2>/dev/null || alive=0
if [ "$alive" -eq 1 ]; then
    key Escape
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
fi
wait "$pid" 2>/dev/null && status=0 || status=$?

echo "Resident memory over $minutes minutes ($csv):"
awk -F, 'NR > 1 { minute = int($1 / 60); if (!(minute in low) || $3 < low[minute]) low[minute] = $3;
                  if ($3 > high[minute]) high[minute] = $3; last[minute] = $3; n[minute]++ }
         END { printf "%6s %12s %12s %12s %8s\n", "minute", "lowest kB", "highest kB", "last kB", "samples";
               for (m = 0; m in n; m++) printf "%6d %12d %12d %12d %8d\n", m, low[m], high[m], last[m], n[m] }' "$csv"
echo "Actions: $(grep -c 'refresh' "$csv") refreshes, $(grep -c ',save ' "$csv") saves, $(grep -c ',seek ' "$csv") seek steps"
echo "Demo $([ "$alive" -eq 1 ] && echo "ran to the end of the soak" || echo "ENDED EARLY"), exit status $status"
echo "Warnings and errors in the log:"
grep -E '^(ERROR|WARNING)' "$log" | sort | uniq -c | sort -rn | head -20 || true
echo "Sanitizer reports:"
grep -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error|SUMMARY' "$log" || echo "none"
