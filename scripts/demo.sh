#!/usr/bin/env bash
# The main job: builds the helpers and runs them against the bundled demo world, showing every
# request line the host app writes and every reply line the helper answers with.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null

bin=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The helpers keep their changes in the world file, so the demo runs on a copy.
cp demo/world.json "$work/world.json"
export SIM_WORLD="$work/world.json"

# Writes each request to a running helper and prints it with the reply it gets.
converse() {
  local program=$1
  shift
  coproc HELPER { "$program"; }
  local line reply
  for line in "$@"; do
    printf '> %s\n' "$line"
    printf '%s\n' "$line" >&"${HELPER[1]}"
    if IFS= read -r -t 10 reply <&"${HELPER[0]}"; then
      printf '< %s\n' "$reply"
    else
      printf '  (no reply)\n'
    fi
  done
  exec {HELPER[1]}>&-
  wait "$HELPER_PID"
}

echo "== desk-helper against demo/world.json (> written by the host app, < the reply)"
converse "$bin/desk/desk-helper" \
  '{"id":1,"op":"application","pid":412}' \
  '{"id":2,"op":"application","pid":77}' \
  '{"id":3,"op":"application","pid":90}' \
  '{"id":4,"op":"front"}' \
  '{"id":5,"op":"haptic"}' \
  '{"id":6,"op":"restore"}' \
  '{"id":7,"op":"hit","x":500}' \
  '{"id":8,"op":"teleport"}' \
  '{"id":9,"op":"hit","x":180,"y":210}' \
  '{"id":10,"op":"hit","x":150,"y":460}' \
  '{"id":11,"op":"hit","x":1210,"y":10}' \
  '{"id":12,"op":"hit","x":1200,"y":700}' \
  '{"id":13,"op":"hit","x":1000,"y":300}' \
  '{"id":14,"op":"windows","x":0,"y":0,"width":1440,"height":900}' \
  '{"id":15,"op":"focusedApp"}' \
  '{"id":16,"op":"highlight","pid":412,"label":"More information...","window":"304"}' \
  '{"id":17,"op":"fill","pid":533,"window":305,"label":"Find","value":"milk"}' \
  '{"id":18,"op":"fill","pid":533,"window":305,"label":"Find","value":"bread"}' \
  '{"id":19,"op":"switchApp","name":"textedit"}' \
  '{"id":20,"op":"switchApp","name":"Calendar"}' \
  '{"id":21,"op":"switchApp","name":"Numbers"}' \
  '{"id":22,"op":"switchApp","name":"Terminal"}' \
  '{"id":23,"op":"switchApp","name":"raycast notes"}' \
  '{"id":24,"op":"openMaps","route":{"origin":"Rue A+B, Paris","destination":"Gare du Nord"}}' \
  '{"id":25,"op":"openMaps","route":{"origin":"Home","destination":42}}'

# desk-helper --live-window: TextEdit's window 305 streamed from demo/live-window.json, whose frames
# show printed text that Tesseract reads back from each JPEG the helper encoded. The host keeps
# standard input open; the stream ends by itself when the world locks the screen at 4 s.
echo
echo "== desk-helper --live-window 533 305 against demo/live-window.json (each frame line, its JPEG cut short)"
cp demo/live-window.json "$work/live-window.json"
set +e
SIM_WORLD="$work/live-window.json" "$bin/desk/desk-helper" --live-window 533 305 < <(sleep 60) |
  jq -c '.jpeg |= (.[0:16] + "...(" + (length | tostring) + " Base64 characters)")'
live_status=${PIPESTATUS[0]}
set -e
echo "(exit status $live_status)"
jq -c '.record[] | if .event == "capture.counts" then {event, counts: (.counts | with_entries(select(.key | test("^(capture|image|vision)\\."))))} else . end' \
  "$work/live-window.json"

# pim-helper: one command per process, its arguments as one JSON object on standard input.
"$bin/tools/pim-demo-store" "$work/world.json"
pim() {
  local args=$1
  shift
  printf '$ echo %s | pim-helper %s\n' "'$args'" "$*"
  printf '%s' "$args" | "$bin/pim/pim-helper" "$@"
}
echo
echo "== pim-helper against the demo Messages store"
pim '' messages access
pim '{"limit":3}' messages recent
pim '{"chat":"iMessage;+;chat493021","people":["+15550101","bob@example.com"],"limit":5}' messages recent
pim '{"chat":"iMessage;+;chat493021","people":["bob@example.com","+15550101"]}' messages recent
pim '{"chat":"iMessage;+;chat493021"}' messages chat
pim '{"chat":"iMessage;-;+15550101","text":"See you at 12:30","recipient":"+15550101"}' messages send
pim '{"chat":"iMessage;+;chat493021","text":"hi all","recipient":"+15550101"}' messages send
echo
echo "== pim-helper calendar against the demo event store"
pim '' calendar calendars
pim '' calendar access
pim '' calendar calendars
work_cal='"target":{"calendarId":"C0FFEE02-WORK","accountId":"9B2D5F31-SRC-EXCHANGE"}'
home_cal='"target":{"calendarId":"C0FFEE01-HOME","accountId":"7A1C4E20-SRC-ICLOUD"}'
pim "{$work_cal,\"from\":\"2026-03-09T00:00:00+01:00\",\"to\":\"2026-03-16T00:00:00+01:00\"}" calendar events
pim "{$home_cal,\"draft\":{\"title\":\"Climbing\",\"timing\":{\"allDay\":false,\"timeZone\":\"Europe/Berlin\",\"start\":\"2026-03-12T17:00:00Z\",\"end\":\"2026-03-12T19:00:00Z\"},\"recurrence\":{\"frequency\":\"weekly\",\"interval\":1,\"count\":4}}}" calendar create-event
pim "{$home_cal,\"from\":\"2026-03-26T00:00:00+01:00\",\"to\":\"2026-04-03T00:00:00+02:00\"}" calendar events

# voice-helper: dictation until the host writes "stop", then one live clip.
echo
echo "== voice-helper en-GB: dictation, the host writes stop after four results"
coproc VOICE { "$bin/voice/voice-helper" en-GB; }
voice_pid=$VOICE_PID
results=0
while IFS= read -r -t 10 line <&"${VOICE[0]}"; do
  printf '< %s\n' "$line"
  results=$((results + 1))
  if [ "$results" -eq 4 ]; then
    printf '> stop\n'
    printf 'stop\n' >&"${VOICE[1]}"
  fi
done
wait "$voice_pid" || true
echo
echo "== voice-helper --live en_US: a two-second clip of 16-bit samples on standard input"
echo '$ head -c 64000 /dev/zero | voice-helper --live en_US'
head -c 64000 /dev/zero | "$bin/voice/voice-helper" --live en_US

echo
echo "What the helpers did, as the world file recorded it:"
jq -c '.record[]' "$work/world.json"
