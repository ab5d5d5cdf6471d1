#!/usr/bin/env bash
# Hostile clients against the server of this build and, with --old DIR, of
# another build, alternating (old, new) per round: a fresh server over a
# small demo data directory for each run, pinned to CPUs 0-6, the clients to
# CPU 8 and up.
#
#   slow bodies: four slow bodies (two chunked, two announcing 16 MiB) kept
#   open for SECONDS while a client creates a customer every second, without
#   a token and with one (bench/hostile_clients.py slow-bodies);
#   one address: 10,000 keep-alive connections from 127.0.0.2, each polling
#   every 4 s, while a client on 127.0.0.1 asks every 0.5 s for SECONDS
#   (bench/hostile_clients.py one-address);
#   stalled TLS handshakes: 2,000 and 9,000 ClientHellos then nothing, from
#   one address and spread over nine; the server's resident memory before,
#   at its peak and after they closed (bench/hostile_clients.py tls-stall).
#
#   bench/hostile_clients_bench.sh [--build DIR] [--old DIR] [--seconds N] [--rounds N]
#                                  [--only slow|address|tls]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build OLD= SECONDS_RUN=40 ROUNDS=1 ONLY=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --old) OLD=$2; shift 2 ;;
    --seconds) SECONDS_RUN=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--old DIR] [--seconds N] [--rounds N] [--only slow|address|tls]" >&2; exit 2 ;;
  esac
done

source bench/bench_lib.sh  # the working folder is the repository root

WORK=$(mktemp -d /tmp/vorand-hostile-XXXXXX)
SERVER_PID=""
trap stop_server_and_remove_work EXIT
PASSWORD="hostile-bench-$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1
ulimit -n "$(ulimit -Hn)"

# start_server LABEL BUILD_DIR TLS(0|1): sets SERVER_PID and PORT.
start_server() {
  local label=$1 dir=$2 tls=$3 root="$WORK/$1-$RANDOM"
  PORT=$(free_port)
  VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="$PASSWORD" \
    "$dir/vorand-demo" --root "$root" --port "$PORT" --size 200 --iterations 1000 \
    >"$WORK/$label-demo.log" 2>&1
  local data
  data=$(demo_data_dir "$root")
  install -m 600 "$WORK/key.pem" "$data/vorandkey.pem"
  install -m 644 "$WORK/cert.pem" "$data/vorandcert.pem"
  PROGRAMDATA="$root" VORAND_BIND_ADDRESS=127.0.0.1 VORAND_FORCE_TLS=$tls \
    taskset -c 0-6 "$dir/VorandLite" -console >/dev/null 2>"$WORK/$label-server.err" &
  SERVER_PID=$!
  wait_port "$PORT" || { echo "hostile_clients_bench: the server did not start:"; cat "$WORK/$label-server.err"; exit 1; }
}

stop_server() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

systems=()
[ -n "$OLD" ] && systems+=("old:$OLD")
systems+=("new:$BUILD")

for round in $(seq 1 "$ROUNDS"); do
  for entry in "${systems[@]}"; do
    label=${entry%%:*} dir=${entry#*:}
    [ -n "$ONLY" ] && [ "$ONLY" != slow ] || for token in without with; do
      start_server "$label" "$dir" 0
      tok=$(login_token "$PORT" "$PASSWORD")
      flag=""
      [ "$token" = with ] && flag=--with-token
      echo "round $round $label slow bodies $token token, ${SECONDS_RUN} s: $(taskset -c 8-14 python3 bench/hostile_clients.py slow-bodies "$PORT" "$tok" "$SECONDS_RUN" $flag)"
      stop_server
    done
    if [ -z "$ONLY" ] || [ "$ONLY" = address ]; then
      start_server "$label" "$dir" 0
      echo "round $round $label one address, ${SECONDS_RUN} s: $(taskset -c 8-14 python3 bench/hostile_clients.py one-address "$PORT" 10000 "$SECONDS_RUN")"
      stop_server
    fi
    [ -n "$ONLY" ] && [ "$ONLY" != tls ] || for count in 2000 9000; do
      for addresses in 1 9; do
        start_server "$label" "$dir" 1
        echo "round $round $label stalled TLS handshakes: $(taskset -c 8-14 python3 bench/hostile_clients.py tls-stall "$PORT" "$SERVER_PID" "$count" "$addresses")"
        stop_server
      done
    done
  done
done
