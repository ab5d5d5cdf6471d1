#!/usr/bin/env bash
# Installs the npm tools of one folder of the admin tests: exactly the
# versions and integrity hashes of its package-lock.json, without running any
# package's install scripts. Idempotent: a copy installed from the same lock
# file (and holding every named program) is kept.
#   tests/admin/npm-ci.sh FOLDER PROGRAM...   (PROGRAM: a name under node_modules/.bin)
set -euo pipefail
cd "$1"
shift
stamp=node_modules/.installed-from-lock
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
present=1
for program in "$@"; do [ -x "node_modules/.bin/$program" ] || present=0; done
if [ "$present" = 1 ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
  echo "setup: $(basename "$PWD") present"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi
npm ci --ignore-scripts --no-audit --no-fund
echo "$want" > "$stamp"
