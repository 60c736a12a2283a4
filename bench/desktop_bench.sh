#!/usr/bin/env bash
# Desktop figures of the real binary on a virtual display with openbox and trayer:
# (a) hot key to panel exposed, median of 50; (b) launch to tray icon shown; (c) resident memory
# when idle after the first refresh of 1,000 ideas.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

Xvfb :77 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=:77
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 & pids+=($!)
sleep 1
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
$bin/corvel_fake_service 1000 >"$work/fake.out" & pids+=($!)
sleep 0.5
service="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"

start=$(date +%s%N)
$bin/corvel --api-base-url "$service" >"$work/corvel.log" 2>&1 & corvel=$!; pids+=($corvel)
until xwininfo -root -tree | grep -qE '"Corvel": \("corvel" "Corvel"\)  2[0-9]x2[0-9]'; do sleep 0.002; done
echo "launch to tray icon shown: $(( ($(date +%s%N) - start) / 1000000 )) ms"

sleep 4 # first refresh of 1,000 ideas, then idle
echo "resident memory idle after the first refresh of 1,000 ideas: $(awk '/VmRSS/ {printf "%.1f MB", $2/1024}' /proc/$corvel/status)"

# The panel's window exists from its first showing on: show it once, note it, hide it.
first=$(date +%s%N)
xdotool key super+shift+t
panel=""
until [ -n "$panel" ]; do
  for id in $(xdotool search --onlyvisible --name '^Corvel$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Width: 420$' && panel=$id
  done
done
echo "first showing of the panel (window created): $(( ($(date +%s%N) - first) / 1000000 )) ms"
sleep 0.5; xdotool key super+shift+t; sleep 0.5
$bin/bench_hotkey_latency "$panel" 50
echo "resident memory after 50 showings: $(awk '/VmRSS/ {printf "%.1f MB", $2/1024}' /proc/$corvel/status)"
