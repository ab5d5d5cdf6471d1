#!/usr/bin/env bash
# Customer read figure: a paged customer read over real HTTP on loopback.
#
# Starts VorandLite over a fresh demo data directory on a free loopback port,
# logs in, and drives with wrk one request that the catalogue answers from
# the embedded database: 100 rows x 10 columns of customers, JSON, with the
# auth token, filtered on an indexed column ("Sbs No").
#
# Prints requests/s, latency percentiles and the server's CPU time per
# request (user + system time of the server process over the run, from
# /proc/<pid>/stat, divided by the requests wrk completed). Targets on the
# 2-core machine: >= 6,000 requests/s and <= 170 us server CPU per request.
#
#   bench/catalogue_customer_bench.sh [--build DIR] [--duration SECONDS] [--runs N]
#                                     [--connections N] [--threads N] [--size CUSTOMERS]
#                                     [--log-level N]
#
# The server logs at level 1, the production level, unless --log-level says
# otherwise (the demo directory's own level is 5: ten log lines per request).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build DURATION=10 CONNECTIONS=16 THREADS=1 SIZE=20000 LOGLEVEL=1 RUNS=3
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    --threads) THREADS=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --log-level) LOGLEVEL=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--duration S] [--runs N] [--connections N] [--threads N] [--size N] [--log-level N]" >&2; exit 2 ;;
  esac
done

for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "catalogue_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/VorandLite" ] && [ -x "$BUILD/vorand-demo" ] || {
  echo "catalogue_bench: build $BUILD/VorandLite and $BUILD/vorand-demo first" >&2; exit 1; }

source bench/bench_lib.sh  # the working folder is the repository root

WORK=$(mktemp -d /tmp/vorand-catalogue-bench-XXXXXX)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT=$(free_port)
DEMO_PASSWORD="bench-$RANDOM-$RANDOM"
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$DEMO_PASSWORD" \
  "$BUILD/vorand-demo" --root "$WORK/root" --port "$PORT" --size "$SIZE" --iterations 1000 \
  --log-level "$LOGLEVEL" >"$WORK/demo.log" 2>&1
PROGRAMDATA="$WORK/root" VORAND_BIND_ADDRESS=127.0.0.1 "$BUILD/VorandLite" -console \
  >/dev/null 2>"$WORK/server.err" &
SERVER_PID=$!
wait_port "$PORT" || { echo "catalogue_bench: the server did not start:"; cat "$WORK/server.err"; exit 1; }

TOKEN=$(curl -s -D - -o /dev/null -X POST -H "vor-auth-username: demo" -H "vor-auth-password: $DEMO_PASSWORD" \
  "http://127.0.0.1:$PORT/v1/rest/auth" | tr -d '\r' | awk -F': ' 'tolower($1)=="vor-auth-token"{print $2}')
[ -n "$TOKEN" ] || { echo "catalogue_bench: login failed" >&2; exit 1; }

COLS="Cust%20Sid,Sbs%20No,Cust%20Id,First%20Name,Last%20Name,EMail,Store%20No,Active,Created%20Date,Modified%20Date"
URL="http://127.0.0.1:$PORT/v1/rest/customer?cols=$COLS&filters=Sbs%20No,EQ,1&start=1&limit=100"
BODY=$(curl -s -H "vor-auth-token: $TOKEN" -H "Accept: application/json" "$URL")
ROWS=$(python3 -c 'import json,sys; d=json.load(sys.stdin); print(len(d), len(d[0]) if d else 0)' <<<"$BODY")
read -r NROWS NCOLS <<<"$ROWS"
[ "$NROWS" = "100" ] && [ "$NCOLS" = "10" ] || {
  echo "catalogue_bench: expected 100 rows x 10 columns, got $NROWS x $NCOLS" >&2; exit 1; }

echo "Customer read: $SIZE customers, 100 rows x 10 columns, JSON (${#BODY} bytes), token on, filter Sbs No EQ 1"
echo "wrk: $CONNECTIONS keep-alive connections, $THREADS thread(s), ${DURATION}s x $RUNS runs; $(nproc) CPUs; server log level $LOGLEVEL"

# Warm-up (prepared statements, page cache), then the measured runs. A
# shared machine's figures vary from run to run: the verdict goes by the
# median run (by requests/s).
wrk -t"$THREADS" -c"$CONNECTIONS" -d2s -H "vor-auth-token: $TOKEN" -H "Accept: application/json" "$URL" >/dev/null
TICKS=$(getconf CLK_TCK)
RESULTS=()
for run in $(seq 1 "$RUNS"); do
  CPU0=$(cpu_ticks "$SERVER_PID")
  OUT=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -H "vor-auth-token: $TOKEN" \
    -H "Accept: application/json" "$URL")
  CPU1=$(cpu_ticks "$SERVER_PID")

  REQUESTS=$(awk '/requests in/{print $1}' <<<"$OUT")
  RPS=$(awk '/^Requests\/sec/{print $2}' <<<"$OUT")
  P50=$(awk '$1=="50%"{print $2}' <<<"$OUT")
  P90=$(awk '$1=="90%"{print $2}' <<<"$OUT")
  P99=$(awk '$1=="99%"{print $2}' <<<"$OUT")
  NON2XX=$(awk '/Non-2xx/{print $5}' <<<"$OUT")
  US=$(awk -v c0="$CPU0" -v c1="$CPU1" -v t="$TICKS" -v n="$REQUESTS" 'BEGIN{ printf "%.0f", (c1 - c0) / t * 1e6 / n }')
  LINE=$(printf 'requests/s %s   p50 %s   p90 %s   p99 %s   requests %s   non-2xx %s   server CPU/request %s us' \
    "$RPS" "$P50" "$P90" "$P99" "$REQUESTS" "${NON2XX:-0}" "$US")
  echo "run $run: $LINE"
  RESULTS+=("$RPS $US $LINE")
done

MEDIAN=$(printf '%s\n' "${RESULTS[@]}" | sort -n -k1,1 | awk -v n="$RUNS" 'NR == int((n + 1) / 2)')
read -r RPS US _ <<<"$MEDIAN"
echo "median: ${MEDIAN#* * }"
awk -v us="$US" -v r="$RPS" 'BEGIN{
  printf "server CPU per request: %d us (target <= 170 us); requests/s %s (target >= 6000): %s\n",
    us, r, (r >= 6000 && us <= 170) ? "MET" : "NOT MET" }'
