#!/usr/bin/env bash
# The main job: build Coilwarm.vst3 and the corvex tool, install both into a
# folder, show what a host sees in the bundle, and render a test signal
# through every edition with a little automation; then measure every edition
# (corvex analyze: harmonics, THD+N, transfer curve, responses, aliasing) into
# pictures.
#
# Usage: scripts/demo.sh [install-prefix]   (default: ./out)
# CORVEX_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-"$(pwd)/out"}

bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCORVEX_BUILD_TESTS=OFF -DCORVEX_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"${CORVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --install build/release --prefix "$prefix"

bundle="$prefix/lib/vst3/Coilwarm.vst3"
corvex="$prefix/bin/corvex"
echo "installed $bundle and $corvex"
"$corvex" info "$bundle"

# The demo: a sweep and a tone, rendered through each edition while the DC
# filter (and, where there is one, the damping) moves.
demo="$prefix/demo"
mkdir -p "$demo"
"$corvex" signal "$demo/signal.wav" --seconds 4 --level -6
cat > "$demo/dc.automation" <<'AUTOMATION'
# seconds  parameter        value (in the parameter's units)
0          "DC Filter Freq."  12
1.5        "DC Filter Freq."  60Hz
3          "DC Filter Freq."  100
AUTOMATION
cp "$demo/dc.automation" "$demo/damping.automation"
cat >> "$demo/damping.automation" <<'AUTOMATION'
0          Damping  16kHz
2          Damping  10
AUTOMATION

editions=(oct-2011-x86 oct-2011-x64 retained-x86 retained-x64 isolating)
for i in "${!editions[@]}"; do
  automation="$demo/damping.automation"
  [ "$i" -lt 2 ] && automation="$demo/dc.automation"   # the Oct 2011 editions have no damping
  "$corvex" render "$bundle" "$demo/signal.wav" "$demo/${editions[$i]}.wav" --class "$i" \
    --automation "$automation" --tail 0.1 --quiet
done
echo
echo "demo: the test signal is $demo/signal.wav; through each edition:"
for e in "${editions[@]}"; do echo "  $demo/$e.wav"; done

# The measurements: one folder of figures (SVG, and PNG when cairo is there)
# and a summary per edition.
for i in "${!editions[@]}"; do
  "$corvex" analyze "$bundle" --class "$i" --out "$demo/analysis/${editions[$i]}" >/dev/null
done
echo
echo "demo: the analysis of each edition (summary.txt, figures):"
for e in "${editions[@]}"; do echo "  $demo/analysis/$e/"; done
