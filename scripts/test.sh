#!/usr/bin/env bash
# The whole test suite, as CI runs it:
#   gcc Release (with benchmarks built), gcc Debug, clang Release and Debug,
#   and gcc Release with -march=x86-64-v3 (these four the DSP and effect only,
#   for the bit-identity checks), AddressSanitizer+
#   UndefinedBehaviorSanitizer, ThreadSanitizer, clang with libc++ (the C++
#   library of macOS; everything built, the tests that load no bundle run),
#   a DSP-only build configured for another processor than the compiler
#   targets (the kernels follow the compiler), and clang with libFuzzer for
#   the fuzz targets alone (bounded runs); each in its own folder under
#   build/ci-*, warnings as errors.
# The gcc Release build is the release build: its modules link against a
# Debian 11 root's glibc (scripts/old-glibc-root.sh, cached outside the
# clone), and a host built in that root loads and renders them.
# The release folder from it (archive, .deb with lintian and a clean-root
# install, SHA256SUMS), and the release build made again elsewhere and
# compared byte for byte (reproducible builds).
# Then the cross-build checks: DSP output and every Coilwarm edition's
# renders bit-identical across the Release, Debug, clang, libc++ and
# x86-64-v3 builds, no fused multiply-add in the x86-64-v3 DSP code, and no
# call of the platform's elementary functions in src/ and plugins/.
#
# The Windows stage (stage "windows", scripts/windows-check.sh): both bundles
# and the Windows tests cross-built with mingw-w64, the export and import
# checks, the tests under Wine, the Windows module's renders against the
# gcc Release build's, and the release zip loaded under Wine.
#
# Last, the README's main command (scripts/demo.sh) on a fresh clone of the
# commit, as a new user runs it (stage "demo").
#
# Usage: scripts/test.sh [build-name ...]   (default: all, and demo)
# CORVEX_JOBS sets the parallel jobs of builds and tests (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh test

jobs=${CORVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
all=(gcc-release gcc-debug clang-release clang-debug gcc-v3 asan tsan clang-libcxx kernel-choice fuzz)
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("${all[@]}" windows demo)

configure_args() {
  case "$1" in
    gcc-release)   echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc" ;;
    gcc-debug)     echo "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    clang-release) echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    clang-debug)   echo "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    gcc-v3)        echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_MARCH=x86-64-v3 -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    asan)          echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_SANITIZE=address,undefined -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    tsan)          echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_SANITIZE=thread -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    # The macOS C++ library: the LV2 face is Linux-only, so it is left out.
    clang-libcxx)  echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVEX_LIBCXX=ON -DCORVEX_LV2=OFF -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    # An x86-64 compiler under a configure that names another processor (as
    # an x86_64 build on an Apple-silicon Mac does).
    kernel-choice) echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCORVEX_TEST_AREAS=dsp -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    fuzz)          echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined -DCORVEX_BUILD_BENCHMARKS=OFF" ;;
    *) echo "unknown build '$1'" >&2; return 1 ;;
  esac
}

# A sanitizer finding fails the test that shows it.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tool waits for interruptions on a thread of its own, so validate's
# children are forked from a process with two threads; a child has only the
# forking thread and may start its own (the thread checks do).
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0

mkdir -p build
# What each build makes and runs: everything, except the clang Debug build,
# which exists for the bit-identity check alone (DSP blocks and the effect's
# renders), the gcc Debug, clang Release and x86-64-v3 builds (the DSP and
# effect tests and the renders; x86-64-v3 also the module the FMA check
# reads; the code has no run-time assertions, so a Debug run of the rest
# would repeat Release, and the libc++ build compiles everything with clang
# and runs its tests), the kernel-choice build (the DSP tests), the libc++ build,
# which builds everything but runs no test that loads a bundle (label
# "bundle"), and the fuzz build, which makes and runs the fuzz targets alone
# (the state fuzzer for 60 s, the others for 10 s each beside it, the notes
# and JSON reader fuzzers 5 s each).
targets() {
  case "$1" in
    clang-debug) echo "--target dsp_test dsp_dump interface_coilwarm_dump" ;;
    gcc-debug|gcc-v3|clang-release) echo "--target dsp_test dsp_dump coilwarm_test interface_coilwarm_dump interface_coilwarm_reference_test" ;;
    kernel-choice) echo "--target dsp_test" ;;
    fuzz) echo "--target state_fuzzer stream_fuzzer utf16_fuzzer parameter_text_fuzzer automation_fuzzer notes_fuzzer json_reader_fuzzer" ;;
    *) echo "" ;;
  esac
}
test_filter() {
  case "$1" in
    clang-debug) echo "-R ^dsp_|coilwarm_dump" ;;
    gcc-debug|gcc-v3|clang-release) echo "-R ^(dsp_test|dsp_dump|coilwarm_test|interface_coilwarm_dump|interface_coilwarm_reference_test)$" ;;
    kernel-choice) echo "-R ^dsp_test$" ;;
    clang-libcxx) echo "-LE bundle" ;;
    fuzz) echo "-R ^(state_fuzz|stream_fuzzer|utf16_fuzzer|parameter_text_fuzzer|automation_fuzzer|notes_fuzzer|json_reader_fuzzer)$" ;;
    *) echo "" ;;
  esac
}

# The x86-64-v3 build runs only on a CPU that has all of x86-64-v3.
v3_cpu=yes
for flag in avx avx2 bmi1 bmi2 f16c fma abm movbe xsave; do
  grep -qw "$flag" /proc/cpuinfo 2>/dev/null || v3_cpu=no
done

# The demo and the Windows stage are stages of their own, not build folders.
fresh_demo=no
windows=no
kept=()
for b in "${builds[@]}"; do
  case "$b" in
    demo) fresh_demo=yes ;;
    windows) windows=yes ;;
    *) kept+=("$b") ;;
  esac
done
builds=(${kept[@]+"${kept[@]}"})

failed=()
have() { for b in ${builds[@]+"${builds[@]}"}; do [ "$b" = "$1" ] && return 0; done; return 1; }
# The gcc Release build was configured and built (its tests may still have
# failed: the release stages check other things).
release_built() {
  have gcc-release && ! printf '%s\n' "${failed[@]}" | grep -q '^gcc-release (\(configure\|build\))'
}

# The release build's glibc: a Debian 11 root, made once (debootstrap) and
# kept outside the clone.
release_args=()
if have gcc-release; then
  echo "=== Debian 11 root for the release build"
  start=$SECONDS
  if old_root=$(bash scripts/old-glibc-root.sh); then
    release_args=("-DCORVEX_GLIBC_SYSROOT=$old_root")
    echo "=== Debian 11 root: $old_root ($((SECONDS - start)) s)"
  else
    failed+=("debian-11 root")
  fi
fi

for b in ${builds[@]+"${builds[@]}"}; do
  dir="build/ci-$b"
  echo "=== $b: configure and build ($dir)"
  start=$SECONDS
  extra=()
  [ "$b" != gcc-release ] || extra=("${release_args[@]}")
  # shellcheck disable=SC2046
  if ! cmake -S . -B "$dir" -DCORVEX_WERROR=ON $(configure_args "$b") "${extra[@]}" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed+=("$b (configure)"); continue
  fi
  # shellcheck disable=SC2046
  if ! cmake --build "$dir" -j"$jobs" $(targets "$b") >"$dir.build.log" 2>&1; then
    grep -E 'error|Error' -A5 "$dir.build.log" | head -60; failed+=("$b (build)"); continue
  fi
  if [ "$b" = gcc-v3 ] && [ "$v3_cpu" = no ]; then
    echo "=== $b: this CPU lacks x86-64-v3: built and disassembled, not run"
    continue
  fi
  echo "=== $b: test"
  # shellcheck disable=SC2046
  if ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 $(test_filter "$b"); then
    failed+=("$b (tests)")
  fi
  # The validator on every Coilwarm edition and the test product's audible
  # classes, once (a few seconds). The test product chosen by CORVEX_TESTPLUG
  # is not the one its moduleinfo.json lists: it is loaded from the tool
  # tests' bundle without the file.
  if [ "$b" = gcc-release ]; then
    echo "=== $b: corvex validate"
    "$dir/tools/corvex/corvex" validate "$dir/Coilwarm.vst3" --level standard || failed+=("validate Coilwarm")
    CORVEX_TESTPLUG=render "$dir/tools/corvex/corvex" validate "$dir/tests/tools/scenario-bundles/Testplug.vst3" \
      --level standard || failed+=("validate Testplug")
  fi
  echo "=== $b: done in $((SECONDS - start)) s"
done

# The release module on Debian 11: its glibc symbol versions, and a host
# built in the root loads it and renders every edition; there too, a fault
# inside a module (the test bundle's) unwinds and is caught.
if release_built && [ ${#release_args[@]} -gt 0 ]; then
  echo "=== the release module in a Debian 11 root"
  start=$SECONDS
  bash scripts/old-glibc-check.sh --refused build/ci-gcc-release/Testplug.vst3 "Testplug Fault On Create" \
    build/ci-gcc-release/Coilwarm.vst3 || failed+=("debian-11 check")
  echo "=== the release module in a Debian 11 root: $((SECONDS - start)) s"
fi

# The framework as a package: examples/gain built against the installed SDK
# from a clean folder, then corvex validate and render on it.
if release_built; then
  echo "=== the framework package: examples/gain against the installed sdk"
  start=$SECONDS
  CORVEX_JOBS=$jobs bash scripts/sdk-check.sh build/ci-gcc-release "${release_args[@]}" || failed+=("sdk-check")
  echo "=== the framework package: $((SECONDS - start)) s"
fi

# The release archive and the .deb from the release build; the .deb
# installed in a clean Debian 12 root, used, and removed without a trace.
if release_built; then
  echo "=== release archive and .deb"
  start=$SECONDS
  rm -rf build/ci-package
  if bash scripts/package.sh build/ci-gcc-release build/ci-package; then
    bash scripts/package-check.sh build/ci-package/coilwarm_*_amd64.deb || failed+=("package-check")
  else
    failed+=("package")
  fi
  echo "=== release archive and .deb: $((SECONDS - start)) s"
fi

# Reproducible: the release build made again from a fresh clone of HEAD in
# another folder (without tests), its modules, tool and release folder
# byte-identical to the first.
if release_built && [ -f build/ci-package/SHA256SUMS ] && [ ${#release_args[@]} -gt 0 ]; then
  if ! git -C "$root" diff --quiet HEAD -- 2>/dev/null; then
    echo "=== reproducible: skipped (uncommitted changes; it rebuilds HEAD)"
  else
    echo "=== reproducible: the release build again, in another folder"
    start=$SECONDS
    CORVEX_JOBS=$jobs bash scripts/reproducible-check.sh build/ci-gcc-release build/ci-package || failed+=("reproducible")
    echo "=== reproducible: $((SECONDS - start)) s"
  fi
fi

if have gcc-release && have gcc-debug && have clang-release && have clang-debug; then
  compare=(build/ci-gcc-release build/ci-gcc-debug build/ci-clang-release build/ci-clang-debug)
  if have gcc-v3 && [ "$v3_cpu" = yes ]; then compare+=(build/ci-gcc-v3); fi
  if have clang-libcxx; then compare+=(build/ci-clang-libcxx); fi
  echo "=== DSP output across builds: ${compare[*]}"
  bash scripts/dsp-compare.sh "${compare[@]}" || failed+=("dsp-compare")
fi
# The same bits on every platform: no elementary function of the platform's
# C library in the modules' sources (a source scan, under a second).
echo "=== no platform elementary functions in src/ and plugins/"
bash scripts/check-elementary.sh || failed+=("check-elementary")

if have gcc-v3; then
  echo "=== no fused multiply-add in the x86-64-v3 DSP objects"
  bash scripts/check-no-fma.sh build/ci-gcc-v3 || failed+=("check-no-fma")
fi

if [ "$windows" = yes ]; then
  echo "=== windows: cross build, tests under Wine, renders against build/ci-gcc-release, zip"
  start=$SECONDS
  CORVEX_JOBS=$jobs bash scripts/windows-check.sh build/ci-gcc-release build/ci-windows || failed+=("windows")
  echo "=== windows: done in $((SECONDS - start)) s"
fi

# The README's main command on a fresh clone of the committed tree (the
# packages are present): it builds its own Release folder in the clone.
if [ "$fresh_demo" = yes ] && ! git -C "$root" rev-parse -q --verify HEAD >/dev/null 2>&1; then
  echo "=== demo: $root is not a git checkout: skipped"
elif [ "$fresh_demo" = yes ]; then
  echo "=== demo: bash scripts/demo.sh on a fresh clone of HEAD (committed files only)"
  start=$SECONDS
  clone=$(mktemp -d "${TMPDIR:-/tmp}/corvex-demo.XXXXXX")
  if git -C "$clone" init -q && git -C "$clone" fetch -q --depth 1 "file://$root" HEAD &&
     git -C "$clone" checkout -q FETCH_HEAD &&
     (cd "$clone" && CORVEX_JOBS=$jobs bash scripts/demo.sh >"$root/build/ci-demo.log" 2>&1); then
    echo "=== demo: done in $((SECONDS - start)) s"
  else
    tail -30 build/ci-demo.log 2>/dev/null || true
    failed+=("demo")
  fi
  rm -rf "$clone"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
[ "$windows" = yes ] && builds+=(windows)
[ "$fresh_demo" = yes ] && builds+=(demo)
echo "all tests passed: ${builds[*]}"
