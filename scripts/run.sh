#!/usr/bin/env bash
# Builds and starts the application against the local stand-in of the hosted service, which
# runs in the background on 5290 (the default build's service origin) until the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
source scripts/env.sh
tsx tests/service/main.ts &
stand_in=$!
trap 'kill "$stand_in" 2>/dev/null || true' EXIT
"$QUORVEL_BUILD/quorvel"
