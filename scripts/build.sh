#!/usr/bin/env bash
# build.sh <release|test>: installs what is missing, configures and builds one tree.
# All build output goes to standard error: standard output belongs to the server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}

"$root/scripts/setup.sh"

case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DKORVAN_SANITIZE=ON -DKORVAN_BUILD_TESTS=ON -DKORVAN_BUILD_BENCH=ON
                    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1") ;;  # line tables: all a sanitizer report needs
    *) echo "usage: build.sh <release|test>" >&2; exit 2 ;;
esac

# Paths relative to the checkout, so that a fresh clone elsewhere still hits the compiler cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

dir="$root/build/$kind"
# Configured every time, so that a tree made before a change of these flags takes it.
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >&2
cmake --build "$dir" --parallel "$(nproc)" >&2
