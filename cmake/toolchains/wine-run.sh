#!/bin/sh
# Runs a Windows program of the cross build under Wine: quietly
# (WINEDEBUG=-all), in a prefix of the build folder's own (made on first use,
# then kept), and with a wine server that stays up between programs (until
# 30 s after the last one), so a test run pays Wine's start-up once.
#
# Usage: wine-run.sh PREFIX-DIR PROGRAM.exe [ARGS...]
set -e
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration, no Mono or Gecko installers in a new prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
mkdir -p "$WINEPREFIX"
# -p30 must be one word: "-p 30" would keep the server for ever. A server
# started here (status 0; 2: one runs already) gets the prefix's
# services started with no standard streams of ours: they outlive this
# program, and a pipe they held open would keep the caller waiting.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wineboot </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
