#!/usr/bin/env bash
# A real DAW session, headless: Ardour 7's Lua session tool on a dummy JACK server drives a
# PLAYER -> RECORDER pair on one track. Not part of ./rack test (it installs Ardour and JACK and
# writes to ~/.vst3); run it after a change that a host sees: bash scripts/ardour/check.sh [BUILD]
#   1. three rolls, then the project reopened twice and rolled once each: exactly five takes,
#      each with audio, none empty, names song.wav, song-take1.wav ... song-take4.wav;
#   2. a roll with a locate while rolling, then a start inside the file: no step between two
#      samples of any take larger than the 1 kHz tone's own (plus 10 %).
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
if ! command -v ardour7-lua >/dev/null || ! command -v jackd >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ardour jackd2 sox >/dev/null
fi
WORK=$(mktemp -d)
trap 'kill "$JACK_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT

mkdir -p ~/.vst3
for kind in Player Recorder; do
  rm -rf ~/.vst3/Kestravel$kind.vst3
  # The build's own times: Ardour takes a cache only when it is newer than the module.
  cp -a "$BUILD/vst3/Kestravel$kind.vst3" ~/.vst3/
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f ~/.vst3/Kestravel$kind.vst3 >/dev/null
done
# No realtime scheduling and a long client timeout: a loaded machine must not drop the session.
jackd -r -t 10000 -d dummy -r 48000 -p 1024 >"$WORK/jackd.log" 2>&1 &
JACK_PID=$!
sleep 2
sox -n -r 48000 -c 2 -b 16 "$WORK/tone.wav" synth 6 sine 1000 vol 0.5

session() { # name: a fresh session with the pair, its files set through the saved state
  rm -rf "$WORK/$1" "$WORK/$1-takes"
  mkdir -p "$WORK/$1-takes"
  SESSION_DIR="$WORK/$1" ardour7-lua "$HERE/create.lua" >/dev/null 2>&1
  python3 "$HERE/patch_state.py" "$WORK/$1/rolls.ardour" "KESTRAVEL PLAYER" "$WORK/tone.wav"
  python3 "$HERE/patch_state.py" "$WORK/$1/rolls.ardour" "KESTRAVEL RECORDER" "$WORK/$1-takes/song.wav"
}
roll() { # name, env...
  local name=$1; shift
  env SESSION_DIR="$WORK/$name" "$@" timeout 300 ardour7-lua "$HERE/roll.lua" >/dev/null 2>&1
}

session rolls
roll rolls ROLLS=3
roll rolls ROLLS=1
roll rolls ROLLS=1
echo "--- three rolls, two reopens"
python3 "$HERE/steps.py" "$WORK/rolls-takes"/*.wav
names=$(cd "$WORK/rolls-takes" && ls | tr '\n' ' ')
[ "$names" = "song-take1.wav song-take2.wav song-take3.wav song-take4.wav song.wav " ] ||
  { echo "FAILED: takes are: $names"; exit 1; }

session locate
roll locate ROLLS=1 LOCATE=1
roll locate ROLLS=1 START=144000
echo "--- a locate while rolling, a start inside the file"
python3 "$HERE/steps.py" --limit 1.1 "$WORK/locate-takes"/*.wav
echo "ardour check passed"
