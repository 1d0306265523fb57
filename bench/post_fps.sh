#!/usr/bin/env bash
# The bundled demo's frame rate with its finishing pass as it is against the single full-size
# pass it replaced, at 1280x720, in the same run:
#   bash bench/post_fps.sh [FROM] [SECONDS]       (defaults 0:20 and 10)
# The earlier pass is the bundled demo's data folder as it was before the commit that added
# data/shaders/bright.fs (taken from git). Both play the stretch live and unpaced (--vsync off);
# the swap counter (build/bench/swapCounter.so) times them from the first demo frame. Goal: the
# new frame rate at least twice the old. Runs under xvfb-run when there is no display.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
counter=$root/build/bench/swapCounter.so
if [ ! -x build/velmora ] || [ ! -f "$counter" ]; then
    echo "build/velmora or $counter is missing: build first (cmake -S . -B build && cmake --build build -j2)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
from=${1:-0:20}
seconds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

added=$(git log --diff-filter=A --format=%H -n 1 -- data/shaders/bright.fs)
mkdir -p "$work/old" "$work/new"
git archive "$added^" data | tar -x -C "$work/old"
git archive HEAD data | tar -x -C "$work/new"

counts() {  # file: the swap counter's line, or the file itself on failure
    grep '^swaps' "$1" || { cat "$1" >&2; exit 1; }
}
run() {  # folder: plays the stretch there; prints frames and seconds
    cd "$1"
    LD_PRELOAD="$counter" "$root/build/velmora" --resolution 1280x720 --capture "$1/frames" \
        --changePosition "$from" --captureLength 0:00.1 >"$1/capture.log" 2>"$1/capture.err"
    local total frames seconds_
    read -r _ total _ _ _ _ _ _ _ _ < <(counts "$1/capture.err")
    local skip=$((total - $(ls "$1/frames" | wc -l)))
    VELMORA_SKIP_SWAPS=$skip VELMORA_STOP_SECONDS=$seconds LD_PRELOAD="$counter" "$root/build/velmora" --noMenu \
        --muteSound --vsync off --resolution 1280x720 --changePosition "$from" >"$1/live.log" 2>"$1/live.err"
    read -r _ _ _ frames _ seconds_ _ _ _ _ < <(counts "$1/live.err")
    echo "$frames $seconds_"
}
read -r oldFrames oldSeconds < <(run "$work/old")
read -r newFrames newSeconds < <(run "$work/new")

awk -v of="$oldFrames" -v os="$oldSeconds" -v nf="$newFrames" -v ns="$newSeconds" -v from="$from" 'BEGIN {
    printf "Bundled demo from %s at 1280x720, unpaced\n", from;
    printf "old finishing pass: %5d frames in %6.2f s = %6.1f fps\n", of, os, of / os;
    printf "new finishing pass: %5d frames in %6.2f s = %6.1f fps\n", nf, ns, nf / ns;
    printf "new fps / old fps = %.2f (goal >= 2)\n", (nf / ns) / (of / os);
}'
