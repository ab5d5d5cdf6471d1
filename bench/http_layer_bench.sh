#!/usr/bin/env bash
# The HTTP layer's figures in one interleaved run on loopback, the server(s)
# pinned to SERVER_CPUS and the load generators to LOAD_CPUS:
#   1. CPU per request of the paged customer read (100 rows x 10 columns,
#      JSON, token) at 16, 512 and 2,000 keep-alive connections (wrk), against
#      nginx serving the same bytes; the floor is the read without HTTP
#      (bench/catalogue_read_bench: SQLite's API running the exact statement
#      and writing the JSON, or the server's own read in-process, whichever is
#      lower) plus nginx's CPU for the same bytes. Targets: at most 1.1 x the
#      floor at 16 connections; at 512 and 2,000 at most 1.2 x the figure at 16.
#   2. CPU per request of the authenticated 404 (16 connections) against the
#      minimal Beast server of bench/beast_minimal_server.cpp, handler inline,
#      one I/O thread per CPU it may use (and, for scale, the same server with
#      a worker pool and the answer posted back, and with a worker that writes
#      the answer and starts the next read itself). Target: at most 1.2 x inline.
#   3. 10,000 busy keep-alive connections for 15 s on the paged read
#      (bench/keepalive_load.py): every connection answered, no 503, no
#      timeouts.
#   4. 200 slow readers of the 100,000-customer export (4 KiB receive buffer,
#      reading nothing) while a normal client reads every 250 ms
#      (bench/slow_readers.py). Target: normal p99 within 100 ms.
#   5. Resident memory: idle, after 25 exports, after the connection storm of
#      3., and a minute later. Target: within 2 x idle a minute later.
# With --old DIR an older build runs beside the current one, the two
# alternated in every round (before and after in one run).
#
#   bench/http_layer_bench.sh [--build DIR] [--old DIR] [--duration S] [--rounds N]
#                             [--server-cpus LIST] [--load-cpus LIST] [--skip-slow]
#                             [--phases LIST]
# --phases runs only the phases listed ("1,4,5"); the memory figures of 5 are
# taken during 3 (after the exports and after the storm), so 5 without 3
# reports only idle and a minute later.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build OLD= DURATION=5 ROUNDS=3 SERVER_CPUS=0-3 LOAD_CPUS=4-7 SKIP_SLOW= PHASES=1,2,3,4,5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --old) OLD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --server-cpus) SERVER_CPUS=$2; shift 2 ;;
    --load-cpus) LOAD_CPUS=$2; shift 2 ;;
    --skip-slow) SKIP_SLOW=1; shift ;;
    --phases) PHASES=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--old DIR] [--duration S] [--rounds N] [--server-cpus LIST] [--load-cpus LIST] [--skip-slow] [--phases LIST]" >&2; exit 2 ;;
  esac
done
for tool in wrk nginx curl python3 taskset; do
  command -v "$tool" >/dev/null || { echo "http_layer_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
for program in VorandLite vorand-demo vorand-config bench/beast_minimal_server bench/catalogue_read_bench; do
  [ -x "$BUILD/$program" ] || { echo "http_layer_bench: build $program in $BUILD first" >&2; exit 1; }
done
source bench/bench_lib.sh
phase() { [[ ",$PHASES," == *",$1,"* ]]; }

WORK=$(mktemp -d /tmp/vorand-http-layer-bench-XXXXXX)
chmod 755 "$WORK"  # nginx's workers (another user) read the files under it
PIDS=() NGINX_CONF=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$NGINX_CONF" ] && nginx -p "$WORK/nginx" -c "$NGINX_CONF" -s stop 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"
TICKS=$(getconf CLK_TCK)
LOAD() { taskset -c "$LOAD_CPUS" "$@"; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
echo "server CPUs $SERVER_CPUS, load CPUs $LOAD_CPUS, $ROUNDS rounds of ${DURATION}s; load average $(load_average)"

# ---- Servers --------------------------------------------------------------------
PASSWORD="bench-$RANDOM-$RANDOM"
COLS="Cust%20Sid,Sbs%20No,Cust%20Id,First%20Name,Last%20Name,EMail,Store%20No,Active,Created%20Date,Modified%20Date"
READ="/v1/rest/customer?cols=$COLS&filters=Sbs%20No,EQ,1&start=1&limit=100"
EXPORT="/v1/rest/customer?cols=$COLS"
NOTFOUND="/v1/rest/nothing"
CUSTOMERS=100000
echo "Making a demo database of $CUSTOMERS customers ..."
NEW_PORT=$(free_port)
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$PASSWORD" \
  "$BUILD/vorand-demo" --root "$WORK/new" --port "$NEW_PORT" --size "$CUSTOMERS" --iterations 1000 \
  --log-level 1 >"$WORK/demo.log" 2>&1
# Every load generator here connects from 127.0.0.1, as a load balancer in
# front would: that address is exempt from the per-address connection limit,
# or the storms would measure the limit instead of the server.
PROGRAMDATA="$WORK/new" "$BUILD/vorand-config" decipher |
  sed -E 's/<PORTS /<PORTS UnlimitedAddresses="127.0.0.1" /' >"$WORK/cfg.xml"
PROGRAMDATA="$WORK/new" "$BUILD/vorand-config" encipher "$WORK/cfg.xml" >/dev/null
rm -f "$WORK/cfg.xml"

start_server() {  # binary root port -> pid in SERVER_PID
  PROGRAMDATA="$2" VORAND_BIND_ADDRESS=127.0.0.1 taskset -c "$SERVER_CPUS" "$1" -console >/dev/null 2>"$2.err" &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  wait_port "$3" || { echo "http_layer_bench: $1 did not start:"; cat "$2.err"; exit 1; }
}
declare -A PORT PID TOKEN
SYSTEMS=(new)
start_server "$BUILD/VorandLite" "$WORK/new" "$NEW_PORT"
PORT[new]=$NEW_PORT PID[new]=$SERVER_PID
if [ -n "$OLD" ]; then
  SYSTEMS+=(old)
  PORT[old]=$(free_port)
  cp -a "$WORK/new" "$WORK/old"
  PROGRAMDATA="$WORK/old" "$BUILD/vorand-config" decipher |
    sed -E "s/RESTServerPort=\"[0-9]+\"/RESTServerPort=\"${PORT[old]}\"/" >"$WORK/cfg.xml"
  PROGRAMDATA="$WORK/old" "$BUILD/vorand-config" encipher "$WORK/cfg.xml" >/dev/null
  rm -f "$WORK/cfg.xml"
  start_server "$OLD/VorandLite" "$WORK/old" "${PORT[old]}"
  PID[old]=$SERVER_PID
fi
for s in "${SYSTEMS[@]}"; do
  TOKEN[$s]=$(login_token "${PORT[$s]}" "$PASSWORD")
  [ -n "${TOKEN[$s]}" ] || { echo "http_layer_bench: login to $s failed" >&2; exit 1; }
done
rss_mb() { awk '$1 == "VmRSS:" {printf "%.1f", $2 / 1024}' "/proc/${PID[$1]}/status"; }
threads_of() { awk '$1 == "Threads:" {print $2}' "/proc/${PID[$1]}/status"; }
declare -A IDLE EXPORTED STORMED LATER
for s in "${SYSTEMS[@]}"; do IDLE[$s]=$(rss_mb "$s"); done
BODY=$(curl -s -H "vor-auth-token: ${TOKEN[new]}" "http://127.0.0.1:$NEW_PORT$NOTFOUND")
[ "$BODY" = "Resource not found" ] || { echo "http_layer_bench: unexpected answer: $BODY" >&2; exit 1; }

NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp" "$WORK/nginx/html"
curl -s -H "vor-auth-token: ${TOKEN[new]}" -H "Accept: application/json" \
  "http://127.0.0.1:$NEW_PORT$READ" >"$WORK/nginx/html/page.json"
NGINX_CONF="$WORK/nginx/nginx.conf"
NGINX_WORKERS=$(taskset -c "$SERVER_CPUS" nproc)
cat >"$NGINX_CONF" <<CONF
worker_processes $NGINX_WORKERS;
worker_rlimit_nofile 30000;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 12000; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/tmp/body;
  proxy_temp_path $WORK/nginx/tmp/proxy;
  fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
  scgi_temp_path $WORK/nginx/tmp/scgi;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$NGINX_PORT backlog=4096; root $WORK/nginx/html; }
}
CONF
taskset -c "$SERVER_CPUS" nginx -p "$WORK/nginx" -c "$NGINX_CONF"
wait_port "$NGINX_PORT" || { echo "http_layer_bench: nginx did not start" >&2; exit 1; }
nginx_ticks() {
  local sum=0
  for pid in $(pgrep -P "$(cat "$WORK/nginx/nginx.pid")"); do sum=$((sum + $(cpu_ticks "$pid"))); done
  echo "$sum"
}
BEAST=(beast_inline beast_pool beast_worker)
for s in "${BEAST[@]}"; do
  PORT[$s]=$(free_port)
  taskset -c "$SERVER_CPUS" "$BUILD/bench/beast_minimal_server" "${PORT[$s]}" "${s#beast_}" &
  PIDS+=($!) && PID[$s]=$!
done
for s in "${BEAST[@]}"; do wait_port "${PORT[$s]}"; done

# CPU microseconds per request and requests per second of one wrk run:
#   measure TICKS-FUNCTION URL CONNECTIONS [wrk args] -> "us req/s errors"
measure() {
  local ticks=$1 url=$2 connections=$3
  shift 3
  local threads=$((connections < 4 ? 1 : 4)) c0 c1 out
  c0=$($ticks)
  out=$(LOAD wrk -t"$threads" -c"$connections" -d"${DURATION}s" --timeout 5s "$@" "$url")
  c1=$($ticks)
  awk -v a="$c0" -v b="$c1" -v t="$TICKS" '
    /requests in/ { n = $1 }
    /Requests\/sec/ { rps = $2 }
    /Socket errors/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    /Non-2xx/ { non2xx = $NF }
    END { printf "%.1f %.0f %d %d\n", (b - a) / t * 1e6 / n, rps, errors, non2xx }' <<<"$out"
}
ticks_of() { cpu_ticks "${PID[$1]}"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
range() { tr ' ' '\n' | grep -v '^$' | sort -g | awk 'NR==1{lo=$1} {hi=$1} END{printf "%s-%s", lo, hi}'; }
# Summary line of the figures collected under a key: KEY LABEL
declare -A CPU RPS ERR
summary() {
  printf '   %-34s %8s us/request [%s], %8s req/s, socket errors %s, non-2xx %s\n' "$2" \
    "$(echo "${CPU[$1]}" | median)" "$(echo "${CPU[$1]}" | range)" \
    "$(echo "${RPS[$1]}" | median)" "$(echo "${ERR[$1]% *}" | tr ' ' '+' | sed 's/+$//')" "${ERR[$1]##* }"
}
record() {  # KEY "us rps errors non2xx"
  local us rps errors non2xx
  read -r us rps errors non2xx <<<"$2"
  CPU[$1]+="$us " RPS[$1]+="$rps " ERR[$1]="$(( ${ERR[$1]%% *} + errors )) $(( ${ERR[$1]##* } + non2xx ))"
}

# ---- 0. The floor: the read without HTTP -------------------------------------------
FLOOR_OUT=$(taskset -c "$SERVER_CPUS" "$BUILD/bench/catalogue_read_bench" 20000 1 2>&1)
FLOOR_SQL=$(awk '/the floor/{for(i=1;i<=NF;i++) if($i=="CPU"){print $(i-2)}}' <<<"$FLOOR_OUT")
FLOOR_READ=$(awk '/ReadRows/{for(i=1;i<=NF;i++) if($i=="CPU"){print $(i-2)}}' <<<"$FLOOR_OUT")
echo "0. the read without HTTP: SQLite's API + JSON $FLOOR_SQL us, the server's own read in-process $FLOOR_READ us"

# ---- 1. The paged read at 16, 512 and 2,000 connections, and nginx ------------------
if phase 1; then
for key in "${!ERR[@]}"; do unset "ERR[$key]"; done
for c in 16 512 2000; do for s in "${SYSTEMS[@]}" nginx; do ERR[$s.$c]="0 0"; done; done
for round in $(seq 1 "$ROUNDS"); do
  for c in 16 512 2000; do
    for s in "${SYSTEMS[@]}"; do
      record "$s.$c" "$(measure "ticks_of $s" "http://127.0.0.1:${PORT[$s]}$READ" "$c" \
        -H "vor-auth-token: ${TOKEN[$s]}" -H "Accept: application/json")"
    done
    record "nginx.$c" "$(measure nginx_ticks "http://127.0.0.1:$NGINX_PORT/page.json" "$c")"
  done
done
echo "1. paged read, CPU per request (median [range] of $ROUNDS rounds); load average $(load_average)"
for c in 16 512 2000; do
  for s in "${SYSTEMS[@]}" nginx; do summary "$s.$c" "$s, $c connections"; done
done
NGINX16=$(echo "${CPU[nginx.16]}" | median)
FLOOR=$(awk -v a="$FLOOR_SQL" -v b="$FLOOR_READ" -v n="$NGINX16" 'BEGIN{ printf "%.1f", (a < b ? a : b) + n }')
echo "   floor: $FLOOR us (read without HTTP + nginx's CPU for the same bytes)"
for s in "${SYSTEMS[@]}"; do
  M16=$(echo "${CPU[$s.16]}" | median) M512=$(echo "${CPU[$s.512]}" | median) M2000=$(echo "${CPU[$s.2000]}" | median)
  awk -v s="$s" -v f="$FLOOR" -v a="$M16" -v b="$M512" -v c="$M2000" 'BEGIN{
    printf "   %s: 16 connections %.2f x the floor (target <= 1.1: %s); 512 %.2f x and 2,000 %.2f x its 16 (target <= 1.2: %s)\n",
      s, a / f, (a / f <= 1.1) ? "MET" : "NOT MET", b / a, c / a, (b / a <= 1.2 && c / a <= 1.2) ? "MET" : "NOT MET" }'
done
fi

# ---- 2. The authenticated 404 against the minimal Beast server -----------------------
if phase 2; then
for s in "${SYSTEMS[@]}" "${BEAST[@]}"; do ERR[$s.404]="0 0"; done
for round in $(seq 1 "$ROUNDS"); do
  for s in "${SYSTEMS[@]}"; do
    record "$s.404" "$(measure "ticks_of $s" "http://127.0.0.1:${PORT[$s]}$NOTFOUND" 16 -H "vor-auth-token: ${TOKEN[$s]}")"
  done
  for s in "${BEAST[@]}"; do
    record "$s.404" "$(measure "ticks_of $s" "http://127.0.0.1:${PORT[$s]}/nothing" 16)"
  done
done
echo "2. authenticated 404, 16 connections; load average $(load_average)"
for s in "${SYSTEMS[@]}" "${BEAST[@]}"; do summary "$s.404" "$s"; done
BI=$(echo "${CPU[beast_inline.404]}" | median)
for s in "${SYSTEMS[@]}"; do
  awk -v s="$s" -v v="$(echo "${CPU[$s.404]}" | median)" -v b="$BI" \
    'BEGIN{ printf "   %s: %.2f x the minimal server inline (target <= 1.2): %s\n", s, v / b, (v / b <= 1.2) ? "MET" : "NOT MET" }'
done
fi

# ---- 3. and 5. Memory, exports and the connection storm --------------------------------
if phase 3; then
for i in $(seq 1 25); do
  for s in "${SYSTEMS[@]}"; do
    curl -s -o "$WORK/export.json" -H "vor-auth-token: ${TOKEN[$s]}" -H "Accept: application/json" \
      "http://127.0.0.1:${PORT[$s]}$EXPORT"
  done
done
for s in "${SYSTEMS[@]}"; do EXPORTED[$s]=$(rss_mb "$s"); done
echo "3. 10,000 busy keep-alive connections, 15 s, paged read; load average $(load_average)"
for s in "${SYSTEMS[@]}"; do
  printf '   %s: ' "$s"
  LOAD python3 bench/keepalive_load.py "${PORT[$s]}" "$READ" 10000 15 \
    "vor-auth-token: ${TOKEN[$s]}" "Accept: application/json"
  STORMED[$s]=$(rss_mb "$s")
done
storm_wrk() {  # label url [header]
  local label=$1 url=$2
  shift 2
  printf '   %s, wrk on 10,000 connections for %ss: ' "$label" "$DURATION"
  LOAD wrk -t4 -c10000 -d"${DURATION}s" --timeout 5s "$@" "$url" |
    awk '/requests in/{n=$1} /Socket errors/{e=$0} /Non-2xx/{x=$NF} END{printf "%s answers, non-2xx %d, %s\n", n, x, e ? e : "no socket errors"}'
}
for s in "${SYSTEMS[@]}"; do
  storm_wrk "$s" "http://127.0.0.1:${PORT[$s]}$READ" -H "vor-auth-token: ${TOKEN[$s]}" -H "Accept: application/json"
done
storm_wrk nginx "http://127.0.0.1:$NGINX_PORT/page.json"
fi

# ---- 4. Slow export readers beside a normal client -------------------------------------
if [ -z "$SKIP_SLOW" ] && phase 4; then
  echo "4. 200 slow readers of the $CUSTOMERS-customer export and a normal read every 250 ms, 20 s; load average $(load_average)"
  for s in "${SYSTEMS[@]}"; do
    printf '   %s: ' "$s"
    LOAD python3 bench/slow_readers.py "${PORT[$s]}" "$EXPORT" "$READ" 200 20 \
      "vor-auth-token: ${TOKEN[$s]}" "Accept: application/json"
    echo "      threads $(threads_of "$s"), resident $(rss_mb "$s") MB at the end"
  done
fi

if phase 5; then
sleep 60
for s in "${SYSTEMS[@]}"; do LATER[$s]=$(rss_mb "$s"); done
echo "5. resident MB: idle / after 25 exports / after the storm / a minute after the load"
for s in "${SYSTEMS[@]}"; do
  awk -v s="$s" -v i="${IDLE[$s]}" -v e="${EXPORTED[$s]}" -v t="${STORMED[$s]}" -v l="${LATER[$s]}" -v n="$(threads_of "$s")" \
    'BEGIN{ printf "   %s: %s / %s / %s / %s (%s threads); a minute later %.1f x idle (target <= 2): %s\n",
      s, i, e, t, l, n, l / i, (l / i <= 2) ? "MET" : "NOT MET" }'
done
fi
if phase 3; then
  ROWS=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$WORK/export.json")
  echo "   (an export: $ROWS rows, $(stat -c %s "$WORK/export.json") bytes)"
fi
