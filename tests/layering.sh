#!/usr/bin/env bash
# The include layering of the project. Folders stand in layers, bottom up:
#
#   0 board   1 tables   2 attacks   3 eval, movegen, tablebases   4 search   5 frontend
#   6 driver, uci (the two front ends)   7 tools   8 tests
#
# A file may include any header of its own folder, and from another folder only that
# folder's door header (board/board.h, movegen/movegen.h, ...), and only when that folder
# stands in a lower layer: nothing points up, nor sideways between two folders of one layer.
# The tests may look behind a door (white-box tests of a folder's inline parts).
#
#   tests/layering.sh [ROOT]     checks every #include "..." below ROOT (default: the
#                                repository); names each broken edge and exits 1
#   tests/layering.sh --self-test
set -u

FOLDERS="board tables attacks eval movegen tablebases search frontend driver uci tools tests"

layer_of() {
    case $1 in
        board) echo 0 ;;
        tables) echo 1 ;;
        attacks) echo 2 ;;
        eval | movegen | tablebases) echo 3 ;;
        search) echo 4 ;;
        frontend) echo 5 ;;
        driver | uci) echo 6 ;;
        tools) echo 7 ;;
        tests) echo 8 ;;
        *) echo -1 ;;
    esac
}

# check_edge FILE HEADER, both relative to the root: prints what is wrong with the edge and
# returns 1, or returns 0 when the edge is allowed.
check_edge() {
    local file=$1 header=$2
    local from=${file%%/*} to=${header%%/*}
    [ "$from" = "$to" ] && return 0
    local low high
    low=$(layer_of "$to")
    high=$(layer_of "$from")
    if [ "$low" -lt 0 ]; then
        echo "$file includes $header, which is outside the layered folders"
        return 1
    fi
    if [ "$low" -ge "$high" ]; then
        echo "$file includes $header: $from (layer $high) may not include $to (layer $low)"
        return 1
    fi
    if [ "$from" != tests ] && [ "$header" != "$to/$to.h" ]; then
        echo "$file includes $header: from outside $to/ only its door $to/$to.h may be included"
        return 1
    fi
    return 0
}

# check_tree ROOT: every quoted include of the layered folders below ROOT, resolved against
# the including file's folder first and ROOT second.
check_tree() (
    local root=$1 faults=0 file line name header dir
    cd "$root" || return 1
    while IFS= read -r file; do
        dir=$(dirname "$file")
        while IFS= read -r line; do
            name=${line#*\"}
            name=${name%%\"*}
            if [ -f "$dir/$name" ]; then
                header=$(realpath -m --relative-to=. "$dir/$name")
            elif [ -f "$name" ]; then
                header=$(realpath -m --relative-to=. "$name")
            else
                echo "$file includes \"$name\", which names no file"
                faults=$((faults + 1))
                continue
            fi
            check_edge "$file" "$header" || faults=$((faults + 1))
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    done < <(for f in $FOLDERS; do [ -d "$f" ] && find "$f" -name '*.cpp' -o -name '*.h'; done | sort)
    if [ "$faults" -gt 0 ]; then
        echo "$faults include edges break the layering"
        return 1
    fi
    return 0
)

self_test() {
    local failures=0 file header expected verdict
    # file, included header, whether the edge is allowed
    while read -r file header expected; do
        if check_edge "$file" "$header" >/dev/null; then verdict=allowed; else verdict=refused; fi
        if [ "$verdict" != "$expected" ]; then
            echo "self-test: $file -> $header should be $expected, is $verdict"
            failures=$((failures + 1))
        fi
    done <<'EDGES'
search/think.cpp eval/eval.h allowed
movegen/perft.cpp movegen/makemove_inline.h allowed
driver/game.cpp frontend/frontend.h allowed
tools/perft.cpp movegen/movegen.h allowed
tests/makemove_test.cpp movegen/makemove_inline.h allowed
board/setup.cpp tables/tables.h refused
movegen/perft.cpp search/search.h refused
uci/go.cpp driver/driver.h refused
eval/eval.cpp attacks/attacks.h allowed
attacks/attacks.h eval/eval.h refused
eval/eval.cpp movegen/movegen.h refused
search/alphabeta.cpp tablebases/tablebases.h allowed
tablebases/gaviota.cpp tablebases/files.h allowed
tablebases/gaviota.cpp board/board.h allowed
tablebases/gaviota.cpp movegen/movegen.h refused
frontend/options.cpp tablebases/files.h refused
search/alphabeta.cpp movegen/makemove_inline.h refused
tools/perft.cpp tests/support.h refused
board/board.h outside/other.h refused
EDGES

    # A whole tree: a good edge passes, a bottom folder reaching up fails and is named.
    local tree
    tree=$(mktemp -d)
    mkdir -p "$tree/board" "$tree/tables"
    printf '#include "../board/board.h"\n' >"$tree/tables/tables.h"
    : >"$tree/board/board.h"
    if ! check_tree "$tree" >/dev/null; then
        echo "self-test: a tree with only allowed edges is refused"
        failures=$((failures + 1))
    fi
    printf '#include "board.h"\n#include "../tables/tables.h"\n' >"$tree/board/setup.cpp"
    local out
    out=$(check_tree "$tree")
    if [ $? -eq 0 ] || ! grep -q 'board/setup.cpp includes tables/tables.h' <<<"$out"; then
        echo "self-test: board/setup.cpp -> tables/tables.h is not reported: $out"
        failures=$((failures + 1))
    fi
    rm -rf "$tree"

    [ "$failures" -eq 0 ] && echo "layering self-test passed"
    [ "$failures" -eq 0 ]
}

if [ "${1:-}" = --self-test ]; then
    self_test
else
    check_tree "${1:-$(dirname "$0")/..}"
fi
