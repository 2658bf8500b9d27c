#!/usr/bin/env bash
# Ardour as an LV2 host, headless (ardour7-lua, the dummy audio backend):
# a session with one stereo track per Coilwarm edition, each with the
# edition inserted by its URI, the DC filter of one moved through Ardour's
# own parameter call, the transport rolled so every instance runs, the
# session saved (the plug-ins' state through the state extension), then
# loaded again with every edition restored. Beside them a track with the
# test bundle's "levels" class, whose presets choose programs that set a
# sound no port holds (silence in, the program's offset out): each preset
# Ardour loads must be heard on the track's meter (-18.1 dB for "Half",
# -6.0 for "Quarter"), and the last one again after the session is reloaded. Every
# wait is on Ardour's own transport state (ardour_roll.lua).
#   ardour_lv2.sh LV2-DIR WORK-DIR
set -euo pipefail
lv2dir=$1 work=$2
command -v ardour7-lua >/dev/null || { echo "ardour7-lua not installed: skipped"; exit 0; }
rm -rf "$work"
mkdir -p "$work"
export LV2_PATH="$lv2dir:/usr/lib/lv2" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
base=https://www.quillmere.example/lv2/coilwarm/
tbase=https://corvex.quillmere.example/lv2/testplug/

roll_lua=$(cat "$(dirname "$0")/ardour_roll.lua")

cat >"$work/create.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
$roll_lua
create_session("$work/sess", "sess", 48000)
for _, slug in ipairs({"oct-2011-x86", "oct-2011-x64", "retained-x86", "retained-x64", "isolating"}) do
  local track = Session:new_audio_track(2, 2, nil, 1, slug, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "$base" .. slug, ARDOUR.PluginType.LV2, "")
  if proc:isnil() then print("not loaded " .. slug) else
    track:add_processor_by_index(proc, 0, nil, true)
    if slug == "isolating" then ARDOUR.LuaAPI.set_processor_param(proc, 0, 37.5) end
    print("loaded " .. slug .. " " .. proc:to_insert():plugin(0):parameter_count())
  end
end
local levels = Session:new_audio_track(2, 2, nil, 1, "levels", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front()
levels:input():disconnect_all(nil)
local lp = ARDOUR.LuaAPI.new_plugin(Session, "${tbase}levels", ARDOUR.PluginType.LV2, "")
if lp:isnil() then print("not loaded levels") else
  levels:add_processor_by_index(lp, 0, nil, true)
  roll(9600)
  -- Louder each time: the peak meter holds the highest.
  for _, name in ipairs({"Half", "Quarter"}) do
    local plug = lp:to_insert():plugin(0)
    local ok = plug:load_preset(plug:preset_by_label(name))
    roll(9600)
    print("preset " .. name .. " " .. tostring(ok) .. " " .. plug:last_preset().label .. " " .. meter(levels))
  end
end
print("saved " .. Session:save_state("", false, false, false, false, false))
close_session()
LUA

cat >"$work/load.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
$roll_lua
load_session("$work/sess", "sess")
for r in Session:get_routes():iter() do
  local p = r:nth_plugin(0)
  if not p:isnil() then
    print("restored " .. r:name() .. " " .. ARDOUR.LuaAPI.get_processor_param(p, 0, true))
  end
end
local levels = Session:route_by_name("levels")
roll(9600)
print("heard levels " .. meter(levels))
close_session()
LUA

failed=0 passed=0
expect() {  # what output
  if grep -qxF -- "$1" <<<"$2"; then passed=$((passed + 1)); else echo "FAIL: no line \"$1\""; failed=$((failed + 1)); fi
}
created=$(timeout 120 ardour7-lua "$work/create.lua" 2>&1 || true)
for line in "loaded oct-2011-x86 5" "loaded oct-2011-x64 5" "loaded retained-x86 6" "loaded retained-x64 6" \
            "loaded isolating 6" "preset Half true Half -18.1" "preset Quarter true Quarter -6.0" "saved 0"; do
  expect "$line" "$created"
done
# Each instance saved its blob as one property under its URI.
for slug in oct-2011-x86 oct-2011-x64 retained-x86 retained-x64 isolating; do
  # Base64 of "CORVEX", in one or three quotes (long values wrap).
  if grep -rqE "<$base$slug#state> \"(\"\")?Q09SVkVY" "$work/sess/plugins"; then
    passed=$((passed + 1))
  else
    echo "FAIL: no saved state of $slug"; failed=$((failed + 1))
  fi
done
loaded=$(timeout 120 ardour7-lua "$work/load.lua" 2>&1 || true)
for line in "restored oct-2011-x86 12.0" "restored retained-x64 12.0" "restored isolating 37.5" \
            "restored levels 0.25" "heard levels -6.0"; do
  expect "$line" "$loaded"
done
[ "$failed" -eq 0 ] || { echo "$created"; echo "$loaded"; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
