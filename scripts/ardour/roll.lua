-- ROLLS: how many roll/stop pairs; LOCATE=1: one stop-then-roll at a new place inside a roll
AudioEngine:set_backend("JACK", "", "")
local dir = os.getenv("SESSION_DIR")
local rolls = tonumber(os.getenv("ROLLS") or "1")
local locate = os.getenv("LOCATE") == "1"
local s = load_session(dir, "rolls")
assert(s, "no session")
local function wait(seconds) os.execute("sleep " .. seconds) end
local src = ARDOUR.TransportRequestSource.TRS_UI
wait(2) -- a loaded machine needs a moment before the session rolls
for i = 1, rolls do
  Session:request_locate(tonumber(os.getenv("START") or "0"), false, ARDOUR.LocateTransportDisposition.MustStop, src)
  wait(0.5)
  Session:request_roll(src)
  wait(1.2)
  if locate then
    Session:request_locate(96000, false, ARDOUR.LocateTransportDisposition.MustRoll, src)
    wait(1.2)
  end
  Session:request_stop(false, false, src)
  wait(1.5)
end
Session:save_state("", false, false, false, false, false)
close_session()
