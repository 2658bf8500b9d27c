#!/usr/bin/env bash
# The main job: build Coilwarm.vst3, install it into a folder, and show what
# a host sees in it.
#
# Usage: scripts/demo.sh [install-prefix]   (default: ./out)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-"$(pwd)/out"}

bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCORVEX_BUILD_TESTS=OFF -DCORVEX_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"$(nproc 2>/dev/null || echo 2)"
cmake --install build/release --prefix "$prefix"

bundle="$prefix/lib/vst3/Coilwarm.vst3"
echo "installed $bundle"
build/release/tools/corvex/corvex info "$bundle"
