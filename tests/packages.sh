#!/usr/bin/env bash
# Makes sure the Debian packages named (by default what building the engine needs: cmake,
# make, g++) are installed. Run as root it installs the missing ones with apt-get; run as
# anyone else it names them and fails at once. Prints what it did as its last line.
#
#   tests/packages.sh [PACKAGE...]
set -uo pipefail
[ $# -gt 0 ] || set -- cmake make g++

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "packages.sh: not a Debian system; make sure these or their equivalents are there: $*" >&2
    echo "not checked (no dpkg-query)"
    exit 0
fi

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "all $# present"
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "packages.sh: missing packages: ${missing[*]}" >&2
    echo "Install them as root, then run again:  apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "== Installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! apt-get update >&2 || ! apt-get install -y "${missing[@]}" >&2; then
    echo "packages.sh: apt-get could not install ${missing[*]}" >&2
    exit 1
fi
echo "installed ${missing[*]}"
