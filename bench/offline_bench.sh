#!/usr/bin/env bash
# The offline outbox benchmark in Chromium against the stand-in service. Not a test: nothing
# fails on a slow number.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/with-desktop.sh "npx vitest run --config bench/offline_bench.config.ts"
