#!/usr/bin/env bash
# Makes the tuner's data set from the engine's own games.
#
#   tools/make-tune-data.sh BUILD_DIR OUT [GAMES] [NODES]
#
# Plays GAMES games (default 2000) of the UCI engine in BUILD_DIR against itself with
# kestrava-match, each move searched to NODES nodes (default 20000), the openings walked
# 8 plies out of the gnuchess Polyglot book (/usr/share/games/gnuchess/book.bin), six games
# at a time; then kestrava-tune extract keeps the quiet positions of every game with its
# result and writes them to OUT, one "FEN | RESULT" line each. The games are kept beside it
# as OUT.pgn. MATCH names the kestrava-match program (default BUILD_DIR/tools/kestrava-match).
#
# Then: BUILD_DIR/tools/kestrava-tune tune OUT --write eval/weights.cpp
set -euo pipefail
if [ $# -lt 2 ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$1
out=$2
games=${3:-2000}
nodes=${4:-20000}
match=${MATCH:-$build/tools/kestrava-match}
engine=$build/kestrava-uci
book=/usr/share/games/gnuchess/book.bin
"$match" --engine cmd="$engine" name=a proto=uci --engine cmd="$engine" name=b proto=uci \
    --nodes "$nodes" --games "$games" --concurrency 6 --book "$book" --book-plies 8 \
    --pgn "$out.pgn" --quiet
"$build/tools/kestrava-tune" extract "$out.pgn" >"$out"
