#!/usr/bin/env bash
# Our pairing server against nginx (one worker, Connection: close, the same payload) on the same
# loopback port, with the same load. Installs nginx-light if it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin/bench_pairing_load
port=${PORT:-43917}
command -v nginx >/dev/null || { apt-get update -qq && apt-get install -y -qq --no-install-recommends nginx-light >/dev/null; }

dir=$(mktemp -d)
trap 'kill $(cat "$dir/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$dir"' EXIT
printf '{"userId":"bench-user","token":"bench-token","apiBaseUrl":"http://127.0.0.1:8787"}' > "$dir/payload.json"
chmod 755 "$dir"; chmod 644 "$dir/payload.json"
cat > "$dir/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
worker_rlimit_nofile 20000;
events { worker_connections 8192; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $dir; proxy_temp_path $dir; fastcgi_temp_path $dir; uwsgi_temp_path $dir; scgi_temp_path $dir;
  server {
    listen 127.0.0.1:$port;
    location = /corvel/pair { default_type application/json; alias $dir/payload.json; }
  }
}
CONF
nginx -p "$dir" -c "$dir/nginx.conf"
sleep 0.5
nginx_out=$($bin --port "$port" "$@")
kill "$(cat "$dir/nginx.pid")"; sleep 0.5
ours_out=$($bin --serve --port "$port" "$@")
echo "$nginx_out" | sed 's/^target/nginx/'
echo "$ours_out"
n=$(echo "$nginx_out" | sed -n 's/^  \([0-9]*\) requests.*/\1/p')
o=$(echo "$ours_out" | sed -n 's/^  \([0-9]*\) requests.*/\1/p')
echo "ratio (ours / nginx): $(python3 -c "print(round($o/$n, 2))")"
