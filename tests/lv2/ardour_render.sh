#!/usr/bin/env bash
# Ardour renders through every Coilwarm edition as LV2, and its export equals
# corvex render through the VST 3 bundle, sample for sample. Headless
# (ardour7-lua and ardour7-export, the dummy audio backend at 48 kHz):
#   1. one stereo track records 0.7 s of the backend's sine sweep (every wait
#      on Ardour's own transport state, ardour_roll.lua); the take
#      is moved to 1 s (Ardour fades its playback in at every start, so the
#      take begins after silence), its fades are off, the panner bypassed;
#   2. per edition, a snapshot with the edition alone on the track (the
#      Isolating one with 37.5 Hz DC and 13.25 kHz damping, set through
#      Ardour's parameter call), of which ardour7-export writes the session
#      range as float WAV;
#   3. corvex render runs the same take, after the same second of silence,
#      through the edition of the VST 3 bundle with the same values.
# Compared from the take's first frame on: before it, Ardour's export
# pre-roll has already run the plug-in over silence, which a fresh render
# has not (Coilwarm's output settles over its first frames).
#   ardour_render.sh LV2-DIR CORVEX VST3-BUNDLE WORK-DIR [EDITION-SLUG...]
set -euo pipefail
lv2dir=$1 corvex=$2 vst3=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua >/dev/null && command -v ardour7-export >/dev/null || { echo "Ardour not installed: skipped"; exit 0; }
rm -rf "$work"
mkdir -p "$work"
export LV2_PATH="$lv2dir:/usr/lib/lv2" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
base=https://www.quillmere.example/lv2/coilwarm/
slugs=(oct-2011-x86 oct-2011-x64 retained-x86 retained-x64 isolating)
# Each Ardour start costs about two seconds: the editions to render may be
# chosen (default: all five).
chosen=("${@:5}")
[ ${#chosen[@]} -gt 0 ] || chosen=("${slugs[@]}")
index_of() { for k in "${!slugs[@]}"; do if [ "${slugs[$k]}" = "$1" ]; then echo "$k"; fi; done; }
editions_lua=""
for slug in "${chosen[@]}"; do
  [ "$slug" = isolating ] && set=true || set=false
  editions_lua+="{\"$slug\", $set}, "
done
start=48000

cat >"$work/record.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_device_name("Sine Sweep")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
$(cat "$here/ardour_roll.lua")
create_session("$work/sess", "sess", 48000)
local track = Session:new_audio_track(2, 2, nil, 1, "take", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
track:input():disconnect_all(nil)
local _, t = Session:engine():get_backend_ports("", ARDOUR.DataType("audio"),
                                                ARDOUR.PortFlags.IsOutput | ARDOUR.PortFlags.IsPhysical, C.StringVector())
local ports = {}
for n in t[4]:iter() do ports[#ports + 1] = n end
track:input():audio(0):connect(ports[1])
track:input():audio(1):connect(ports[2])
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
roll(33600)
-- The take is a region once the butler has written and closed it.
wait_for("the take", function() return track:playlist():region_list():size() > 0 end)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
for r in track:playlist():region_list():iter() do
  r:to_audioregion():set_fade_in_active(false)
  r:to_audioregion():set_fade_out_active(false)
  r:set_position(Temporal.timepos_t($start))
  Session:locations():session_range_location():set_end(Temporal.timepos_t($start + r:length():samples()), true)
  print("take " .. r:length():samples())
end
track:panner_shell():set_bypassed(true)
print("saved " .. Session:save_state("", false, false, false, false, false))
-- One snapshot per edition: the edition alone on the track.
local previous = nil
for _, e in ipairs({$editions_lua}) do
  if previous then track:remove_processor(previous, nil, true) end
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "$base" .. e[1], ARDOUR.PluginType.LV2, "")
  if proc:isnil() then print("not loaded " .. e[1]) else
    track:add_processor_by_index(proc, 0, nil, true)
    if e[2] then
      ARDOUR.LuaAPI.set_processor_param(proc, 0, 37.5)
      ARDOUR.LuaAPI.set_processor_param(proc, 1, 13.25)
    end
    print("snapshot " .. e[1] .. " " .. Session:save_state(e[1], false, false, false, false, false))
    previous = proc
  end
end
close_session()
LUA

failed=0 passed=0
recorded=$(timeout 120 ardour7-lua "$work/record.lua" 2>&1 || true)
if ! grep -q "^saved 0$" <<<"$recorded" || ! grep -q "^take [1-9]" <<<"$recorded"; then
  echo "FAIL: no take recorded"; echo "$recorded"; echo "0 passed, 1 failed"; exit 1
fi
takes=("$work"/sess/interchange/sess/audiofiles/*%L.wav)
left=${takes[0]} right=${takes[0]%\%L.wav}%R.wav
python3 "$here/wav_tool.py" join "$left" "$right" "$start" "$work/take.wav"

for slug in "${chosen[@]}"; do
  i=$(index_of "$slug")
  set_args=()
  [ "$slug" = isolating ] && set_args=(--set "DC Filter Freq.=37.5" --set "Damping=13.25")
  if ! grep -q "^snapshot $slug 0$" <<<"$recorded"; then
    echo "FAIL $slug: not loaded into the session"; failed=$((failed + 1)); continue
  fi
  if ! timeout 120 ardour7-export -b float -o "$work/$slug.ardour.wav" "$work/sess" "$slug" >"$work/$slug.export.log" 2>&1; then
    echo "FAIL $slug: ardour7-export"; cat "$work/$slug.export.log"; failed=$((failed + 1)); continue
  fi
  "$corvex" render "$vst3" "$work/take.wav" "$work/$slug.vst3.wav" --class "$i" --tail 0 --quiet "${set_args[@]}"
  if python3 "$here/wav_tool.py" same "$work/$slug.ardour.wav" "$work/$slug.vst3.wav" "$start"; then
    passed=$((passed + 1))
  else
    echo "FAIL $slug: Ardour's render and the VST 3 render differ"; failed=$((failed + 1))
  fi
done
# The set values reached the audio.
if [ ! -f "$work/isolating.ardour.wav" ] || [ ! -f "$work/oct-2011-x86.ardour.wav" ]; then
  :
elif python3 "$here/wav_tool.py" same "$work/isolating.ardour.wav" "$work/oct-2011-x86.ardour.wav" "$start" >/dev/null; then
  echo "FAIL: the editions rendered alike"; failed=$((failed + 1))
else
  passed=$((passed + 1))
fi
# What Ardour said, for a failure that shows only under load.
[ "$failed" -eq 0 ] || echo "$recorded"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
