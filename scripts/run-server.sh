#!/usr/bin/env bash
# Builds the server (installing missing packages) and runs it on standard input and output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" release
exec "$root/build/release/server/korvan-server" "$@"
