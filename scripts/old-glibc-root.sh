#!/usr/bin/env bash
# Prints the folder of the Debian 11 root (glibc 2.31, with that system's own
# C++ compiler, and libxcb1 for the test bundle's editor), cached outside the
# clone: release modules link against its C library (CORVEX_GLIBC_SYSROOT),
# and scripts/old-glibc-check.sh builds a host inside it that loads them.
set -euo pipefail
exec bash "$(dirname "$0")/debian-root.sh" bullseye g++,libc6-dev,libxcb1
