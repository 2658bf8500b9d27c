#!/usr/bin/env bash
# A render past 4 GiB, outside the default suite (about 4.4 GB of output):
# corvex render writes it as RF64 and it reads back whole. Runs the test
# CorvexRenderFiles.AWavPast4GiBIsWrittenAsRf64 of a build, its files on a
# tmpfs (/dev/shm, or the folder given), and prints how long it took.
#
#   scripts/long-render-check.sh BUILD [FOLDER]
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [FOLDER]" >&2
  exit 2
fi
build=$1
where=$(mktemp -d "${2:-/dev/shm}/corvex-long-XXXXXX")
trap 'rm -rf "$where"' EXIT
start=$SECONDS
CORVEX_TESTPLUG=render CORVEX_LONG_RENDER_DIR=$where \
  "$build/tests/tools/corvex_render_files_test" --gtest_filter='*Past4GiB*' --gtest_brief=1
echo "long-render-check: passed in $((SECONDS - start)) s"
