#!/usr/bin/env bash
# Set-up, build, demo data directory, and the server in the console.
#   scripts/demo.sh [--root DIR] [--port N] [--size N] [--seed N] [--force] [--no-start]
#
# DIR (default ./demo) becomes the server's PROGRAMDATA; the data directory is
# DIR/QuorvelSoftware/Vorand. A second run reuses an existing demo directory
# (its database, secrets and configuration, so also its port and passwords);
# --force recreates the database and the configuration (the secrets are kept).
# The demo account is VORAND_DEMO_USER (default "demo") with the password
# VORAND_DEMO_PASSWORD; without it a password is generated. A new demo
# directory gets DIR/demo-login (mode 0600), which sets both variables for a
# shell: ". demo/demo-login" (the README's first requests read it).
# --no-start prepares everything and starts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--root DIR] [--port N] [--size N] [--seed N] [--force] [--no-start]" >&2
  exit 2
}

ROOT=./demo PORT=8080 SIZE="" SEED="" FORCE=0 START=1
while [ $# -gt 0 ]; do
  case "$1" in
    --root) [ $# -ge 2 ] || usage; ROOT=$2; shift 2 ;;
    --port) [ $# -ge 2 ] || usage; PORT=$2; shift 2 ;;
    --size) [ $# -ge 2 ] || usage; SIZE=$2; shift 2 ;;
    --seed) [ $# -ge 2 ] || usage; SEED=$2; shift 2 ;;
    --force) FORCE=1; shift ;;
    --no-start) START=0; shift ;;
    *) usage ;;
  esac
done

bash scripts/setup.sh
bash scripts/build.sh
ROOT=$(realpath -m "$ROOT")
DATA_DIR="$ROOT/QuorvelSoftware/Vorand"

if [ ! -x build/vorand-demo ]; then
  echo "demo: build/vorand-demo was not built" >&2
  exit 1
fi
args=(--root "$ROOT" --port "$PORT")
[ -n "$SIZE" ] && args+=(--size "$SIZE")
[ -n "$SEED" ] && args+=(--seed "$SEED")
[ "$FORCE" = "1" ] && args+=(--force)
export VORAND_DEMO_USER="${VORAND_DEMO_USER:-demo}"
if [ -z "${VORAND_DEMO_PASSWORD:-}" ]; then
  VORAND_DEMO_PASSWORD=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
fi
export VORAND_DEMO_PASSWORD
# vorand-demo exits with 3 when the demo directory exists: reuse it.
status=0
build/vorand-demo "${args[@]}" || status=$?
case "$status" in
  0)
    # The demo's throwaway login, for the shell of the first requests.
    ( umask 077
      printf 'VORAND_DEMO_USER=%q\nVORAND_DEMO_PASSWORD=%q\n' \
        "$VORAND_DEMO_USER" "$VORAND_DEMO_PASSWORD" >"$ROOT/demo-login" )
    echo "demo: the demo login is in $ROOT/demo-login (. $ROOT/demo-login sets it in a shell)"
    ;;
  3) echo "demo: reusing the demo directory $DATA_DIR (--force recreates it)" ;;
  *) exit "$status" ;;
esac

if [ "$START" != "1" ]; then
  echo "demo: prepared; start the server with: PROGRAMDATA=$ROOT build/VorandLite -console"
  exit 0
fi
if [ ! -x build/VorandLite ]; then
  echo "demo: build/VorandLite was not built" >&2
  exit 1
fi
# The demo directory carries its own secrets file; secrets in the
# environment would take precedence over it and fail to read its files.
unset VORAND_CONFIG_KEY VORAND_TOKEN_KEY VORAND_PASSWORD_KEY VORAND_CRYPT_IV VORAND_SECRETS_FILE
export PROGRAMDATA="$ROOT"
exec build/VorandLite -console
