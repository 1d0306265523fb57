#!/usr/bin/env bash
# Sets up, builds and runs every test under a virtual X display.
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/.
# --fast leaves out the tests labelled slow (real-time audio, the TypeScript checker, the
# installed tree and the Debian package).
# --unit builds and runs only the quick unit tests and the replay of the fuzz inputs that need a
# window (with --sanitize: the lane that finds the memory errors the fuzzers were run for).
# VELMORA_REQUIRE_DISPLAY=1 (set by CI) turns a missing display, tsc, sox or ffmpeg into a failure.
# With CI set (CI=true, as CI services and .ci/run set it) compiler warnings are errors.
set -eu
cd "$(dirname "$0")/.."
build=build
# Passed either way, since the build folder's cache would keep an earlier choice.
case "${CI:-}" in
    "" | false | 0) werror=OFF ;;
    *) werror=ON ;;
esac
options=(-DVELMORA_WERROR=$werror)
selection=()
targets=()
replay=()
for argument in "$@"; do
    case "$argument" in
    --sanitize)
        build=build-sanitize
        options+=(-DVELMORA_SANITIZE=ON)
        ;;
    --fast) selection=(-LE slow) ;;
    --unit)
        targets=(--target velmora_unit_tests velmora_gl_tests)
        selection=(-L unit)
        replay=(-L gl -R FuzzRegression)
        ;;
    *)
        echo "usage: $0 [--sanitize] [--fast | --unit]" >&2
        exit 2
        ;;
    esac
done
bash tools/setup.sh
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j2 "${targets[@]}"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
# -noreset: a virtual X server with no client left resets itself, and SDL connects, disconnects
# and connects again when video starts, so the second connection could land in the reset.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir "$build" --output-on-failure -j2 "${selection[@]}"
[ ${#replay[@]} -eq 0 ] ||
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir "$build" --output-on-failure "${replay[@]}"
