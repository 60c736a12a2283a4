#!/usr/bin/env bash
# The real corvel binary on a virtual X display with openbox and a tray host (trayer): launch
# lines, tray icon, panel placement and toggling, the global hot key, single instance, quitting.
# Usage: desktop_test.sh CORVEL FAKE_SERVICE GRAB_HOTKEY ARTIFACT_DIR
set -u
corvel=$1 fake=$2 grab=$3 artifacts=$4
source "$(dirname "$0")/x_session.sh"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$fake" 3 >"$work/fake.out" 2>"$work/fake.err" & pids+=($!)
wait_for 10 grep -q '^port ' "$work/fake.out" || { echo "fake service did not start"; exit 1; }
service="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"

tray_icon() { xwininfo -root -tree | grep -E '"Corvel": \("corvel" "Corvel"\)  2[0-9]x2[0-9]' | head -n 1; }
port_answers() { curl -s -o /dev/null -w '%{http_code}' -X OPTIONS http://127.0.0.1:43917/ 2>/dev/null | grep -q 204; }
launch() { "$corvel" "$@" >>"$work/corvel.log" 2>&1 & corvel_pid=$!; pids+=($corvel_pid); }

# --- Launch with the hot key held by another client ---
"$grab" >"$work/grab.out" 2>&1 & grab_pid=$!; pids+=($grab_pid)
wait_for 5 grep -q grabbed "$work/grab.out"
launch --api-base-url "$service"
check "launch prints the pairing line" wait_for 30 grep -q '^\[CorvelMac\] pairing server listening on 127.0.0.1:43917$' "$work/corvel.log"
check "a taken hot key prints the failure line" wait_for 5 grep -q 'Failed to register the global hotkey (Super+Shift+T)' "$work/corvel.log"
check "the pairing port answers" wait_for 5 port_answers
check "the tray icon appears" wait_for 10 bash -c "xwininfo -root -tree | grep -qE '\"Corvel\": \(\"corvel\" \"Corvel\"\)  2[0-9]x2[0-9]'"

icon=$(tray_icon)
icon_x=$(echo "$icon" | sed -E 's/.* \+([0-9]+)\+([0-9]+)$/\1/'); icon_y=$(echo "$icon" | sed -E 's/.* \+([0-9]+)\+([0-9]+)$/\2/')
icon_w=$(echo "$icon" | sed -E 's/.*  ([0-9]+)x([0-9]+)\+.*/\1/'); icon_h=$(echo "$icon" | sed -E 's/.*  ([0-9]+)x([0-9]+)\+.*/\2/')
click_icon() { xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click "${1:-1}"; }
# tray_menu "KEYS" SECONDS CHECK...: picks a tray-menu item by keys until CHECK holds. The menu can
# take its time to grab the keyboard on a loaded machine, so a missed pick is tried again.
tray_menu() {
  local keys=$1 seconds=$2; shift 2
  for attempt in 1 2 3; do
    click_icon 3; sleep 0.5
    xdotool key $keys
    wait_for "$seconds" "$@" && return 0
    xdotool key Escape
  done
  return 1
}

click_icon
check "a tray click shows the panel" wait_for 5 panel_visible
sleep 0.3
geometry=$(xwininfo -id "$(window_by_size 420 748)")
px=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p'); py=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
check "the panel opens 6 px below the icon" [ "$py" -eq $((icon_y + icon_h + 6)) ]
check "the panel stays 8 px inside the screen" [ "$px" -ge 8 ] && [ $((px + 420)) -le $((1280 - 8)) ]
import -window root "$artifacts/desktop-panel.png"
click_icon
check "a second click hides the panel" wait_for 5 panel_hidden
sleep 0.4
check "and does not reopen it" panel_hidden

# --- Quit from the tray menu releases the port; a new launch takes the hot key ---
check "Quit from the tray menu ends the process" tray_menu "Up Return" 20 bash -c "! kill -0 $corvel_pid 2>/dev/null"
check "quitting releases port 43917" bash -c "! curl -s -m 1 -X OPTIONS http://127.0.0.1:43917/ >/dev/null"
check "the first run left no sanitizer report" bash -c "! grep -qE 'runtime error|Sanitizer' '$work/corvel.log'"
kill "$grab_pid"; sleep 0.3
: >"$work/corvel.log"
launch
check "a new launch binds the port again" wait_for 10 port_answers
sleep 0.5
check "with the hot key free there is no failure line" bash -c "! grep -q 'Failed to register' '$work/corvel.log'"

# --- The global hot key ---
xdotool key super+shift+t
check "the hot key shows the panel" wait_for 5 panel_visible
check "and gives it focus" wait_for 5 panel_active
xdotool key super+shift+t
check "the hot key again hides it" wait_for 5 panel_hidden
xdotool key super+shift+t; sleep 0.15
check "again within 0.25 s does nothing" panel_hidden
sleep 0.3
xdotool key super+shift+t
check "after 0.25 s it shows again" wait_for 5 panel_visible
wait_for 5 panel_active
xdotool key Escape
check "Escape hides it" wait_for 5 panel_hidden

xmessage -geometry 300x100+60+500 "another window" & pids+=($!)
sleep 0.5; sleep 0.3
xdotool key super+shift+t
wait_for 5 panel_active
xdotool mousemove 200 540 click 1
check "clicking another window hides it" wait_for 5 panel_hidden

# --- Single instance ---
sleep 0.3
timeout 20 "$corvel"; status=$?
check "a second corvel exits 0" [ "$status" -eq 0 ]
check "and toggles the running panel" wait_for 5 panel_visible
timeout 20 "$corvel" --toggle; status=$?
check "corvel --toggle exits 0" [ "$status" -eq 0 ]
check "and toggles it back" wait_for 5 panel_hidden

# --- Main window from the tray menu ---
main_window_shown() {
  for id in $(xdotool search --onlyvisible --name '^Corvel$' 2>/dev/null); do
    local width; width=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Width: *//p')
    [ -n "$width" ] && [ "$width" -ge 900 ] && return 0
  done
  return 1
}
check "Open in Window shows the main window" tray_menu "Down Return" 10 main_window_shown
sleep 1
import -window root "$artifacts/desktop-main-window.png"

check "the second run quits from the tray menu" tray_menu "Up Return" 20 bash -c "! kill -0 $corvel_pid 2>/dev/null"
check "and left no sanitizer report" bash -c "! grep -qE 'runtime error|Sanitizer' '$work/corvel.log'"
cp "$work/corvel.log" "$artifacts/desktop-corvel.log"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
