#!/usr/bin/env bash
# Installs the generated-client tools the admin tests run over /openapi.json
# (openapi-typescript, openapi-fetch, TypeScript), from package-lock.json
# (see ../npm-ci.sh).
set -euo pipefail
exec bash "$(dirname "$0")/../npm-ci.sh" "$(dirname "$0")" openapi-typescript tsc
