#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), starts the local corvel-service on 127.0.0.1:8787 in the
# background unless something already answers there, then runs the app. Arguments go to corvel:
#   scripts/run.sh --api-base-url https://corvel.example
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

service=127.0.0.1:8787
answers() { curl -s -o /dev/null -m 1 "http://$service/v1/account"; }
if ! answers; then
  log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/corvel-service
  mkdir -p "$log_dir"
  setsid nohup build/bin/corvel-service --listen "$service" >>"$log_dir/service.log" 2>&1 </dev/null &
  for _ in $(seq 100); do answers && break; sleep 0.1; done
  answers || { echo "corvel-service did not start; see $log_dir/service.log" >&2; exit 1; }
  echo "corvel-service started on http://$service (log: $log_dir/service.log)"
fi
exec build/bin/corvel "$@"
