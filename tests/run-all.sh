#!/usr/bin/env bash
# Builds Kestrava and runs its whole test suite; exits non-zero on any failure.
#
#   0. the Debian packages the suite needs, installed with apt-get when run as root
#   1. release build, unit and deep tests (among them an install into a scratch prefix)
#   2. AddressSanitizer + UndefinedBehaviorSanitizer Debug build (assertions on), unit tests,
#      whole games of the sanitizer engine among them
#   3. libFuzzer runs of every input reader, FUZZ_SECONDS each (default 60), JOBS at a time
#   4. soaks: engine against engine, engine against Fairy-Max, timed games against Fairy-Max,
#      won three-piece endings played out to mate with the Gaviota tables
#
# It ends with a table of the sections: pass, fail or skipped, and why. A section whose
# build failed, or that a setting turned off (FUZZ_SECONDS, SOAK_GAMES, FAIRYMAX_GAMES
# or TIMED_GAMES of 0), is skipped; under CI (CI=true) a skipped section fails the run.
#
# Environment: JOBS (parallel build, test and fuzz jobs, default: the number of cores),
# FUZZ_SECONDS (time per fuzz target), SOAK_GAMES, FAIRYMAX_GAMES and TIMED_GAMES (soak
# sizes), CI.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-60}
soak_games=${SOAK_GAMES:-200}
fairymax_games=${FAIRYMAX_GAMES:-20}
timed_games=${TIMED_GAMES:-4}
ci=${CI:-false}
fuzz_targets="fuzz_fen fuzz_commands fuzz_epd fuzz_moveentry fuzz_uci fuzz_network"

# ---------------------------------------------------------------------------
# 0. Packages (tests/packages.sh installs the missing ones as root, or names them and stops).
# make and xauth come with cmake and xvfb as recommendations; they are named so that an
# installation without recommendations has them too. git and PyTorch are for the makefile's
# test (a checkout as a testing framework's client makes one) and the trainer's self-test.
packages=(cmake make g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev fairymax
    xboard xvfb xauth polyglot gaviotatb libgaviotatb-dev git python3-torch python3-matplotlib)
packages_note=$(tests/packages.sh "${packages[@]}" | tail -1) || exit 1
packages_verdict=pass
command -v dpkg-query >/dev/null 2>&1 || packages_verdict=skipped
echo "== Packages: $packages_note"

# ---------------------------------------------------------------------------
# Sections. Each runs in a subshell that stops at its first failing command. It may leave a
# one-line note (what it counted) in $note, and may write "skipped" to $verdict when it
# ran but left checks out. A section whose prerequisite did not pass is skipped.
names=()
verdicts=()
times=()
notes=()
declare -A outcome  # section key -> pass, FAIL or skipped
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
note=$scratch/note
verdict=$scratch/verdict

record() {  # name, verdict, seconds, note
    names+=("$1")
    verdicts+=("$2")
    times+=("$3")
    notes+=("$4")
}

# run_section KEY NAME FUNCTION [NEEDED_KEY...]
run_section() {
    local key=$1 name=$2 fn=$3 need
    shift 3
    for need in "$@"; do
        if [ "${outcome[$need]:-}" != pass ]; then
            record "$name" skipped 0 "needs section $need, which did not pass"
            outcome[$key]=skipped
            return
        fi
    done
    echo
    echo "== $name"
    : >"$note"
    echo pass >"$verdict"
    local start=$SECONDS status
    # Not "( ... ) || status=$?": a subshell tested that way ignores its set -e.
    (
        set -e
        "$fn"
    )
    status=$?
    local took=$((SECONDS - start)) result text
    result=$(cat "$verdict")
    text=$(cat "$note")
    if [ "$status" -ne 0 ]; then
        result=FAIL
        text="${text:+$text; }exit status $status"
    fi
    record "$name" "$result" "$took" "$text"
    outcome[$key]=$result
    echo "-- $name: $result, $took s"
}

skip_section() {  # key, name, why
    echo
    echo "== $2: skipped, $3"
    record "$2" skipped 0 "$3"
    outcome[$1]=skipped
}

# ctest's last count line as the note; tests it reports as skipped make the section skipped.
ctest_note() {
    local log=$1 skipped text
    text=$(grep '% tests passed' "$log" | tail -1)
    skipped=$(grep -c ' (Skipped)$' "$log" || true)
    if [ "$skipped" -gt 0 ]; then
        echo skipped >"$verdict"
        text="$text; $skipped tests skipped (listed in $log)"
    fi
    echo "$text" >"$note"
}

record "Packages (apt)" "$packages_verdict" 0 "$packages_note"

# ---------------------------------------------------------------------------
# 1. Optimised build and the whole suite.
release() {
    # The tests and tools on: the README's first command may have built the engines alone here.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=ON -DKESTRAVA_TOOLS=ON >/dev/null
    cmake --build build -j "$jobs"
    ctest --test-dir build -L 'unit|deep' --output-on-failure -j "$jobs" | tee build/ctest.log
    ctest_note build/ctest.log
}
run_section release "Release build and suite (unit, deep)" release

# 2. Sanitizers on a Debug build, so that the assertions run too. Every report ends the
# process that makes it, and with it the test.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The unit suite includes soak.smoke, whole games of the sanitizer engine, in which a leak
# or a report ends a game as a crash. Two tool runs are left to the release section: they
# repeat counts the unit tests check under the sanitizers, at 90 s each in this build.
asan_release_only='^(BenchTool\.SignatureAtDepthThree|PerftTool\.PassesThePublishedSuiteToDepthFour)$'
asan() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTRAVA_SANITIZE=ON >/dev/null
    cmake --build build-asan -j "$jobs"
    ctest --test-dir build-asan -L unit -E "$asan_release_only" --output-on-failure -j "$jobs" |
        tee build-asan/ctest.log
    ctest_note build-asan/ctest.log
    echo "$(cat "$note"); bench signature and perft suite runs left to the release section" >"$note"
}
run_section asan "Sanitizer Debug build and unit tests (ASan, UBSan)" asan

# 2b. ThreadSanitizer: the search on several threads (two thousand short searches at 2 to 8
# threads, stopped, pondered and hit, at several lines, the table resized between them) and
# the table's concurrent stores. A report ends the test with it.
tsan() {
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVA_TSAN=ON >/dev/null
    cmake --build build-tsan -j "$jobs" --target test_threads test_hashtable
    TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 build-tsan/tests/test_threads
    TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 build-tsan/tests/test_hashtable
    echo "threaded searches and concurrent table stores, no report" >"$note"
}
run_section tsan "ThreadSanitizer build and threaded searches" tsan

# 3. Fuzzing: every target for FUZZ_SECONDS, JOBS of them at a time.
fuzz_build() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTRAVA_FUZZ=ON -DKESTRAVA_TESTS=OFF -DKESTRAVA_TOOLS=OFF >/dev/null
    # shellcheck disable=SC2086
    cmake --build build-fuzz -j "$jobs" --target $fuzz_targets
}

# Runs one target and writes "status executions rate seconds" to its result file. Stdout
# of the engine is closed (close_fd_mask=1): its diagrams and thinking lines would drown the
# report. A crash, a sanitizer report, a leak, an exit of the target (the engine's fatal
# errors) or an input slower than 10 s fails the run.
fuzz_one() {
    local target=$1 work=build-fuzz/run/$1 start=$SECONDS status=0 runs rate
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    "build-fuzz/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "tests/fuzz/corpus/$target" \
        >"$work/fuzz.log" 2>&1 || status=$?
    # A slow-unit report only says the machine was busy; crashes, leaks, timeouts and
    # out-of-memory inputs fail.
    if [ "$status" -eq 0 ] && ls "$work/artifacts" | grep -qv '^slow-unit-'; then status=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log" | tail -1)
    echo "$status ${runs:-0} ${rate:-0} $((SECONDS - start))" >"$work/result"
    echo "$target: ${runs:-0} executions, ${rate:-0} a second, exit status $status"
}

# Each target is a section of its own in the summary.
fuzz_all() {
    local target running=0 work status runs rate took
    echo
    echo "== Fuzzing, $fuzz_seconds s per target, $jobs at a time: $fuzz_targets"
    for target in $fuzz_targets; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n
            running=$((running - 1))
        fi
        fuzz_one "$target" &
        running=$((running + 1))
    done
    wait
    for target in $fuzz_targets; do
        work=build-fuzz/run/$target
        read -r status runs rate took <"$work/result"
        if [ "$status" -eq 0 ]; then
            record "Fuzz $target, $fuzz_seconds s" pass "$took" "$runs executions, $rate a second"
        else
            tail -n 60 "$work/fuzz.log"
            echo "FAIL: $target found a fault; inputs in $work/artifacts"
            record "Fuzz $target, $fuzz_seconds s" FAIL "$took" \
                "exit status $status after $runs executions; inputs in $work/artifacts"
        fi
    done
}

if [ "$fuzz_seconds" -le 0 ]; then
    skip_section fuzz "Fuzzing" "FUZZ_SECONDS=$fuzz_seconds"
else
    run_section fuzzbuild "Fuzz build (clang, libFuzzer)" fuzz_build
    if [ "${outcome[fuzzbuild]}" = pass ]; then
        fuzz_all
    else
        record "Fuzzing" skipped 0 "needs section fuzzbuild, which did not pass"
    fi
fi

# 4. Soaks with the release engine (the sanitizer engine plays its games in soak.smoke).
soak() {  # log, runner arguments...
    local log=$1
    shift
    build/tests/kestrava_soak "$@" | tee "$log"
    grep '^soak summary' "$log" | tail -1 >"$note"
}
soak_engine() {
    soak build/soak-engine.log --engine build/kestrava --games "$soak_games" --depth 2
}
soak_fairymax() {
    soak build/soak-fairymax.log --engine build/kestrava --fairymax "$(command -v fairymax ||
        echo /usr/games/fairymax)" --games "$fairymax_games" --depth 2
}
# Timed games: the engine plays on a clock of 5 s and 0.1 s a move; a loss on time fails.
soak_timed() {
    soak build/soak-timed.log --engine build/kestrava --fairymax "$(command -v fairymax ||
        echo /usr/games/fairymax)" --games "$timed_games" --clock 5+0.1
}
# Won three-piece endings, 50 of each material and colour, played out at 0.1 s a move with
# Debian's tables: every one must be mated within the fifty-move rule.
soak_tablebases() {
    build/tests/kestrava_tb_soak --engine build/kestrava --tables /usr/share/gaviotatb/gtb4 |
        tee build/soak-tablebases.log
    grep '^tablebase soak summary' build/soak-tablebases.log | tail -1 >"$note"
}
if [ "$soak_games" -le 0 ]; then
    skip_section soak "Soak: engine against engine" "SOAK_GAMES=$soak_games"
else
    run_section soak "Soak: $soak_games games engine against engine" soak_engine release
fi
if [ "$fairymax_games" -le 0 ]; then
    skip_section fairymax "Soak: against Fairy-Max" "FAIRYMAX_GAMES=$fairymax_games"
else
    run_section fairymax "Soak: $fairymax_games games against Fairy-Max" soak_fairymax release
fi
if [ "$timed_games" -le 0 ]; then
    skip_section timed "Soak: timed games against Fairy-Max" "TIMED_GAMES=$timed_games"
else
    run_section timed "Soak: $timed_games timed games against Fairy-Max" soak_timed release
fi
run_section tablebases "Soak: three-piece wins played out with the tables" soak_tablebases release

# ---------------------------------------------------------------------------
echo
echo "== Summary"
fails=0
skips=0
printf '%-52s %-7s %6s  %s\n' section result time note
for i in "${!names[@]}"; do
    printf '%-52s %-7s %4d s  %s\n' "${names[i]}" "${verdicts[i]}" "${times[i]}" "${notes[i]}"
    case ${verdicts[i]} in
    FAIL) fails=$((fails + 1)) ;;
    skipped) skips=$((skips + 1)) ;;
    esac
done
printf '%-52s %-7s %4d s\n' total "" "$SECONDS"
echo
count=${#names[@]}
if [ "$fails" -gt 0 ]; then
    echo "FAILED: $fails of $count sections failed, $skips skipped"
    exit 1
elif [ "$skips" -gt 0 ] && [ "$ci" = true ]; then
    echo "FAILED: $skips of $count sections skipped, and CI=true allows none"
    exit 1
elif [ "$skips" -gt 0 ]; then
    echo "INCOMPLETE: $skips of $count sections skipped (see the notes); the others passed"
else
    echo "all $count sections passed"
fi
