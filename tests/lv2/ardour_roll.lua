-- Helpers for the headless Ardour scripts: every wait is on Ardour's own
-- transport state, never a fixed sleep, so a loaded machine only slows them.

-- Waits until cond() holds; ends the script after 20 s.
function wait_for(what, cond)
  local waited = 0
  while not cond() do
    ARDOUR.LuaAPI.usleep(10000)
    waited = waited + 1
    if waited > 2000 then print("timed out waiting for " .. what) os.exit(1) end
  end
end

-- Rolls until the engine has run `samples` past where it started, then
-- stops and waits until the transport has stopped.
function roll(samples)
  local start = Session:transport_sample()
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_for("the transport to roll", function()
    return Session:transport_rolling() and Session:transport_sample() >= start + samples
  end)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  wait_for("the transport to stop", function() return not Session:transport_rolling() end)
end

-- The peak meter of a route's first channel, in dB, one decimal.
function meter(route)
  return string.format("%.1f", route:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
end
