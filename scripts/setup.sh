#!/usr/bin/env bash
# Installs the Debian packages the build needs, but only those that are missing,
# so that a machine that has them all pays nothing here.
set -euo pipefail

packages=(cmake ninja-build g++ bison flex pkg-config ccache
          libboost-dev libboost-program-options-dev libboost-math-dev libboost-random-dev
          libxml2-dev libgtest-dev libgmock-dev libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if (( ${#missing[@]} > 0 )); then
    echo "installing: ${missing[*]}" >&2
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq >&2
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
