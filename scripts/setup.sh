#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages. Runs
# `apt-get update` first only when a package is missing and the package
# lists cannot provide it.
set -euo pipefail

packages=(
  cmake make g++ clang           # toolchain
  libgtest-dev libgmock-dev      # unit tests
  libc++-dev libc++abi-dev googletest  # the libc++ build (GoogleTest built from its sources)
  libbenchmark-dev               # benchmarks
  binutils                       # nm, readelf, objdump for the module checks
  valgrind                       # instruction counts
  locales-all                    # the locale-independence tests need a German locale
  python3                        # small helpers in scripts/
  ardour                         # a real host: its headless VST 3 scanner checks our bundle
  # the test editor's real window: a virtual X server and the X client libraries
  xvfb xauth libxcb1-dev libx11-dev libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
