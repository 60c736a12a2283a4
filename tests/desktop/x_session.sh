# Shared by the desktop tests: a virtual X display with openbox and a tray host (trayer), a work
# folder that goes away at exit, check/wait_for, and helpers that find corvel's windows.
# Source it after setting $artifacts; it sets $work, $pids and $DISPLAY.
for tool in Xvfb openbox trayer xdotool xwininfo xmessage import curl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

passed=0 failed=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok - $what"; else failed=$((failed + 1)); echo "FAILED - $what"; fi
}
wait_for() { # wait_for SECONDS COMMAND...
  local until=$((SECONDS + $1)); shift
  while ! "$@"; do [ $SECONDS -ge $until ] && return 1; sleep 0.05; done
}

display=
for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }; done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=":$display"
wait_for 10 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }
openbox >"$work/openbox.log" 2>&1 & pids+=($!)
sleep 0.5
trayer --edge top --align right --widthtype request --height 24 --transparent false --tint 0xdddddd \
  >"$work/trayer.log" 2>&1 & pids+=($!)
wait_for 10 bash -c "xwininfo -root -tree | grep -q '\"panel\": (\"panel\" \"trayer\")'" || { echo "no tray host"; exit 1; }

window_by_size() { # the id of the mapped-or-not window named Corvel with that size
  for id in $(xdotool search --name '^Corvel$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Width: $1\$" && xwininfo -id "$id" | grep -q "Height: $2\$" && { echo "$id"; return 0; }
  done
  return 1
}
panel_visible() { local id; id=$(window_by_size 420 748) && xwininfo -id "$id" | grep -q 'IsViewable'; }
panel_hidden() { ! panel_visible; }
panel_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(window_by_size 420 748)" ]; }
