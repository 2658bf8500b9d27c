#!/usr/bin/env bash
# Checks built modules: exactly GetPluginFactory, ModuleEntry and ModuleExit
# are exported, and the only shared libraries needed are glibc's.
#   check_exports.sh [--allow LIB]... MODULE...
# --allow admits one more library (a test bundle's own, never a shipped one).
set -euo pipefail
status=0
allowed=()
while [ "${1:-}" = --allow ]; do allowed+=("$2"); shift 2; done
for module in "$@"; do
  exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exports" != "GetPluginFactory ModuleEntry ModuleExit " ]; then
    echo "FAIL $module exports: $exports"
    status=1
  fi
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  for lib in $needed; do
    for extra in "${allowed[@]}"; do [ "$lib" = "$extra" ] && continue 2; done
    case "$lib" in
      libc.so.6|libm.so.6|libpthread.so.0|libdl.so.2|ld-linux-x86-64.so.2) ;;
      *) echo "FAIL $module needs $lib (only glibc is allowed)"; status=1 ;;
    esac
  done
  [ $status -eq 0 ] && echo "ok $module: exports $exports; needs $needed"
done
exit $status
