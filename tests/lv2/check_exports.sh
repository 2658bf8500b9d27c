#!/usr/bin/env bash
# The LV2 module exports exactly lv2_descriptor and needs only glibc (its
# C++ runtime is linked in).
#   check_exports.sh MODULE...
set -euo pipefail
status=0
for module in "$@"; do
  exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exports" != "lv2_descriptor " ]; then
    echo "FAIL $module exports: $exports"
    status=1
  fi
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  for lib in $needed; do
    case "$lib" in
      libc.so.6|libm.so.6|libpthread.so.0|libdl.so.2|ld-linux-x86-64.so.2) ;;
      *) echo "FAIL $module needs $lib (only glibc is allowed)"; status=1 ;;
    esac
  done
  [ $status -eq 0 ] && echo "ok $module: exports $exports; needs $needed"
done
exit $status
