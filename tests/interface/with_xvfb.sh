#!/usr/bin/env bash
# Runs a command against a fresh Xvfb server (-screen 0 1024x768x24) on a
# free display, then stops that server. Without Xvfb the test is skipped
# (exit 77) with a message.
set -euo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
fifo=$(mktemp -u /tmp/corvex-xvfb-XXXXXX)
mkfifo "$fifo"
# -noreset: the server would otherwise reset when the last client leaves,
# and a test connecting in that moment would be refused.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
display=""
read -r -t 20 display <"$fifo" || true
if [ -z "$display" ]; then
  echo "FAIL: Xvfb did not start"
  exit 1
fi
DISPLAY=":$display" "$@"
