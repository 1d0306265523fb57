#!/usr/bin/env bash
# The bundled demo's frame rate with its finishing pass as it is against the single full-size
# pass it replaced, at 1280x720, in the same run:
#   bash bench/post_fps.sh [FROM] [SECONDS] [ROUNDS]   (defaults 0:20, 10 and 3)
# The earlier pass is the bundled demo's data folder as it was before the commit that added
# data/shaders/bright.fs (taken from git). Both play the stretch live and unpaced (--vsync off),
# taking turns for the rounds; the swap counter (build/bench/swapCounter.so) times them and
# their CPU from the first demo frame. Reported: the median frame rate and CPU per frame of
# each; on a shared machine the CPU per frame is the steadier figure. Goal: the new frame rate
# at least twice the old. Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
counter=$root/build/bench/swapCounter.so
if [ ! -x build/velmora ] || [ ! -f "$counter" ]; then
    echo "build/velmora or $counter is missing: build first (cmake -S . -B build && cmake --build build -j2)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
fi
from=${1:-0:20}
seconds=${2:-10}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

added=$(git log --diff-filter=A --format=%H -n 1 -- data/shaders/bright.fs)
mkdir -p "$work/old" "$work/new"
git archive "$added^" data | tar -x -C "$work/old"
git archive HEAD data | tar -x -C "$work/new"

# A busy X server refuses a connection now and then: each start is tried up to three times.
tries() {
    "$@" || "$@" || "$@"
}
counts() {  # file: the swap counter's line, or the file itself on failure
    grep '^swaps' "$1" || { cat "$1" >&2; exit 1; }
}
skipOf() {  # folder: the loading bar's swaps there, from a short capture
    cd "$1"
    tries env LD_PRELOAD="$counter" "$root/build/velmora" --resolution 1280x720 --capture "$1/frames" \
        --changePosition "$from" --captureLength 0:00.1 >"$1/capture.log" 2>"$1/capture.err"
    local total
    read -r _ total _ _ _ _ _ _ _ _ < <(counts "$1/capture.err")
    echo $((total - $(ls "$1/frames" | wc -l)))
}
run() {  # folder, skip: plays the stretch there; prints frames per second and CPU ms per frame
    cd "$1"
    tries env VELMORA_SKIP_SWAPS=$2 VELMORA_STOP_SECONDS=$seconds LD_PRELOAD="$counter" "$root/build/velmora" \
        --noMenu --muteSound --vsync off --resolution 1280x720 --changePosition "$from" >"$1/live.log" 2>"$1/live.err"
    local frames elapsed cpu
    read -r _ _ _ frames _ elapsed _ cpu _ _ < <(counts "$1/live.err")
    awk -v f="$frames" -v s="$elapsed" -v c="$cpu" 'BEGIN { if (f > 0) printf "%.2f %.2f\n", f / s, 1000 * c / f; }'
}
median() { sort -n | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)] }'; }
oldSkip=$(skipOf "$work/old")
newSkip=$(skipOf "$work/new")
for i in $(seq "$rounds"); do
    run "$work/old" "$oldSkip" >>"$work/old.runs"
    run "$work/new" "$newSkip" >>"$work/new.runs"
done
oldFps=$(cut -d' ' -f1 "$work/old.runs" | median)
oldCpu=$(cut -d' ' -f2 "$work/old.runs" | median)
newFps=$(cut -d' ' -f1 "$work/new.runs" | median)
newCpu=$(cut -d' ' -f2 "$work/new.runs" | median)

awk -v of="$oldFps" -v oc="$oldCpu" -v nf="$newFps" -v nc="$newCpu" -v from="$from" -v r="$rounds" 'BEGIN {
    printf "Bundled demo from %s at 1280x720, unpaced, medians of %d runs each\n", from, r;
    printf "old finishing pass: %6.1f fps, CPU %7.2f ms per frame\n", of, oc;
    printf "new finishing pass: %6.1f fps, CPU %7.2f ms per frame\n", nf, nc;
    printf "new fps / old fps = %.2f, old CPU per frame / new = %.2f (goal >= 2)\n", nf / of, oc / nc;
}'
