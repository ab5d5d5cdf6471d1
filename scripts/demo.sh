#!/usr/bin/env bash
# Set-up, build, demo data directory, and the server in the console.
#   scripts/demo.sh [--root DIR] [--port N] [--size N] [--no-start]
set -euo pipefail
cd "$(dirname "$0")/.."

ROOT=./demo PORT=8080 SIZE="" START=1
while [ $# -gt 0 ]; do
  case "$1" in
    --root) ROOT=$2; shift 2 ;;
    --port) PORT=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --no-start) START=0; shift ;;
    *) echo "usage: $0 [--root DIR] [--port N] [--size N] [--no-start]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
bash scripts/build.sh
ROOT=$(realpath -m "$ROOT")

if [ -x build/vorand-demo ]; then
  args=(--root "$ROOT" --port "$PORT")
  [ -n "$SIZE" ] && args+=(--size "$SIZE")
  build/vorand-demo "${args[@]}"
fi

[ "$START" = "1" ] || exit 0
if [ -x build/VorandLite ]; then
  export PROGRAMDATA="$ROOT"
  exec build/VorandLite -console
fi
echo "demo: the server is not built yet"
