#!/usr/bin/env bash
# jalv, a third LV2 host, headless on JACK's dummy backend (no sound card;
# a server of its own name, so runs never meet): every Coilwarm edition
# loads and shows its controls, the Isolating one processes a metronome's
# clicks, and the test bundle's "levels" presets, chosen with jalv's own
# preset command, are heard in its output (silence in, the program's offset
# out: 0.125 for "Half", 0.5 for "Quarter"). Every wait is on JACK's or
# jalv's own state (ports present, commands answered), never a fixed sleep.
#   jalv_host.sh LV2-DIR WORK-DIR
set -euo pipefail
lv2dir=$1 work=$2
for tool in stdbuf jalv jackd jack_lsp jack_wait jack_rec jack_metro jack_connect sox; do
  command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
done
rm -rf "$work"
mkdir -p "$work"
export LV2_PATH="$lv2dir:/usr/lib/lv2" JACK_DEFAULT_SERVER="corvex-test-$$" JACK_NO_AUDIO_RESERVATION=1
coilwarm=https://www.quillmere.example/lv2/coilwarm/ testplug=https://corvex.quillmere.example/lv2/testplug/

pids=()
# Clients first, the server last.
cleanup() {
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do kill "${pids[$k]}" 2>/dev/null || true; wait "${pids[$k]}" 2>/dev/null || true; done
}
trap cleanup EXIT
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 >/dev/null || { cat "$work/jackd.log"; echo "0 passed, 1 failed"; exit 1; }

# Waits until `cond` (a command) succeeds; false after 20 s.
wait_for() {
  for _ in $(seq 1 2000); do
    if "$@"; then return 0; fi
    sleep 0.01
  done
  return 1
}
has_port() { jack_lsp 2>/dev/null | grep -qxF "$1"; }
said() { grep -qF -- "$2" "$1"; }

# start NAME URI: jalv reading commands from a FIFO (fd 3 while it runs).
start() {
  mkfifo "$work/$1.in"
  # Line-buffered: its answers reach the log as it gives them.
  stdbuf -oL jalv -n "$1" -x "$2" <"$work/$1.in" >"$work/$1.log" 2>&1 &
  pids+=($!)
  exec 3>"$work/$1.in"
  wait_for has_port "$1:out_l"
}
# stop: closing its input ends jalv.
stop() {
  exec 3>&-
  wait "${pids[-1]}" 2>/dev/null || true
}
# The peak of one second of a port's output, as sox measures it.
peak() {
  jack_rec -f "$work/$1.wav" -d 1 -b 32 "$1:out_l" >/dev/null 2>&1
  sox "$work/$1.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'
}

failed=0 passed=0
check() {  # what, then a command that must succeed
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}

jack_metro -n clicks -b 600 -f 880 -D 20 >/dev/null 2>&1 &
pids+=($!)
wait_for has_port "clicks:600_bpm"

for slug in oct-2011-x86 oct-2011-x64 retained-x86 retained-x64 isolating; do
  if start "$slug" "$coilwarm$slug"; then
    echo controls >&3
    check "$slug shows its controls" wait_for said "$work/$slug.log" "dc_filter_freq = 12.000000"
    if [ "$slug" = isolating ]; then
      jack_connect clicks:600_bpm "$slug:in_l"
      level=$(peak "$slug")
      check "$slug processes the clicks (peak $level)" awk -v p="$level" 'BEGIN { exit !(p > 0.1) }'
    fi
  else
    echo "FAIL: $slug did not start"; cat "$work/$slug.log"; failed=$((failed + 1))
  fi
  stop
done

for row in "1 Half 0.500000 0.125000" "2 Quarter 0.250000 0.500000"; do
  read -r program name level expected <<<"$row"
  client="levels-$program"
  if start "$client" "${testplug}levels"; then
    printf 'presets\npreset %slevels#program-%s\ncontrols\n' "$testplug" "$program" >&3
    check "jalv applied $name" wait_for said "$work/$client.log" "level = $level"
    heard=$(peak "$client")
    check "$name heard ($heard, not $expected)" test "$heard" = "$expected"
  else
    echo "FAIL: levels did not start"; cat "$work/$client.log"; failed=$((failed + 1))
  fi
  stop
done

[ "$failed" -eq 0 ] || tail -n +1 "$work"/*.log
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
