#!/usr/bin/env bash
# Installs every build and run dependency of VorandLite and VorandTest from
# Debian packages. Idempotent: when everything is present it changes nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libssl-dev openssl
  libsqlite3-dev sqlite3
  libpugixml-dev
  libicu-dev
  libboost1.81-dev zlib1g-dev libisal-dev
  libcpp-httplib-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth
  wrk nginx-light curl procps iproute2
  libhiredis-dev redis-server
  adduser lintian
  prometheus-cpp-dev
  nodejs
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  bash "$(dirname "$0")/../tests/admin/openapi-validator/install.sh"
# The generated-client check of the admin tests (openapi-typescript,
# openapi-fetch, TypeScript; npm, pinned by its lock file).
bash "$(dirname "$0")/../tests/admin/openapi-client/install.sh"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
# nginx is only a yardstick for the HTTP benchmark; never leave it running.
if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true; fi
# The OpenAPI validator of the admin tests (npm, pinned by its lock file).
bash "$(dirname "$0")/../tests/admin/openapi-validator/install.sh"
# The generated-client check of the admin tests (openapi-typescript,
# openapi-fetch, TypeScript; npm, pinned by its lock file).
bash "$(dirname "$0")/../tests/admin/openapi-client/install.sh"
# redis-server serves the shared-session tests, which start their own on a
# free port: the packaged service is not needed either.
if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now redis-server >/dev/null 2>&1 || true; fi
