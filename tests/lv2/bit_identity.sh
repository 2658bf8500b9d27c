#!/usr/bin/env bash
# The LV2 face against the VST 3 face, sample for sample: lv2apply renders a
# test signal through each Coilwarm edition of the LV2 bundle, corvex render
# through the same edition of the VST 3 bundle with the same values, at
# 44.1 and 96 kHz, with the defaults and with a non-default DC filter (and
# damping, where an edition has it). lv2bench then runs each edition.
#
# The port values are binary fractions (37.5 Hz, 13.25 kHz): lv2apply reads
# them into a float exactly, corvex render parses them into the same double,
# so both faces normalize the very same plain value through the parameter's
# own curve.
#   bit_identity.sh CORVEX VST3-BUNDLE LV2-DIR WORK-DIR
set -euo pipefail
corvex=$1 vst3=$2 lv2dir=$3 work=$4
# Only the build's bundles: lilv would otherwise read every installed one per call.
export LV2_PATH="$lv2dir"
base=https://www.quillmere.example/lv2/coilwarm/
slugs=(oct-2011-x86 oct-2011-x64 retained-x86 retained-x64 isolating)
mkdir -p "$work"
failed=0 passed=0

# Each pair is compared at the end, in one go: "same NAME A B" or
# "differ NAME A B" (the values must reach the audio, or the comparison
# proves nothing).
pairs="$work/pairs.txt"
: >"$pairs"

for rate in 44100 96000; do
  in="$work/signal-$rate.wav"
  "$corvex" signal "$in" --seconds 0.25 --rate "$rate" --level -3
  for i in "${!slugs[@]}"; do
    slug=${slugs[$i]}
    lv2apply -i "$in" -o "$work/$slug-$rate-default.lv2.wav" "$base$slug" >/dev/null
    "$corvex" render "$vst3" "$in" "$work/$slug-$rate-default.vst3.wav" --class "$i" --tail 0 --quiet
    echo "same|$slug $rate Hz default|$work/$slug-$rate-default.lv2.wav|$work/$slug-$rate-default.vst3.wav" >>"$pairs"

    lv2_args=(-c dc_filter_freq 37.5)
    vst3_args=(--set "DC Filter Freq.=37.5")
    if [ "$i" -ge 2 ]; then
      lv2_args+=(-c damping_freq 13.25)
      vst3_args+=(--set "Damping=13.25")
    fi
    lv2apply "${lv2_args[@]}" -i "$in" -o "$work/$slug-$rate-set.lv2.wav" "$base$slug" >/dev/null
    "$corvex" render "$vst3" "$in" "$work/$slug-$rate-set.vst3.wav" --class "$i" --tail 0 --quiet "${vst3_args[@]}"
    echo "same|$slug $rate Hz set|$work/$slug-$rate-set.lv2.wav|$work/$slug-$rate-set.vst3.wav" >>"$pairs"
    echo "differ|$slug $rate Hz set against default|$work/$slug-$rate-set.lv2.wav|$work/$slug-$rate-default.lv2.wav" >>"$pairs"
  done
done

for slug in "${slugs[@]}"; do
  if ! lv2bench -n 8192 -b 512 "$base$slug" >"$work/bench-$slug.txt" 2>&1; then
    echo "FAIL lv2bench $slug"; cat "$work/bench-$slug.txt"; failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done

# The sample data, byte for byte (the headers differ: the PEAK chunk carries
# the time of writing).
compared=$(python3 - "$pairs" <<'PY'
import struct, sys
def samples(path):
    b = open(path, 'rb').read()
    i = 12
    while i + 8 <= len(b):
        tag, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if tag == b'data':
            return b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    return None
passed = failed = 0
for line in open(sys.argv[1]):
    want, name, a, b = line.rstrip('\n').split('|')
    x, y = samples(a), samples(b)
    if x is None or y is None:
        print('FAIL %s: no sample data' % name); failed += 1; continue
    if (x == y) == (want == 'same'):
        passed += 1; continue
    failed += 1
    if want == 'same':
        k = next((k for k in range(0, min(len(x), len(y)), 4) if x[k:k + 4] != y[k:k + 4]), min(len(x), len(y)))
        print('FAIL %s: the LV2 and VST 3 renders differ from sample %d on' % (name, k // 4))
    else:
        print('FAIL %s: the set values changed nothing' % name)
print(passed, failed)
PY
)
echo "$compared" | sed '$d'
read -r p f <<<"$(echo "$compared" | tail -1)"
passed=$((passed + p)) failed=$((failed + f))

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
