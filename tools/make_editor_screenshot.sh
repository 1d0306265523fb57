#!/usr/bin/env bash
# Makes docs/editor.png: the bundled demo in tool mode at 1280x720, paused at 0:12 with the
# editor open (Tab), a loop section from 0:09 to 0:15 and the tunnel's roll track selected. The
# editor never reaches the engine's own screenshots (F12) or captures, so the window is read
# from the virtual display. Needs xdotool and ImageMagick's import (tools/setup.sh).
set -eu
cd "$(dirname "$0")/.."
cmake --build build -j2 --target velmora >/dev/null
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp -r data "$demo/"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash -c '
    program=$1 demo=$2 out=$3
    cd "$demo"
    # A busy X server now and then refuses the window: the program ends and is started again.
    for try in 1 2 3; do
        "$program" --noMenu --muteSound --resolution 1280x720 --tool > run.log 2>&1 &
        pid=$!
        while ! grep -q "Demo started." run.log && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
        grep -q "Demo started." run.log && break
        wait "$pid" || true
    done
    grep -q "Demo started." run.log || { cat run.log; exit 1; }
    window=$(xdotool search --sync --classname "^velmora$" | head -1)
    xdotool windowfocus --sync "$window" key ctrl+3 Tab
    sleep 1
    ruler=$((720 - 8))
    click() { xdotool mousemove --window "$window" "$1" "$ruler" ${2:+keydown $2} click 1 ${2:+keyup $2}; sleep 0.3; }
    # A loop from 0:09 to 0:15 of the 0:46 demo (L would switch it on), then 0:12 (x = time / 46 * 1280).
    click 250 shift
    click 418 ctrl
    click 334
    sleep 1
    import -window "$window" "$out"
    xdotool key Escape
    wait "$pid"
' _ "$PWD/build/velmora" "$demo" "$PWD/docs/editor.png"
echo "Written: docs/editor.png"
