#!/usr/bin/env bash
# A mutation sample: each listed mutant applied to a copy of the source tree,
# built and run against its tests in a Release and an ASan build. A mutant
# is killed when a test fails (or crashes, or times out), survived when all
# pass; one that does not compile is counted apart. Mutants the list marks
# equivalent (no test could tell them apart) are run too and reported apart.
#
#   scripts/mutation-sample.sh [-j JOBS] [-b "release asan"] [-w DIR] [-k] LIST [ID...]
#
# LIST: one mutant per line, fields separated by " ;; ":
#   id ;; kind ;; group ;; file ;; from ;; to
# kind: new|old (this round's code or older), "-eq" appended when equivalent;
# group: a test group below (what is built and run); file: relative to the
# root; from: text found exactly once in the file; to: its replacement
# (\n for a line break). Lines starting with # are comments.
# ID...: only these mutants. The copy and its builds live in build/mutation
# or -w DIR (kept between runs, so only what a mutant touches is rebuilt;
# two runs on disjoint IDs in two folders share the cores); -k keeps going
# after a configuration or baseline failure. Not part of CI: a sample of
# 70 mutants takes about 40 minutes on 4 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=2
builds="release asan"
keep=no
work=build/mutation
while getopts "j:b:w:k" opt; do
  case "$opt" in
    j) jobs=$OPTARG ;;
    b) builds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=yes ;;
    *) echo "usage: $0 [-j JOBS] [-b \"release asan\"] [-w DIR] [-k] LIST [ID...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
list=${1:?usage: $0 [-j JOBS] [-b BUILDS] LIST [ID...]}
shift
only=("$@")

# Test groups: the targets to build and the ctest names to run.
group_targets() {
  case "$1" in
    bridge)   echo "bridge_test handle_table_stress_test" ;;
    threads)  echo "bridge_test interface_threads_test interface_process_alloc_test" ;;
    component) echo "component_process_test bridge_test interface_test interface_threads_test" ;;
    coilwarm) echo "coilwarm_test interface_coilwarm_reference_test" ;;
    changes)  echo "process_test process_alloc_test component_process_test" ;;
    events)   echo "component_process_test midi_test" ;;
    view)     echo "view_fallback_test interface_view_test" ;;
    # The bundle's allocation test counts the locks of a process call, the
    # sealed registry's reads among them.
    param)    echo "param_test param_smoother_window_test param_concurrency_test interface_process_alloc_test" ;;
    state)    echo "state_test component_state_test interface_state_test" ;;
    glibc)    echo "glibc_compat_test" ;;
    *) echo "unknown group '$1'" >&2; return 1 ;;
  esac
}
group_tests() {
  case "$1" in
    bridge)   echo "^(bridge_test|bridge_fresh_handle_table|handle_table_stress_test)$" ;;
    threads)  echo "^(bridge_test|interface_threads_test|interface_process_alloc_test)$" ;;
    component) echo "^(component_process_test|bridge_test|interface_test|interface_threads_test)$" ;;
    coilwarm) echo "^(coilwarm_test|interface_coilwarm_reference_test)$" ;;
    changes)  echo "^(process_test|process_alloc_test|component_process_test)$" ;;
    events)   echo "^(component_process_test|midi_test)$" ;;
    view)     echo "^(view_fallback_test|interface_view_test)$" ;;
    param)    echo "^(param_test|param_smoother_window_test|param_concurrency_test|interface_process_alloc_test)$" ;;
    state)    echo "^(state_test|component_state_test|interface_state_test)$" ;;
    glibc)    echo "^glibc_compat_test$" ;;
  esac
}
configure_args() {
  case "$1" in
    release) echo "-DCMAKE_BUILD_TYPE=Release" ;;
    asan)    echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEX_SANITIZE=address,undefined" ;;
    *) echo "unknown build '$1'" >&2; return 1 ;;
  esac
}

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

copy=$work/src
mkdir -p "$work"
# The copy: the tree as it is now (uncommitted edits included), no builds;
# times kept, so the copy's builds rebuild only what changed.
rm -rf "$copy"
mkdir -p "$copy"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xpf -

for b in $builds; do
  dir=$work/$b
  # shellcheck disable=SC2046
  cmake -S "$copy" -B "$dir" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCORVEX_BUILD_BENCHMARKS=OFF \
    $(configure_args "$b") >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" --target help | awk '{ print $2 }' >"$dir.targets"
done

# The mutant's fields, one per line, from a list line.
fields() { awk -F' ;; ' '{ for (i = 1; i <= NF; ++i) print $i }' <<<"$1"; }

# Replaces `from` by `to` in the copy's file; fails unless found exactly once.
apply() {
  python3 - "$copy/$1" "$2" "$3" <<'EOF'
import sys
path, old, new = sys.argv[1], sys.argv[2].replace('\\n', '\n'), sys.argv[3].replace('\\n', '\n')
text = open(path).read()
if text.count(old) != 1:
    sys.exit(f"{path}: found {text.count(old)} times: {old!r}")
open(path, 'w').write(text.replace(old, new))
EOF
}

# A group's targets that the build has (sanitizer builds leave out the
# allocation-counting tests).
build_targets() {
  local t
  for t in $(group_targets "$2"); do
    if grep -qx "$t" "$work/$1.targets"; then echo "$t"; fi
  done
}

# Builds and runs a group in one build; prints killed, survived or stillborn.
run_group() {
  local b=$1 group=$2 log=$3 dir=$work/$1
  # shellcheck disable=SC2046
  if ! cmake --build "$dir" -j"$jobs" --target $(build_targets "$b" "$group") >>"$log" 2>&1; then
    echo stillborn; return
  fi
  if ctest --test-dir "$dir" -j"$jobs" --timeout 300 -R "$(group_tests "$group")" >>"$log" 2>&1; then
    echo survived
  else
    echo killed
  fi
}

mapfile -t lines < <(grep -v '^\s*#' "$list" | grep -v '^\s*$')
# A run stopped mid-mutant leaves an object built from the mutant, newer
# than the restored source: every file the list mutates is rebuilt.
for l in "${lines[@]}"; do touch "$copy/$(fields "$l" | sed -n 4p)"; done
results=$work/results.tsv
: >"$results"

# Baseline: every group used passes unmutated in every build.
selected() { [ ${#only[@]} -eq 0 ] || printf '%s\n' "${only[@]}" | grep -qx "$1"; }
groups=$(for l in "${lines[@]}"; do
  mapfile -t f < <(fields "$l")
  if selected "${f[0]}"; then echo "${f[2]}"; fi
done | sort -u)
for b in $builds; do
  for g in $groups; do
    outcome=$(run_group "$b" "$g" "$work/baseline.log")
    if [ "$outcome" != survived ]; then
      echo "baseline: group $g in $b is $outcome (see $work/baseline.log)" >&2
      [ "$keep" = yes ] || exit 1
    fi
  done
done

for l in "${lines[@]}"; do
  mapfile -t f < <(fields "$l")
  id=${f[0]} kind=${f[1]} group=${f[2]} file=${f[3]} from=${f[4]} to=${f[5]:-}
  selected "$id" || continue
  cp "$file" "$copy/$file"
  if ! apply "$file" "$from" "$to" 2>"$work/$id.log"; then
    echo "$id: $(cat "$work/$id.log")" >&2
    printf '%s\t%s\t%s\t%s\n' "$id" "$kind" "$file" "not applied" >>"$results"
    continue
  fi
  verdict=survived
  per=()
  for b in $builds; do
    outcome=$(run_group "$b" "$group" "$work/$id.log")
    per+=("$b:$outcome")
    case "$outcome" in
      killed) verdict=killed; break ;;  # one build is enough
      stillborn) verdict=stillborn; break ;;
    esac
  done
  cp "$file" "$copy/$file"  # back to the original
  printf '%s\t%s\t%s\t%s\t%s\n' "$id" "$kind" "$file" "$verdict" "${per[*]}" >>"$results"
  printf '%-5s %-7s %-9s %s\n' "$id" "$kind" "$verdict" "${per[*]}"
done
# Rebuild the unmutated tree, so the next run starts clean.
for b in $builds; do
  for g in $groups; do
    # shellcheck disable=SC2046
    cmake --build "$work/$b" -j"$jobs" --target $(build_targets "$b" "$g") >>"$work/baseline.log" 2>&1 || true
  done
done

echo
awk -F'\t' '
  { eq = ($2 ~ /-eq$/); k = $2; sub(/-eq$/, "", k)
    if ($4 == "stillborn" || $4 == "not applied") { skipped[k]++; next }
    if (eq) { equiv[k]++; if ($4 == "killed") eqkilled[k]++; next }
    total[k]++; if ($4 == "killed") killed[k]++ }
  END {
    printf "%-5s %6s %6s %8s %10s %9s\n", "kind", "tested", "killed", "killed %", "equivalent", "skipped"
    for (k in total) {
      printf "%-5s %6d %6d %7.1f%% %10d %9d\n", k, total[k], killed[k], 100 * killed[k] / total[k], equiv[k], skipped[k]
      t += total[k]; kk += killed[k]; e += equiv[k]; s += skipped[k]
    }
    if (t) printf "%-5s %6d %6d %7.1f%% %10d %9d\n", "all", t, kk, 100 * kk / t, e, s
  }' "$results"
echo "survivors:"
awk -F'\t' '$4 == "survived" && $2 !~ /-eq$/ { print "  " $1 " " $3 }' "$results"
