#!/usr/bin/env bash
# The real corvel against a real corvel-service on a free port: first launch creates the account,
# a conversation pasted through the service API shows in the panel, opening it fetches its trace,
# and "Copy" puts the markdown with the service's synthesis on the clipboard.
# Usage: e2e_service.sh CORVEL CORVEL_SERVICE ARTIFACT_DIR
set -u
corvel=$1 service_bin=$2 artifacts=$3
command -v xclip >/dev/null || { echo "skipped: xclip is not installed"; exit 77; }
source "$(dirname "$0")/x_session.sh"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log=$work/service.log
"$service_bin" --listen 127.0.0.1:0 --db "$work/service/corvel.db" >"$log" 2>&1 & pids+=($!)
wait_for 10 grep -q 'listening on' "$log" || { echo "corvel-service did not start"; cat "$log"; exit 1; }
base=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\),.*|\1|p' "$log")
served() { grep -c "$1" "$log"; }

"$corvel" --api-base-url "$base" >"$work/corvel.log" 2>&1 & pids+=($!)
credential=$XDG_DATA_HOME/Corvel/credential.json
check "first launch creates the account" wait_for 30 grep -q 'POST /v1/users 200' "$log"
check "and stores its credential" wait_for 10 test -s "$credential"
check "then fetches its thinking state" wait_for 10 grep -q 'GET /v1/thinking-state 200' "$log"

# The header is written to a file so that the token is in no command line and no output.
python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print("authorization: Bearer %s:%s" % (c["userId"], c["token"]))' \
  "$credential" >"$work/auth.header"
api() { curl -s -H @"$work/auth.header" -H 'content-type: application/json' "$@"; }
cat >"$work/conversation.json" <<'JSON'
{"text":"You said:\nThe shed roof gets sedum. Should the frame be timber or steel?\nChatGPT said:\nTimber is easier.\nYou said:\nLet's go with timber."}
JSON
pasted() { api -d @"$work/conversation.json" "$base/v1/paste" | grep -q '"newCognitiveEvents":1'; }
check "a conversation pasted through the API is ingested" pasted
idea_id=$(api "$base/v1/thinking-state" | python3 -c 'import json,sys; print(json.load(sys.stdin)["currentIdeas"][0]["id"])')

refreshes=$(served 'GET /v1/thinking-state 200')
xdotool key super+shift+t
check "the hot key shows the panel" wait_for 10 panel_visible
wait_for 5 panel_active
check "showing it refreshes the state" wait_for 10 bash -c "[ \$(grep -c 'GET /v1/thinking-state 200' '$log') -gt $refreshes ]"
sleep 0.5
panel=$(window_by_size 420 748)
import -window "$panel" "$artifacts/e2e-panel-list.png"

xdotool key Down Return # from the search field into the list, then open
check "Down and Return on the first row opens the pasted idea's trace" wait_for 10 grep -q "GET /v1/ideas/$idea_id/trace 200" "$log"
sleep 0.5
import -window "$panel" "$artifacts/e2e-panel-detail.png"

geometry=$(xwininfo -id "$panel")
px=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p'); py=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
xdotool mousemove $((px + 181)) $((py + 142)) click 1 # "Copy", right of "Continue this idea"
check "Copy asks the service for a synthesis" wait_for 10 grep -q 'POST /v1/continue 200' "$log"
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
check "the clipboard holds the markdown with the synthesis" \
  wait_for 10 bash -c "xclip -o -selection clipboard 2>/dev/null | grep -q '.The shed roof gets sedum. is established. It has been put one way so far'"
check "and the idea's formulation" bash -c "xclip -o -selection clipboard | grep -q 'The shed roof gets sedum.'"
clipboard >"$artifacts/e2e-clipboard.md"
import -window "$panel" "$artifacts/e2e-panel-copied.png"

check "the service log holds no token" bash -c "! grep -qF \"\$(sed 's/.*://' '$work/auth.header')\" '$log' '$work/corvel.log'"
check "neither left a sanitizer report" bash -c "! grep -qE 'runtime error|Sanitizer' '$work/corvel.log' '$log'"
cp "$log" "$artifacts/e2e-service.log"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
