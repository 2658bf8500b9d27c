#!/usr/bin/env bash
# Port symbols are part of every saved session and preset: the generated
# Turtle's symbols, class by class in index order, must equal the committed
# list. A rename that changes one fails here; a new port means a new list
# (and a new minor version, docs/framework-guide.md).
#   port_symbols.sh LIST BUNDLE-DIR...
set -euo pipefail
list=$1
shift
got=$(for bundle in "$@"; do
  for ttl in "$bundle"/*.ttl; do
    case $(basename "$ttl") in manifest.ttl|presets.ttl) continue ;; esac
    echo "$(basename "$bundle")/$(basename "$ttl" .ttl): $(grep -o 'lv2:symbol "[^"]*"' "$ttl" | cut -d'"' -f2 | tr '\n' ' ' | sed 's/ $//')"
  done
done)
if diff <(grep -v '^#' "$list") <(echo "$got"); then
  echo "1 passed, 0 failed"
else
  echo "FAIL: the port symbols differ from $list (above: < committed, > generated)"
  echo "0 passed, 1 failed"
  exit 1
fi
