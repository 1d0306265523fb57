#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ and runs each for SECONDS (default 20, so about three minutes in all), the
# drawing targets under Xvfb. Usage: bash tools/fuzz.sh [SECONDS] [TARGET...]
# Each target starts from its committed seeds (fuzz/corpus/<target>/) and the inputs that once
# failed (fuzz/regressions/<target>/); what it learns stays in build-fuzz/corpus/<target>/. A
# failing input lands in build-fuzz/artifacts/<target>/: copy it into fuzz/regressions/<target>/
# under a name that says what it is, and the test suite replays it from then on.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture model3ds trackFile rocketStream playlist commandLine fontPicture menuLabel song shader paths script trueTypeFont)

bash tools/setup_fuzz.sh
# Absolute: each target works in a scratch folder of its own.
build=$PWD/build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
      -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Inputs past these sizes add nothing the smaller ones do not reach, only time.
max_len() {
    case "$1" in
        model3ds|picture|fontPicture|song|trueTypeFont) echo 65536 ;;
        rocketStream|shader) echo 16384 ;;
        *) echo 4096 ;;
    esac
}
draws() {
    case "$1" in picture|model3ds|fontPicture|menuLabel|shader|script) return 0 ;; *) return 1 ;; esac
}

summary=()
failed=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts" "$PWD/fuzz/regressions/$target"
    log="$build/$target.log"
    command=("$build/fuzz/fuzz_$target" "$corpus" "$PWD/fuzz/corpus/$target" "$PWD/fuzz/regressions/$target"
             -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="$(max_len "$target")"
             -artifact_prefix="$artifacts/" -print_final_stats=1)
    echo "== $target: ${seconds}s"
    status=0
    if draws "$target"; then
        timeout $((seconds + 300)) xvfb-run -a -s "-screen 0 640x480x24 -noreset" "${command[@]}" >"$log" 2>&1 || status=$?
    else
        timeout $((seconds + 300)) "${command[@]}" >"$log" 2>&1 || status=$?
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    # A slow unit is one that took over ten seconds (a loaded machine makes them); only crashes,
    # leaks, hangs past the timeout and memory past the limit fail the run.
    found=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
    slow=$(find "$artifacts" -type f -name 'slow-unit-*' | wc -l)
    summary+=("$(printf '%-14s %10s executions in %5ss, %s failing inputs, %s slow' "$target" "${runs:-?}" "$seconds" \
                 "$found" "$slow")")
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        failed=1
        echo "   failed (status $status): see $log and $artifacts/"
        tail -40 "$log"
    fi
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
