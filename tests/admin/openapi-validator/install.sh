#!/usr/bin/env bash
# Installs the OpenAPI validator the admin tests run over /openapi.json, from
# package-lock.json (see ../npm-ci.sh).
set -euo pipefail
exec bash "$(dirname "$0")/../npm-ci.sh" "$(dirname "$0")" validate-api
