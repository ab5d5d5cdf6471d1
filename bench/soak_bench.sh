#!/usr/bin/env bash
# Soak figure: reads and customer creates together on keep-alive connections.
#
# Starts VorandLite over a fresh demo data directory (--size customers) on a
# free loopback port, logs in, and keeps --connections keep-alive
# connections busy for --duration seconds (bench/soak_load.py): each request
# is a customer create with an address (POST, JSON) with probability
# --write-share, else a customer read (100 rows x 10 columns, JSON). Then it
# stops the server and looks up every acknowledged create (201) in the
# database file: the customer must be there with the address sent.
#
# Prints failed requests (answers other than 200/201, and broken
# connections), read and write latency p50/p99/max, answers per second, the
# server's resident memory before and after the load, and its CPU time
# (user + system) per answer. Target on this machine: 0 failed writes and a
# write p99 under 250 ms.
#
#   bench/soak_bench.sh [--build DIR] [--duration SECONDS] [--connections N]
#                       [--size CUSTOMERS] [--write-share FRACTION]
#                       [--processes N] [--log-level N] [--label TEXT] [--cpus LIST]
#
# --cpus pins the server to those CPUs (taskset list, e.g. 0,1), to see the
# server as it runs on a small machine.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build DURATION=60 CONNECTIONS=64 SIZE=20000 SHARE=0.1 PROCESSES=4 LOGLEVEL=1 LABEL="" CPUS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --write-share) SHARE=$2; shift 2 ;;
    --processes) PROCESSES=$2; shift 2 ;;
    --log-level) LOGLEVEL=$2; shift 2 ;;
    --label) LABEL=$2; shift 2 ;;
    --cpus) CPUS=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--duration S] [--connections N] [--size N] [--write-share F] [--processes N] [--log-level N] [--label TEXT] [--cpus LIST]" >&2; exit 2 ;;
  esac
done

for tool in curl python3; do
  command -v "$tool" >/dev/null || { echo "soak_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/VorandLite" ] && [ -x "$BUILD/vorand-demo" ] || {
  echo "soak_bench: build $BUILD/VorandLite and $BUILD/vorand-demo first" >&2; exit 1; }

source bench/bench_lib.sh  # the working folder is the repository root

WORK=$(mktemp -d /tmp/vorand-soak-bench-XXXXXX)
SERVER_PID=""
trap stop_server_and_remove_work EXIT

rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }

PORT=$(free_port)
DEMO_PASSWORD="soak-$RANDOM-$RANDOM"
VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$DEMO_PASSWORD" \
  "$BUILD/vorand-demo" --root "$WORK/root" --port "$PORT" --size "$SIZE" --iterations 1000 \
  --log-level "$LOGLEVEL" >"$WORK/demo.log" 2>&1
DATADIR=$(demo_data_dir "$WORK/root")
DATABASE="$DATADIR/VorandDemo.db"
TICKS=$(getconf CLK_TCK)
COLS="Cust%20Sid,Sbs%20No,Cust%20Id,First%20Name,Last%20Name,EMail,Store%20No,Active,Created%20Date,Modified%20Date"
READ_PATH="/v1/rest/customer?cols=$COLS&filters=Sbs%20No,EQ,1&start=1&limit=100"

PIN=()
[ -z "$CPUS" ] || PIN=(taskset -c "$CPUS")
env PROGRAMDATA="$WORK/root" VORAND_BIND_ADDRESS=127.0.0.1 "${PIN[@]}" "$BUILD/VorandLite" -console \
  >/dev/null 2>"$WORK/server.err" &
SERVER_PID=$!
wait_port "$PORT" || { echo "soak_bench: the server did not start:"; cat "$WORK/server.err"; exit 1; }
TOKEN=$(login_token "$PORT" "$DEMO_PASSWORD")
[ -n "$TOKEN" ] || { echo "soak_bench: login failed" >&2; exit 1; }
ROWS=$(curl -s -H "vor-auth-token: $TOKEN" -H "Accept: application/json" "http://127.0.0.1:$PORT$READ_PATH" |
  python3 -c 'import json,sys; d=json.load(sys.stdin); print(len(d))')
[ "$ROWS" = "100" ] || { echo "soak_bench: the read answered $ROWS rows, not 100" >&2; exit 1; }
CUSTOMERS_BEFORE=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from customer").fetchone()[0])' "$DATABASE")

RSS_BEFORE=$(rss_kib "$SERVER_PID")
CPU_BEFORE=$(cpu_ticks "$SERVER_PID")
START_NS=$(date +%s%N)
python3 bench/soak_load.py "$PORT" "$TOKEN" "$READ_PATH" "$CONNECTIONS" "$DURATION" "$SHARE" \
  "$PROCESSES" "$WORK/load.json"
END_NS=$(date +%s%N)
CPU_AFTER=$(cpu_ticks "$SERVER_PID")
RSS_AFTER=$(rss_kib "$SERVER_PID")
WAL_KIB=$(( $(stat -c %s "$DATABASE-wal" 2>/dev/null || echo 0) / 1024 ))
LOCKED_LINES=$( (grep -ric "locked" "$DATADIR/Logs" "$WORK/server.err" 2>/dev/null || true) |
  awk -F: '{n += $NF} END {print n + 0}')
kill "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""

echo "Soak${LABEL:+ ($LABEL)}: $SIZE customers, $CONNECTIONS keep-alive connections, ${DURATION}s, $(awk -v s="$SHARE" 'BEGIN{printf "%.0f", s * 100}')% creates with an address; ${CPUS:+server on CPUs $CPUS of }$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$WORK/load.json" "$DATABASE" "$CUSTOMERS_BEFORE" "$RSS_BEFORE" "$RSS_AFTER" \
  "$CPU_BEFORE" "$CPU_AFTER" "$TICKS" "$START_NS" "$END_NS" "$LOCKED_LINES" "$WAL_KIB" <<'EOF'
import json, sqlite3, sys
load = json.load(open(sys.argv[1]))
db = sys.argv[2]
before, rss0, rss1, cpu0, cpu1, ticks, t0, t1, locked, wal = (int(v) for v in sys.argv[3:13])
statuses, errors = load["statuses"], load["errors"]
answers = load["read"]["answers"] + load["write"]["answers"]
failed = {k: v for k, v in statuses.items() if not k.endswith((" 200", " 201"))}
failed.update(errors)
failed_writes = sum(v for k, v in failed.items() if k.startswith("write"))
print("answers: " + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())))
print(f"failed requests: {sum(failed.values())} (writes {failed_writes})" +
      ("  " + ", ".join(f"{k}: {v}" for k, v in sorted(failed.items())) if failed else ""))
for line in load["failures"]:
    print("  e.g. " + line)
for kind in ("read", "write"):
    k = load[kind]
    print(f"{kind}s: {k['answers']}, p50 {k['p50']:.1f} ms, p99 {k['p99']:.1f} ms, max {k['max']:.1f} ms")
seconds = (t1 - t0) / 1e9
print(f"answers/s: {answers / seconds:.0f}")
print(f"server RSS: {rss0 / 1024:.1f} MiB before, {rss1 / 1024:.1f} MiB after; write-ahead log {wal / 1024:.1f} MiB")
print(f"server CPU per answer: {(cpu1 - cpu0) / ticks * 1e6 / max(answers, 1):.0f} us")
print(f"log lines naming a locked database: {locked}")
# Every acknowledged create, with the address sent, in the file.
con = sqlite3.connect(db)
con.execute("create temp table acked (sid integer primary key, address text)")
con.executemany("insert into acked values (?, ?)", load["created"])
missing = con.execute(
    "select count(*) from acked k where not exists (select 1 from customer c join cust_address a "
    "on a.cust_sid = c.cust_sid where c.cust_sid = k.sid and a.address1 = k.address)").fetchone()[0]
total = con.execute("select count(*) from customer").fetchone()[0]
print(f"acknowledged creates: {len(load['created'])}, missing or without their address: {missing}; "
      f"customers {before} -> {total}")
ok = failed_writes == 0 and missing == 0 and load["write"]["p99"] < 250
print(f"target (0 failed writes, every create present, write p99 < 250 ms): {'MET' if ok else 'NOT MET'}")
EOF
