#!/usr/bin/env bash
# The import benchmark in Chromium against the stand-in service, under a virtual display of its
# own. Not a test: nothing fails on a slow number.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/with-desktop.sh "npx vitest run --config bench/import_bench.config.ts"
