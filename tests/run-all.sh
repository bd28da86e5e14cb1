#!/usr/bin/env bash
# Builds Kestrava and runs its whole test suite; exits non-zero on any failure.
#
#   1. release build, unit and deep tests
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build, unit tests, halting on the first report
#   3. libFuzzer runs of every input reader (clang only), FUZZ_SECONDS each (default 60)
#   4. soaks: engine against engine, engine against Fairy-Max, a short game under the sanitizers
#
# Environment: JOBS (parallel build and test jobs, default: the number of cores),
# FUZZ_SECONDS (time per fuzz target), SOAK_GAMES and FAIRYMAX_GAMES (soak sizes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-60}
soak_games=${SOAK_GAMES:-200}
fairymax_games=${FAIRYMAX_GAMES:-20}

timings=()
summary=()
section_start=0
begin_section() {
    echo
    echo "== $1"
    section_name=$1
    section_start=$SECONDS
}
end_section() {
    local took=$((SECONDS - section_start))
    timings+=("$(printf '%-56s %5d s' "$section_name" "$took")")
    echo "-- $section_name: $took s"
}

# 1. Optimised build and the whole suite.
begin_section "Release build and suite (unit, deep)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -L 'unit|deep' --output-on-failure -j "$jobs"
end_section

# 2. Sanitizers. Every report ends the process that makes it, and with it the test.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
begin_section "Sanitizer build and unit tests (ASan, UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVA_SANITIZE=ON \
    -DKESTRAVA_TOOLS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs"
end_section
summary+=("sanitizer pass: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer passed")

# 3. Fuzzing, when clang and its libFuzzer runtime are there.
have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local probe
    probe=$(mktemp -d)
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
        >"$probe/probe.cpp"
    clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local status=$?
    rm -rf "$probe"
    return $status
}

fuzz_targets="fuzz_fen fuzz_commands fuzz_epd fuzz_moveentry fuzz_uci"
if have_libfuzzer; then
    begin_section "Fuzz build (clang, libFuzzer)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTRAVA_FUZZ=ON -DKESTRAVA_TESTS=OFF -DKESTRAVA_TOOLS=OFF >/dev/null
    # shellcheck disable=SC2086
    cmake --build build-fuzz -j "$jobs" --target $fuzz_targets
    end_section
    for target in $fuzz_targets; do
        begin_section "Fuzz $target for $fuzz_seconds s"
        work=build-fuzz/run/$target
        rm -rf "$work"
        mkdir -p "$work/corpus" "$work/artifacts"
        log=$work/fuzz.log
        # Stdout of the engine is closed (close_fd_mask=1): its diagrams and thinking lines
        # would drown the report. A crash, a sanitizer report, a leak, an exit of the target
        # (the engine's fatal errors) or an input slower than 10 s fails the run.
        status=0
        "build-fuzz/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" "$work/corpus" "tests/fuzz/corpus/$target" \
            >"$log" 2>&1 || status=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        crashes=$(find "$work/artifacts" -type f | wc -l)
        if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
            tail -n 60 "$log"
            echo "FAIL: $target found a fault (exit status $status); inputs in $work/artifacts"
            exit 1
        fi
        line="$target: ${runs:-0} executions in $fuzz_seconds s, 0 crashes"
        echo "$line"
        summary+=("$line")
        end_section
    done
else
    echo
    echo "== Fuzzing skipped: clang++ with libFuzzer is not installed"
    summary+=("fuzzing skipped: clang++ with libFuzzer is not installed")
fi

# 4. Soaks, with the release engine.
begin_section "Soak: $soak_games games engine against engine"
soak_log=build/soak-engine.log
build/tests/kestrava_soak --engine build/kestrava --games "$soak_games" --depth 2 \
    | tee "$soak_log"
end_section
summary+=("$(grep '^soak summary' "$soak_log" | tail -1)")

fairymax=$(command -v fairymax || true)
[ -z "$fairymax" ] && [ -x /usr/games/fairymax ] && fairymax=/usr/games/fairymax
if [ -z "$fairymax" ]; then
    echo
    echo "== Installing fairymax"
    if (apt-get update && apt-get install -y fairymax) >/dev/null 2>&1; then
        fairymax=$(command -v fairymax || echo /usr/games/fairymax)
    fi
fi
if [ -n "$fairymax" ] && [ -x "$fairymax" ]; then
    begin_section "Soak: $fairymax_games games against Fairy-Max"
    fairy_log=build/soak-fairymax.log
    build/tests/kestrava_soak --engine build/kestrava --fairymax "$fairymax" \
        --games "$fairymax_games" --depth 2 | tee "$fairy_log"
    end_section
    summary+=("$(grep '^soak summary' "$fairy_log" | tail -1)")
else
    echo "== Fairy-Max soak skipped: fairymax is not installed and could not be installed"
    summary+=("Fairy-Max soak skipped: fairymax could not be installed")
fi

# A whole game under the sanitizers: leaks and undefined behaviour in a real game end it.
begin_section "Soak: 4 games with the sanitizer engine (leak check)"
asan_log=build-asan/soak-asan.log
build/tests/kestrava_soak --engine build-asan/kestrava --games 4 --depth 2 --seed 2 | tee "$asan_log"
end_section
summary+=("$(grep '^soak summary' "$asan_log" | tail -1) [sanitizer engine]")

echo
echo "== Section timings"
printf '%s\n' "${timings[@]}"
printf '%-56s %5d s\n' "total" "$SECONDS"
echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
echo "all passed"
