#!/usr/bin/env bash
# 50 concurrent clients fetch the thinking state of an account with 1,000 ideas for 20 s (wrk,
# keep-alive), against corvel-service from the build folder on a free port.
# Usage: bench/service_load.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
set -euo pipefail
build=${1:-build} connections=${2:-50} seconds=${3:-20}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }
work=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

"$build/bin/corvel-service" --listen 127.0.0.1:0 --db "$work/corvel.db" >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/service.log" && break; sleep 0.1; done
base=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\),.*|\1|p' "$work/service.log")

# One account, 1,000 pastes of unrelated statements (each becomes an idea, a third with a loop).
python3 - "$base" "$work/authorization" <<'PY'
import http.client, json, random, sys, urllib.parse
base, header_file = sys.argv[1], sys.argv[2]
url = urllib.parse.urlparse(base)
conn = http.client.HTTPConnection(url.hostname, url.port)
def call(method, path, body=None, auth=None):
    headers = {"content-type": "application/json"}
    if auth: headers["authorization"] = auth
    conn.request(method, path, body=json.dumps(body) if body is not None else "", headers=headers)
    answer = conn.getresponse(); data = answer.read()
    assert answer.status == 200, (answer.status, data[:200])
    return json.loads(data)
user = call("POST", "/v1/users")
auth = "Bearer %s:%s" % (user["userId"], user["token"])
rng = random.Random(7)
word = lambda: "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(7))
for i in range(1000):
    text = "Plan %s for project %d." % (" ".join(word() for _ in range(8)), i)
    if i % 3 == 0:
        text += " Should %s %s come first?" % (word(), word())
    call("POST", "/v1/paste", {"text": text}, auth)
state = call("GET", "/v1/thinking-state", auth=auth)
assert len(state["currentIdeas"]) == 1000, len(state["currentIdeas"])
open(header_file, "w").write(auth)
print("seeded: %d ideas, %d open loops, thinking state %d bytes" % (
    len(state["currentIdeas"]), len(state["openLoops"]), len(json.dumps(state))))
PY

cat >"$work/auth.lua" <<LUA
local file = io.open("$work/authorization")
wrk.headers["authorization"] = file:read("*l")
file:close()
wrk.headers["content-type"] = "application/json"
LUA
wrk -t2 -c"$connections" -d"${seconds}s" --latency -s "$work/auth.lua" "$base/v1/thinking-state" | tee "$work/wrk.txt"
errors=$(grep -cvE ' 200 ' <(grep -E '^\[corvel-service\] GET /v1/thinking-state' "$work/service.log") || true)
echo "non-200 answers in the service log: $errors"
grep -q 'Non-2xx' "$work/wrk.txt" && { echo "wrk saw non-2xx answers"; exit 1; }
echo "service RSS after the run: $(ps -o rss= -p $service_pid) KiB"
