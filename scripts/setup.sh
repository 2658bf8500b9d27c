#!/usr/bin/env bash
# Installs what building needs, from Debian's packages; `setup.sh test` adds
# what the test suite needs. Runs `apt-get update` first only when a package
# is missing and the package lists cannot provide it.
#
# Usage: scripts/setup.sh [test]
set -euo pipefail

# Building the bundle and the corvex tool, and the demo.
packages=(
  cmake make g++                 # toolchain
  pkg-config libsndfile1-dev     # corvex render reads and writes audio files
  libkissfft-dev                 # corvex analyze's FFT (BSD licence; the tool only, never the plug-in)
  libcairo2-dev                  # corvex analyze's PNG figures (optional: SVG alone without it)
  lv2-dev                        # the LV2 headers (ISC licence) for Coilwarm.lv2, and lv2_validate
)

if [ "${1:-}" = test ]; then
  packages+=(
    clang                        # the second compiler of the CI builds
    libgtest-dev libgmock-dev    # unit tests
    libc++-dev libc++abi-dev googletest  # the libc++ build (GoogleTest built from its sources)
    libbenchmark-dev             # benchmarks
    libmpfr-dev                  # reference values of the correctly rounded functions (tests only)
    binutils                     # nm, readelf, objdump for the module checks
    valgrind                     # instruction counts
    locales-all                  # the locale-independence tests need a German locale
    python3                      # small helpers in scripts/
    sox                          # a second reader of corvex's WAV output (its header warnings)
    debootstrap                  # the Debian 11 root the release module links against and is loaded in
    dpkg-dev                     # dpkg-shlibdeps: the .deb's dependencies
    lintian                      # the .deb held against Debian's rules
    man-db bash-completion       # corvex(1) read back, and its completion driven
    ardour                       # a real host: its headless VST 3 scanner checks our bundle
    lilv-utils sordi             # LV2 command-line hosts (lv2apply, lv2ls, lv2info, lv2bench) and sord_validate
    liblilv-dev                  # lilv, the LV2 host library, for the preset and Turtle tests
    jalv jackd2                  # a third LV2 host, on JACK's dummy backend
    zam-plugins                  # plug-ins from another framework: corvex judged on bundles nobody here wrote
    # the test editor's real window: a virtual X server and the X client libraries
    xvfb xauth libxcb1-dev libx11-dev libxtst-dev
    # the Windows stage: the mingw-w64 cross compiler (posix threads), Wine
    # to run what it builds (wine gives the command, wine64 the 64-bit
    # loader), zip and unzip for the Windows archive
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 zip unzip
  )
fi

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
