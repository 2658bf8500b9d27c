#!/usr/bin/env bash
# The whole test suite, as CI runs it:
#   gcc Release (with benchmarks built), gcc Debug, clang Release,
#   gcc Release with -march=x86-64-v3, AddressSanitizer+UndefinedBehaviorSanitizer,
#   ThreadSanitizer; each in its own folder under build/ci-*, warnings as errors.
# Then the cross-build checks: DSP output bit-identical across the first
# four builds, and no fused multiply-add in the x86-64-v3 DSP objects.
#
# Usage: scripts/test.sh [build-name ...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
all=(gcc-release gcc-debug clang-release gcc-v3 asan tsan)
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("${all[@]}")

configure_args() {
  case "$1" in
    gcc-release)   echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc" ;;
    gcc-debug)     echo "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    clang-release) echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    gcc-v3)        echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_MARCH=x86-64-v3 -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    asan)          echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_SANITIZE=address,undefined -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    tsan)          echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_SANITIZE=thread -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    *) echo "unknown build '$1'" >&2; return 1 ;;
  esac
}

# A sanitizer finding fails the test that shows it.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

mkdir -p build
failed=()
for b in "${builds[@]}"; do
  dir="build/ci-$b"
  echo "=== $b: configure and build ($dir)"
  start=$SECONDS
  # shellcheck disable=SC2046
  if ! cmake -S . -B "$dir" -DCORVEX_WERROR=ON $(configure_args "$b") >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed+=("$b (configure)"); continue
  fi
  if ! cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1; then
    grep -E 'error|Error' -A5 "$dir.build.log" | head -60; failed+=("$b (build)"); continue
  fi
  echo "=== $b: test"
  if ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600; then
    failed+=("$b (tests)")
  fi
  echo "=== $b: done in $((SECONDS - start)) s"
done

have() { for b in "${builds[@]}"; do [ "$b" = "$1" ] && return 0; done; return 1; }

if have gcc-release && have gcc-debug && have clang-release && have gcc-v3 && [ -x scripts/dsp-compare.sh ]; then
  echo "=== DSP output across builds"
  bash scripts/dsp-compare.sh build/ci-gcc-release build/ci-gcc-debug build/ci-clang-release build/ci-gcc-v3 \
    || failed+=("dsp-compare")
fi
if have gcc-v3 && [ -x scripts/check-no-fma.sh ]; then
  echo "=== no fused multiply-add in the x86-64-v3 DSP objects"
  bash scripts/check-no-fma.sh build/ci-gcc-v3 || failed+=("check-no-fma")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed: ${builds[*]}"
