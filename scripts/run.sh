#!/usr/bin/env bash
# Builds and starts the application against the local stand-in of the hosted service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
source scripts/env.sh
exec "$QUORVEL_BUILD/quorvel"
