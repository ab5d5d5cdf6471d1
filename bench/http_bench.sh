#!/usr/bin/env bash
# HTTP load figure: VorandLite against nginx on loopback.
#
# Starts the server over a fresh demo data directory and nginx (with its own
# temporary configuration) on free loopback ports, then runs wrk with 64
# keep-alive connections against
#   - VorandLite: an authenticated GET of an unknown resource, which goes the
#     whole road of the request pipeline (token check, resource lookup) and
#     ends in 404 "Resource not found";
#   - nginx: a static answer with a body of the same size.
# Prints requests/s and latency percentiles of both and the ratio. Target:
# at least a quarter of nginx's rate with p99 under 10 ms.
#
# The server runs with the demo configuration's log level (5) unless
# --loglevel N rewrites it (needs vorand-config in the build folder).
#
#   bench/http_bench.sh [--build DIR] [--duration SECONDS] [--connections N] [--threads N] [--loglevel N]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build DURATION=10 CONNECTIONS=64 THREADS=2 LOGLEVEL=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    --threads) THREADS=$2; shift 2 ;;
    --loglevel) LOGLEVEL=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--duration S] [--connections N] [--threads N] [--loglevel N]" >&2; exit 2 ;;
  esac
done

for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "http_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/VorandLite" ] && [ -x "$BUILD/vorand-demo" ] || {
  echo "http_bench: build $BUILD/VorandLite and $BUILD/vorand-demo first" >&2; exit 1; }

source bench/bench_lib.sh  # the working folder is the repository root

WORK=$(mktemp -d /tmp/vorand-bench-XXXXXX)
SERVER_PID="" NGINX_CONF=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_CONF" ] && nginx -p "$WORK/nginx" -c "$NGINX_CONF" -s stop 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

VPORT=$(free_port)
NPORT=$(free_port)

# ---- VorandLite ---------------------------------------------------------------
DEMO_PASSWORD="bench-$RANDOM-$RANDOM"
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$DEMO_PASSWORD" \
  "$BUILD/vorand-demo" --root "$WORK/root" --port "$VPORT" --size 200 --iterations 1000 >"$WORK/demo.log" 2>&1
if [ -n "$LOGLEVEL" ]; then
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" decipher |
    sed -E "s/LoggingLevel=\"[0-9]+\"/LoggingLevel=\"$LOGLEVEL\"/" >"$WORK/cfg.xml"
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" encipher "$WORK/cfg.xml" >/dev/null
  rm -f "$WORK/cfg.xml"
fi
PROGRAMDATA="$WORK/root" VORAND_BIND_ADDRESS=127.0.0.1 "$BUILD/VorandLite" -console \
  >/dev/null 2>"$WORK/server.err" &
SERVER_PID=$!
wait_port "$VPORT" || { echo "http_bench: the server did not start:"; cat "$WORK/server.err"; exit 1; }

TOKEN=$(login_token "$VPORT" "$DEMO_PASSWORD")
[ -n "$TOKEN" ] || { echo "http_bench: login failed" >&2; exit 1; }
URL="http://127.0.0.1:$VPORT/v1/rest/nothing"
BODY=$(curl -s -H "vor-auth-token: $TOKEN" "$URL")
[ "$BODY" = "Resource not found" ] || { echo "http_bench: unexpected answer: $BODY" >&2; exit 1; }
HEADER_BYTES=$(curl -s -D - -o /dev/null -H "vor-auth-token: $TOKEN" "$URL" | wc -c)

# ---- nginx --------------------------------------------------------------------
mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp"
NGINX_CONF="$WORK/nginx/nginx.conf"
cat >"$NGINX_CONF" <<CONF
worker_processes auto;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/tmp/body;
  proxy_temp_path $WORK/nginx/tmp/proxy;
  fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
  scgi_temp_path $WORK/nginx/tmp/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NPORT;
    default_type text/html;
    location / { return 404 "$BODY"; }
  }
}
CONF
nginx -p "$WORK/nginx" -c "$NGINX_CONF"
wait_port "$NPORT" || { echo "http_bench: nginx did not start" >&2; exit 1; }

# ---- Load -----------------------------------------------------------------------
run_wrk() {  # name url [header]
  local name=$1 url=$2 out
  shift 2
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@" "$url")
  local rps p50 p90 p99
  rps=$(awk '/^Requests\/sec/{print $2}' <<<"$out")
  p50=$(awk '$1=="50%"{print $2}' <<<"$out")
  p90=$(awk '$1=="90%"{print $2}' <<<"$out")
  p99=$(awk '$1=="99%"{print $2}' <<<"$out")
  local non2xx
  non2xx=$(awk '/Non-2xx/{print $5}' <<<"$out")
  printf '%-11s %12s req/s   p50 %-9s p90 %-9s p99 %-9s (non-2xx/3xx answers: %s)\n' \
    "$name" "$rps" "$p50" "$p90" "$p99" "${non2xx:-0}"
  echo "$rps $p99" >"$WORK/$name.fig"
}

echo "HTTP load: $CONNECTIONS keep-alive connections, $THREADS wrk threads, ${DURATION}s each, body ${#BODY} bytes, server log level ${LOGLEVEL:-5}"
echo "VorandLite answer headers: $HEADER_BYTES bytes"
run_wrk VorandLite "$URL" -H "vor-auth-token: $TOKEN"
run_wrk nginx "http://127.0.0.1:$NPORT/v1/rest/nothing"

# p99 in ms from wrk's unit (us, ms, s).
to_ms() { awk -v v="$1" 'BEGIN{ if (v ~ /us$/) {sub(/us$/,"",v); print v/1000} else if (v ~ /ms$/) {sub(/ms$/,"",v); print v+0} else {sub(/s$/,"",v); print v*1000} }'; }
read -r VRPS VP99 <"$WORK/VorandLite.fig"
read -r NRPS _ <"$WORK/nginx.fig"
VP99MS=$(to_ms "$VP99")
awk -v v="$VRPS" -v n="$NRPS" -v p="$VP99MS" 'BEGIN{
  ratio = v / n;
  printf "VorandLite / nginx: %.2f (target >= 0.25); VorandLite p99 %.2f ms (target < 10 ms): %s\n",
    ratio, p, (ratio >= 0.25 && p < 10) ? "MET" : "NOT MET" }'
