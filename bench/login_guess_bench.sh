#!/usr/bin/env bash
# Password guessing against the login: 16 clients send 128 wrong passwords
# for the demo user at once (8 each), as fast as they are answered, against
# a server over a fresh demo data directory whose accounts use the real hash
# cost (600,000 rounds).
#
# Prints the answers by status, the wall time, and the server's CPU time per
# attempt. With --old DIR the same run is made first against the server of
# another build (say, one without the login throttle), for comparison.
#
#   bench/login_guess_bench.sh [--build DIR] [--old DIR] [--clients N] [--attempts N]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build OLD= CLIENTS=16 ATTEMPTS=8
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --old) OLD=$2; shift 2 ;;
    --clients) CLIENTS=$2; shift 2 ;;
    --attempts) ATTEMPTS=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--old DIR] [--clients N] [--attempts N]" >&2; exit 2 ;;
  esac
done

for tool in curl python3; do
  command -v "$tool" >/dev/null || { echo "login_guess_bench: $tool is missing" >&2; exit 1; }
done

source bench/bench_lib.sh  # the working folder is the repository root

WORK=$(mktemp -d /tmp/vorand-guess-XXXXXX)
SERVER_PID=""
trap stop_server_and_remove_work EXIT

# run_guesses LABEL BUILD_DIR
run_guesses() {
  local label=$1 dir=$2
  [ -x "$dir/VorandLite" ] && [ -x "$dir/vorand-demo" ] || {
    echo "login_guess_bench: build $dir/VorandLite and $dir/vorand-demo first" >&2; exit 1; }
  local root="$WORK/$label" port
  port=$(free_port)
  VORAND_DEMO_USER=demo VORAND_DEMO_PASSWORD="guess-bench-$RANDOM" \
    "$dir/vorand-demo" --root "$root" --port "$port" --size 200 --iterations 600000 \
    >"$WORK/$label-demo.log" 2>&1
  PROGRAMDATA="$root" VORAND_BIND_ADDRESS=127.0.0.1 "$dir/VorandLite" -console \
    >/dev/null 2>"$WORK/$label-server.err" &
  SERVER_PID=$!
  wait_port "$port" || { echo "login_guess_bench: the server did not start:"; cat "$WORK/$label-server.err"; exit 1; }

  local before after start end
  before=$(cpu_ticks "$SERVER_PID")
  start=$(date +%s.%N)
  for c in $(seq 1 "$CLIENTS"); do
    (
      for i in $(seq 1 "$ATTEMPTS"); do
        curl -s -o /dev/null -w '%{http_code}\n' -X POST -H "vor-auth-username: demo" \
          -H "vor-auth-password: wrong-$c-$i" "http://127.0.0.1:$port/v1/rest/auth" || echo failed
      done
    ) >"$WORK/$label-client-$c" &
  done
  wait $(jobs -p | grep -v "^$SERVER_PID\$") 2>/dev/null || true
  end=$(date +%s.%N)
  after=$(cpu_ticks "$SERVER_PID")
  kill "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""

  local total answers
  total=$((CLIENTS * ATTEMPTS))
  answers=$(cat "$WORK/$label"-client-* | sort | uniq -c | awk '{printf "%s x %s, ", $1, $2}')
  python3 - "$label" "$total" "$before" "$after" "$start" "$end" "$(getconf CLK_TCK)" "${answers%, }" <<'PY'
import sys
label, total, before, after, start, end, tck, answers = sys.argv[1:]
total = int(total)
cpu = (int(after) - int(before)) / int(tck)
wall = float(end) - float(start)
print(f"{label:4} {total} attempts in {wall:6.2f} s ({total / wall:6.1f}/s); answers: {answers}")
print(f"{'':4} server CPU {cpu:6.2f} s, {cpu / total:.4f} s per attempt")
PY
}

echo "$CLIENTS clients x $ATTEMPTS wrong passwords for one user, 600,000 hash rounds, $(nproc) CPUs"
[ -n "$OLD" ] && run_guesses old "$OLD"
run_guesses new "$BUILD"
