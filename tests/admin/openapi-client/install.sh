#!/usr/bin/env bash
# Installs the generated-client tools the admin tests run over /openapi.json
# (openapi-typescript, openapi-fetch, TypeScript): exactly the versions and
# integrity hashes of package-lock.json, without running any package's
# install scripts. Idempotent: a copy installed from the same lock file is
# kept.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-from-lock
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ -x node_modules/.bin/openapi-typescript ] && [ -x node_modules/.bin/tsc ] &&
   [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
  echo "setup: OpenAPI client generator present"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi
npm ci --ignore-scripts --no-audit --no-fund
echo "$want" > "$stamp"
