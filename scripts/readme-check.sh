#!/usr/bin/env bash
# Runs the README's short path as a newcomer would paste it: the fenced sh
# blocks of "Quick start" (which start the demo server in the foreground)
# and then those of "First requests", against that server. Fails when a
# command fails or the customer read answers no rows. The server is stopped
# (its process group) however the check ends; the demo directory it made
# (./demo) stays, as the README's own run leaves it.
#   scripts/readme-check.sh [README]
set -euo pipefail
cd "$(dirname "$0")/.."
README=${1:-README.md}
PORT=8080   # the README's port
work=$(mktemp -d)
server_pid=""

say() { echo "readme-check: $*"; }
fail() {
  say "FAILED: $*" >&2
  [ -s "$work/quick.out" ] && { echo "--- Quick start output (last lines):" >&2; tail -n 30 "$work/quick.out" >&2; }
  exit 1
}
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM -- "-$server_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
trap 'stop_server; rm -rf "$work"' EXIT

# The fenced ```sh blocks of one "## " section, in order.
blocks() {
  awk -v section="$1" '
    /^## / { inside = (substr($0, 4) == section); next }
    inside && /^```sh[[:space:]]*$/ { fenced = 1; next }
    inside && fenced && /^```[[:space:]]*$/ { fenced = 0; next }
    inside && fenced { print }
  ' "$README"
}

blocks "Quick start" >"$work/quick.sh"
blocks "First requests" >"$work/first.sh"
[ -s "$work/quick.sh" ] || fail "no sh block in the section \"Quick start\" of $README"
[ -s "$work/first.sh" ] || fail "no sh block in the section \"First requests\" of $README"
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  fail "something listens on port $PORT already; stop it first"
fi

# Quick start in a process group of its own, from a clean environment but the
# path and the secrets' absence (the demo directory carries its own).
say "Quick start: $(grep -v '^[[:space:]]*#' "$work/quick.sh" | grep -c .) command line(s)"
setsid env -u VORAND_CONFIG_KEY -u VORAND_TOKEN_KEY -u VORAND_PASSWORD_KEY -u VORAND_CRYPT_IV \
  -u VORAND_SECRETS_FILE -u VORAND_DEMO_USER -u VORAND_DEMO_PASSWORD \
  bash -euo pipefail "$work/quick.sh" </dev/null >"$work/quick.out" 2>&1 &
server_pid=$!
# Set-up and build may take long on a fresh machine; the wait ends when the
# server listens or the Quick start ends.
for _ in $(seq 1 3600); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
  kill -0 "$server_pid" 2>/dev/null || fail "Quick start ended before the server listened on port $PORT"
  sleep 0.5
done
(exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null || fail "the server does not listen on port $PORT"
say "the demo server listens on port $PORT"

say "First requests: $(grep -v '^[[:space:]]*#' "$work/first.sh" | grep -c .) command line(s)"
if ! env -u VORAND_DEMO_USER -u VORAND_DEMO_PASSWORD bash -euo pipefail "$work/first.sh" \
    >"$work/first.out" 2>&1; then
  cat "$work/first.out" >&2
  fail "a command of \"First requests\" failed"
fi
cat "$work/first.out"
grep -q '"Cust Sid":"' "$work/first.out" || fail "the customer read answered no rows"
stop_server
say "OK: the README's Quick start and First requests work as written"
