#!/usr/bin/env bash
# Runs by hand, not by CI. Builds the release tree and answers one probability
# estimate over the protocol on the two-process statistical model, and reports runs per
# second through the whole server (loading, protocol, answer and plot text included).
# The run count is fixed by the estimate's precision: ln(2 / alpha) / (2 epsilon^2).
#
#   bench/smc_end_to_end.sh [epsilon] [time bound]
#   KORVAN_SERVER=<executable> bench/smc_end_to_end.sh   (an executable built elsewhere)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
epsilon=${1:-0.005}
bound=${2:-10}

server=${KORVAN_SERVER:-}
if [[ -z "$server" ]]; then
    "$root/scripts/build.sh" release
    server="$root/build/release/server/korvan-server"
fi
model="$root/bench/models/smc-two-process.xml"

input=$(mktemp)
output=$(mktemp)
trap 'rm -f "$input" "$output"' EXIT
{
    printf 'setOptions\n--epsilon %s --alpha 0.05\n.\n' "$epsilon"
    printf 'newXMLSystem2\n'
    # Statistical queries need broadcast channels.
    sed 's/<declaration>chan /<declaration>broadcast chan /' "$model"
    printf '\n.\n'
    printf 'modelCheck\nPr[<=%s](<> rounds >= 2)\n.\n' "$bound"
    printf 'quit\n'
} > "$input"

start=$(date +%s.%N)
"$server" < "$input" > "$output"
end=$(date +%s.%N)

runs=$(grep -o '([0-9]* runs)' "$output" | head -1 | tr -dc '0-9' || true)
if [[ -z "$runs" ]]; then
    echo "no run count in the answer:" >&2
    cat "$output" >&2
    exit 1
fi
awk -v runs="$runs" -v start="$start" -v end="$end" 'BEGIN {
    seconds = end - start
    printf "runs %d  wall %.3f s  runs per second %.0f\n", runs, seconds, runs / seconds
}'
grep -A1 '^M (' "$output" | head -2
