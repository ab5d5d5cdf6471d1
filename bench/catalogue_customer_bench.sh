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
#                                     [--log-level N] [--oci-double [--blocks N]] [--metrics]
#                                     [--server-cpus LIST] [--load-cpus LIST]
#
# --server-cpus / --load-cpus pin the server and wrk to those CPUs (taskset
# lists, e.g. 2 and 3), so that the two do not share a CPU.
#
# The server logs at level 1, the production level, unless --log-level says
# otherwise (the demo directory's own level is 5: ten log lines per request).
#
# --oci-double: the same read also through the Oracle backend, with the OCI
# client-library double (built with the tests) as the client library over
# the same demo file, each path on its own server; prints both paths, the
# ratio of their server CPU per request (target <= 1.5) and the double's
# round trips per request. The paths alternate in --blocks blocks (default
# 3): embedded, double, embedded, double, ..., each block on a fresh server;
# the ratio is that of the medians of the block medians. These figures are the backend's own overhead plus
# the double's, not Oracle's speed.
#
# --metrics: instead, the same read with the admin port off and on (an ADMIN
# section: request counting, the counting database driver), in alternating
# blocks off, on, off, on, each on a fresh server; prints each block's
# median and the ratio of the medians of server CPU per request, on / off.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build DURATION=10 CONNECTIONS=16 THREADS=1 SIZE=20000 LOGLEVEL=1 RUNS=3 OCI=0 METRICS=0
BLOCKS=3 SERVER_CPUS="" LOAD_CPUS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    --threads) THREADS=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --log-level) LOGLEVEL=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --oci-double) OCI=1; shift ;;
    --metrics) METRICS=1; shift ;;
    --blocks) BLOCKS=$2; shift 2 ;;
    --server-cpus) SERVER_CPUS=$2; shift 2 ;;
    --load-cpus) LOAD_CPUS=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--duration S] [--runs N] [--connections N] [--threads N] [--size N] [--log-level N] [--oci-double [--blocks N]] [--metrics] [--server-cpus LIST] [--load-cpus LIST]" >&2; exit 2 ;;
  esac
done

for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "catalogue_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/VorandLite" ] && [ -x "$BUILD/vorand-demo" ] && [ -x "$BUILD/vorand-config" ] || {
  echo "catalogue_bench: build $BUILD/VorandLite, $BUILD/vorand-demo and $BUILD/vorand-config first" >&2; exit 1; }
OCI_LIBRARY="$BUILD/tests/ocidouble/libvorand_ocidouble.so"
if [ "$OCI" = 1 ] && [ ! -f "$OCI_LIBRARY" ]; then
  echo "catalogue_bench: build the OCI double first (target vorand_ocidouble): $OCI_LIBRARY" >&2; exit 1
fi

source bench/bench_lib.sh  # the working folder is the repository root

SERVER_PIN=() LOAD_PIN=()
[ -z "$SERVER_CPUS" ] || SERVER_PIN=(taskset -c "$SERVER_CPUS")
[ -z "$LOAD_CPUS" ] || LOAD_PIN=(taskset -c "$LOAD_CPUS")

WORK=$(mktemp -d /tmp/vorand-catalogue-bench-XXXXXX)
SERVER_PID=""
trap stop_server_and_remove_work EXIT

PORT=$(free_port)
DEMO_PASSWORD="bench-$RANDOM-$RANDOM"
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$DEMO_PASSWORD" \
  "$BUILD/vorand-demo" --root "$WORK/root" --port "$PORT" --size "$SIZE" --iterations 1000 \
  --log-level "$LOGLEVEL" >"$WORK/demo.log" 2>&1
DATADIR=$(demo_data_dir "$WORK/root")
TICKS=$(getconf CLK_TCK)
COLS="Cust%20Sid,Sbs%20No,Cust%20Id,First%20Name,Last%20Name,EMail,Store%20No,Active,Created%20Date,Modified%20Date"
URL="http://127.0.0.1:$PORT/v1/rest/customer?cols=$COLS&filters=Sbs%20No,EQ,1&start=1&limit=100"

# Names the Service of the demo configuration (the secrets come from the
# demo directory, as for the server).
set_service() {
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" decipher >"$WORK/config.xml"
  sed -i "s/Service=\"[^\"]*\"/Service=\"$1\"/" "$WORK/config.xml"
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" encipher "$WORK/config.xml" >/dev/null
  rm -f "$WORK/config.xml"
}

# Starts the server (extra environment in the arguments), logs in, checks
# the answer's shape.
start_server() {
  env PROGRAMDATA="$WORK/root" VORAND_BIND_ADDRESS=127.0.0.1 "$@" ${SERVER_PIN[@]+"${SERVER_PIN[@]}"} "$BUILD/VorandLite" -console \
    >/dev/null 2>"$WORK/server.err" &
  SERVER_PID=$!
  wait_port "$PORT" || { echo "catalogue_bench: the server did not start:"; cat "$WORK/server.err"; exit 1; }
  TOKEN=$(login_token "$PORT" "$DEMO_PASSWORD")
  [ -n "$TOKEN" ] || { echo "catalogue_bench: login failed" >&2; exit 1; }
  BODY=$(curl -s -H "vor-auth-token: $TOKEN" -H "Accept: application/json" "$URL")
  ROWS=$(python3 -c 'import json,sys; d=json.load(sys.stdin); print(len(d), len(d[0]) if d else 0)' <<<"$BODY")
  read -r NROWS NCOLS <<<"$ROWS"
  [ "$NROWS" = "100" ] && [ "$NCOLS" = "10" ] || {
    echo "catalogue_bench: expected 100 rows x 10 columns, got $NROWS x $NCOLS" >&2; exit 1; }
}

stop_server() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

# Warm-up (prepared statements, page cache, pooled sessions), then the
# measured runs. A shared machine's figures vary from run to run: the
# verdict goes by the median run (by requests/s). Sets MEDIAN_RPS, MEDIAN_US
# and REQUESTS_DONE (every request the server answered, the warm-up's too).
measure() {
  local label=$1 out
  out=$(${LOAD_PIN[@]+"${LOAD_PIN[@]}"} wrk -t"$THREADS" -c"$CONNECTIONS" -d2s -H "vor-auth-token: $TOKEN" -H "Accept: application/json" "$URL")
  REQUESTS_DONE=$(( $(awk '/requests in/{print $1}' <<<"$out") + 2 ))
  local results=()
  for run in $(seq 1 "$RUNS"); do
    local cpu0 cpu1 requests rps p50 p90 p99 non2xx us line
    cpu0=$(cpu_ticks "$SERVER_PID")
    out=$(${LOAD_PIN[@]+"${LOAD_PIN[@]}"} wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -H "vor-auth-token: $TOKEN" \
      -H "Accept: application/json" "$URL")
    cpu1=$(cpu_ticks "$SERVER_PID")
    requests=$(awk '/requests in/{print $1}' <<<"$out")
    REQUESTS_DONE=$((REQUESTS_DONE + requests))
    rps=$(awk '/^Requests\/sec/{print $2}' <<<"$out")
    p50=$(awk '$1=="50%"{print $2}' <<<"$out")
    p90=$(awk '$1=="90%"{print $2}' <<<"$out")
    p99=$(awk '$1=="99%"{print $2}' <<<"$out")
    non2xx=$(awk '/Non-2xx/{print $5}' <<<"$out")
    us=$(awk -v c0="$cpu0" -v c1="$cpu1" -v t="$TICKS" -v n="$requests" 'BEGIN{ printf "%.0f", (c1 - c0) / t * 1e6 / n }')
    line=$(printf 'requests/s %s   p50 %s   p90 %s   p99 %s   requests %s   non-2xx %s   server CPU/request %s us' \
      "$rps" "$p50" "$p90" "$p99" "$requests" "${non2xx:-0}" "$us")
    echo "$label run $run: $line"
    results+=("$rps $us $line")
  done
  local median
  median=$(printf '%s\n' "${results[@]}" | sort -n -k1,1 | awk -v n="$RUNS" 'NR == int((n + 1) / 2)')
  read -r MEDIAN_RPS MEDIAN_US _ <<<"$median"
  echo "$label median: ${median#* * }"
}

echo "Customer read: $SIZE customers, 100 rows x 10 columns, JSON, token on, filter Sbs No EQ 1"
echo "wrk: $CONNECTIONS keep-alive connections, $THREADS thread(s), ${DURATION}s x $RUNS runs; $(nproc) CPUs; server log level $LOGLEVEL; server CPUs ${SERVER_CPUS:-any}, wrk CPUs ${LOAD_CPUS:-any}"

# With or without the ADMIN section (on a free loopback port).
set_admin() {
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" decipher >"$WORK/config.xml"
  sed -i '/<ADMIN /d' "$WORK/config.xml"
  if [ "$1" = on ]; then
    sed -i "s|</CONFIG>|  <ADMIN Port=\"$(free_port)\" Address=\"127.0.0.1\"/>\n</CONFIG>|" "$WORK/config.xml"
  fi
  PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" encipher "$WORK/config.xml" >/dev/null
  rm -f "$WORK/config.xml"
}

if [ "$METRICS" = 1 ]; then
  OFF=() ON=()
  for block in 1 2; do
    for mode in off on; do
      set_admin "$mode"
      start_server
      measure "metrics $mode, block $block"
      stop_server
      if [ "$mode" = on ]; then ON+=("$MEDIAN_US"); else OFF+=("$MEDIAN_US"); fi
    done
  done
  awk -v off="${OFF[*]}" -v on="${ON[*]}" 'BEGIN{
    n = split(off, a, " "); split(on, b, " ")
    for (i = 1; i <= n; i++) { so += a[i]; sn += b[i] }
    printf "server CPU per request: metrics off %s us, on %s us (block medians); mean off %.0f us, on %.0f us, on/off %.2f\n",
      off, on, so / n, sn / n, sn / so }'
  exit 0
fi

if [ "$OCI" = 1 ]; then
  # The demo file behind the double under an Oracle connect identifier,
  # alternating with the embedded path.
  EMBEDDED_SERVICE=$(PROGRAMDATA="$WORK/root" "$BUILD/vorand-config" decipher |
    sed -n 's/.*Service="\([^"]*\)".*/\1/p' | head -1)
  EMB=() DBL=()
  for block in $(seq 1 "$BLOCKS"); do
    set_service "$EMBEDDED_SERVICE"
    start_server
    measure "embedded, block $block"
    stop_server
    EMB+=("$MEDIAN_US")
    set_service BENCH_OCI
    rm -f "$WORK/trips.txt"
    start_server VORAND_OCI_LIBRARY="$OCI_LIBRARY" \
      VORAND_OCI_DOUBLE_SERVICES="BENCH_OCI=$DATADIR/VorandDemo.db" \
      VORAND_OCI_DOUBLE_COUNTERS="$WORK/trips.txt"
    measure "OCI double, block $block"
    stop_server
    DBL+=("$MEDIAN_US")
  done
  awk -v e="${EMB[*]}" -v o="${DBL[*]}" '
    function median(list, n,   a, i, j, t) {
      for (i = 1; i <= n; i++) a[i] = list[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    BEGIN {
      n = split(e, E, " "); split(o, O, " ")
      lo = 1e9; hi = 0
      for (i = 1; i <= n; i++) { r = O[i] / E[i]; if (r < lo) lo = r; if (r > hi) hi = r }
      me = median(E, n); mo = median(O, n)
      printf "server CPU per request by block: embedded %s us; OCI double %s us\n", e, o
      printf "medians: embedded %.0f us, OCI double %.0f us; CPU ratio %.2f (blocks %.2f to %.2f; target <= 1.5): %s\n",
        me, mo, mo / me, lo, hi, (mo / me <= 1.5) ? "MET" : "NOT MET" }'
  if [ -s "$WORK/trips.txt" ]; then
    # Per request of the last double server's life (login and warm-up included).
    awk -v n="$REQUESTS_DONE" 'NR <= 8 { printf "%s%s %.3f", (NR > 1 ? ", " : "round trips per request through the double: "), $1, $2 / n }
      END { printf "\n" }' "$WORK/trips.txt"
  else
    echo "round trips per request: the double wrote no counters (see bench/db_bench for them)"
  fi
  exit 0
fi

start_server
measure "embedded"
stop_server
EMBEDDED_RPS=$MEDIAN_RPS EMBEDDED_US=$MEDIAN_US
awk -v us="$EMBEDDED_US" -v r="$EMBEDDED_RPS" 'BEGIN{
  printf "server CPU per request: %d us (target <= 170 us); requests/s %s (target >= 6000): %s\n",
    us, r, (r >= 6000 && us <= 170) ? "MET" : "NOT MET" }'
