#!/bin/sh
# Builds the model-loader fuzzer with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it on a copy of the seed corpus. Not part of CI.
#
#   fuzz/run-fuzzer.sh [seconds]        (default 600)
#
# KORVAN_FUZZ_BUILD names the build directory (default build-fuzz in the repository).
# Findings (crash-*, leak-*, timeout-*) are written into that directory.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-600}
build=${KORVAN_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVAN_SANITIZE=ON -DKORVAN_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g"
cmake --build "$build" --target korvan_frontend -j 3

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" -I"$build/include/frontend" \
    "$here/ModelLoaderFuzzer.cpp" \
    "$build/frontend/libkorvan_frontend.a" "$build/model/libkorvan_model.a" "$build/base/libkorvan_base.a" \
    -lxml2 -o "$build/model-loader-fuzzer"

mkdir -p "$build/corpus"
cp "$here"/corpus/* "$build/corpus/"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./model-loader-fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
    -dict="$here/model.dict" -print_final_stats=1 corpus
