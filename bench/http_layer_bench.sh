#!/usr/bin/env bash
# The HTTP layer's figures in one run, on loopback:
#   1. CPU per request of the authenticated 404 (16 keep-alive connections)
#      against nginx (started here) serving a small static file of the same
#      size. Target: at most 1.2 x nginx.
#   2. CPU per request of the customer read (100 rows x 10 columns, JSON)
#      against an older build (--old DIR, e.g. the last cpp-httplib build),
#      the two servers alternated. Target: at least 20 us lower.
#   3. 512 and 2,000 keep-alive connections on the customer read for 10 s,
#      answers counted per connection (bench/keepalive_load.py): every
#      connection answered; p99 and the spread.
#   4. Resident memory after each of 25 exports of all 100,000 customers in
#      JSON. Target: under 64 MB and flat from the 5th.
#
#   bench/http_layer_bench.sh [--build DIR] [--old DIR] [--duration S]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build OLD= DURATION=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --old) OLD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--old DIR] [--duration S]" >&2; exit 2 ;;
  esac
done
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "http_layer_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/VorandLite" ] && [ -x "$BUILD/vorand-demo" ] && [ -x "$BUILD/vorand-config" ] || {
  echo "http_layer_bench: build VorandLite, vorand-demo and vorand-config in $BUILD first" >&2; exit 1; }
source bench/bench_lib.sh

WORK=$(mktemp -d /tmp/vorand-http-layer-bench-XXXXXX)
PIDS=() NGINX_CONF=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$NGINX_CONF" ] && nginx -p "$WORK/nginx" -c "$NGINX_CONF" -s stop 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"
TICKS=$(getconf CLK_TCK)

# ---- Servers --------------------------------------------------------------------
NEW_PORT=$(free_port)
PASSWORD="bench-$RANDOM-$RANDOM"
make_demo() {  # root port customers
  VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$PASSWORD" \
    "$BUILD/vorand-demo" --root "$1" --port "$2" --size "$3" --iterations 1000 --log-level 1 \
    >"$1.demo.log" 2>&1
}
echo "Making demo databases of 20,000 (reads) and 100,000 customers (exports) ..."
make_demo "$WORK/new" "$NEW_PORT" 20000

start_server() {  # binary root port -> pid in SERVER_PID
  PROGRAMDATA="$2" VORAND_BIND_ADDRESS=127.0.0.1 "$1" -console >/dev/null 2>"$2.err" &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  wait_port "$3" || { echo "http_layer_bench: $1 did not start:"; cat "$2.err"; exit 1; }
}
login() { login_token "$1" "$PASSWORD"; }  # port
start_server "$BUILD/VorandLite" "$WORK/new" "$NEW_PORT"
NEW_PID=$SERVER_PID
NEW_TOKEN=$(login "$NEW_PORT")
[ -n "$NEW_TOKEN" ] || { echo "http_layer_bench: login failed" >&2; exit 1; }

OLD_PID="" OLD_PORT=""
if [ -n "$OLD" ]; then
  OLD_PORT=$(free_port)
  cp -a "$WORK/new" "$WORK/old"
  PROGRAMDATA="$WORK/old" "$BUILD/vorand-config" decipher |
    sed -E "s/RESTServerPort=\"[0-9]+\"/RESTServerPort=\"$OLD_PORT\"/" >"$WORK/cfg.xml"
  PROGRAMDATA="$WORK/old" "$BUILD/vorand-config" encipher "$WORK/cfg.xml" >/dev/null
  rm -f "$WORK/cfg.xml"
  start_server "$OLD/VorandLite" "$WORK/old" "$OLD_PORT"
  OLD_PID=$SERVER_PID
  OLD_TOKEN=$(login "$OLD_PORT")
fi

NOTFOUND="/v1/rest/nothing"
BODY=$(curl -s -H "vor-auth-token: $NEW_TOKEN" "http://127.0.0.1:$NEW_PORT$NOTFOUND")
[ "$BODY" = "Resource not found" ] || { echo "http_layer_bench: unexpected answer: $BODY" >&2; exit 1; }

NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp" "$WORK/nginx/html"
printf '%s' "$BODY" >"$WORK/nginx/html/small.html"
NGINX_CONF="$WORK/nginx/nginx.conf"
cat >"$NGINX_CONF" <<CONF
worker_processes 2;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/tmp/body;
  proxy_temp_path $WORK/nginx/tmp/proxy;
  fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
  scgi_temp_path $WORK/nginx/tmp/scgi;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/nginx/html; }
}
CONF
nginx -p "$WORK/nginx" -c "$NGINX_CONF"
wait_port "$NGINX_PORT" || { echo "http_layer_bench: nginx did not start" >&2; exit 1; }
nginx_ticks() {
  local sum=0
  for pid in $(pgrep -P "$(cat "$WORK/nginx/nginx.pid")"); do sum=$((sum + $(cpu_ticks "$pid"))); done
  echo "$sum"
}

# CPU microseconds per request of one wrk run: url ticks-command [header]
cpu_per_request() {
  local url=$1 ticks=$2 connections=$3
  shift 3
  local c0 c1 out n
  c0=$($ticks)
  out=$(wrk -t1 -c"$connections" -d"${DURATION}s" "$@" "$url")
  c1=$($ticks)
  n=$(awk '/requests in/{print $1}' <<<"$out")
  awk -v a="$c0" -v b="$c1" -v t="$TICKS" -v n="$n" 'BEGIN{ printf "%.1f", (b - a) / t * 1e6 / n }'
}
median() { tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# ---- 1. The 404 against nginx's small file ------------------------------------
new_ticks() { cpu_ticks "$NEW_PID"; }
old_ticks() { cpu_ticks "$OLD_PID"; }
V=() N=()
for round in 1 2 3; do
  V+=("$(cpu_per_request "http://127.0.0.1:$NEW_PORT$NOTFOUND" new_ticks 16 -H "vor-auth-token: $NEW_TOKEN")")
  N+=("$(cpu_per_request "http://127.0.0.1:$NGINX_PORT/small.html" nginx_ticks 16)")
done
VM=$(echo "${V[@]}" | median) NM=$(echo "${N[@]}" | median)
echo "1. authenticated 404, 16 connections: VorandLite ${V[*]} us/request (median $VM), nginx small file ${N[*]} (median $NM)"
awk -v v="$VM" -v n="$NM" 'BEGIN{ printf "   ratio %.2f (target <= 1.2): %s\n", v / n, (v / n <= 1.2) ? "MET" : "NOT MET" }'

# ---- 2. The customer read against the older build -------------------------------
COLS="Cust%20Sid,Sbs%20No,Cust%20Id,First%20Name,Last%20Name,EMail,Store%20No,Active,Created%20Date,Modified%20Date"
READ="/v1/rest/customer?cols=$COLS&filters=Sbs%20No,EQ,1&start=1&limit=100"
if [ -n "$OLD" ]; then
  A=() B=()
  for round in 1 2 3; do
    A+=("$(cpu_per_request "http://127.0.0.1:$NEW_PORT$READ" new_ticks 16 -H "vor-auth-token: $NEW_TOKEN" -H "Accept: application/json")")
    B+=("$(cpu_per_request "http://127.0.0.1:$OLD_PORT$READ" old_ticks 16 -H "vor-auth-token: $OLD_TOKEN" -H "Accept: application/json")")
  done
  AM=$(echo "${A[@]}" | median) BM=$(echo "${B[@]}" | median)
  echo "2. customer read, 16 connections: new ${A[*]} us/request (median $AM), old ${B[*]} (median $BM)"
  awk -v a="$AM" -v b="$BM" 'BEGIN{ printf "   new is %.1f us lower (target >= 20): %s\n", b - a, (b - a >= 20) ? "MET" : "NOT MET" }'
fi

# ---- 3. Many keep-alive connections ----------------------------------------------
for n in 512 2000; do
  printf '3. customer read, '
  python3 bench/keepalive_load.py "$NEW_PORT" "$READ" "$n" 10 "vor-auth-token: $NEW_TOKEN" "Accept: application/json"
done

# ---- 4. Resident memory over 25 large exports ---------------------------------------
for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
PIDS=()
LARGE_PORT=$(free_port)
make_demo "$WORK/large" "$LARGE_PORT" 100000
start_server "$BUILD/VorandLite" "$WORK/large" "$LARGE_PORT"
LARGE_PID=$SERVER_PID
LARGE_TOKEN=$(login "$LARGE_PORT")
rss_mb() { awk -v f="$1" '$1 == f":" {printf "%.1f", $2 / 1024}' "/proc/$LARGE_PID/status"; }
EXPORT="/v1/rest/customer?cols=$COLS"
R=() A=()
echo "   before the exports: resident $(rss_mb VmRSS) MB (anonymous $(rss_mb RssAnon) MB)"
for i in $(seq 1 25); do
  curl -s -o "$WORK/export.json" -H "vor-auth-token: $LARGE_TOKEN" -H "Accept: application/json" \
    "http://127.0.0.1:$LARGE_PORT$EXPORT"
  R+=("$(rss_mb VmRSS)")
  A+=("$(rss_mb RssAnon)")
done
ROWS=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$WORK/export.json")
echo "4. resident MB after each of 25 JSON exports ($ROWS rows, $(stat -c %s "$WORK/export.json") bytes): ${R[*]}"
echo "   of which anonymous (not the mapped database file): ${A[*]}"
printf '%s\n' "${R[@]:4}" | awk '{ if (NR == 1 || $1 < lo) lo = $1; if (NR == 1 || $1 > hi) hi = $1 }
  END{ printf "   from the 5th: %.1f to %.1f MB (target under 64 and flat): %s\n", lo, hi, (hi < 64 && hi - lo < 4) ? "MET" : "NOT MET" }'
