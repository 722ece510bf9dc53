#!/usr/bin/env bash
# The Characters tab benchmark in Chromium and in the real host (WebKitGTK), under a virtual
# display of its own; name one engine ("chromium", "webkitgtk") to run only that one. Not a
# test: nothing fails on a slow number.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
source scripts/env.sh
BENCH_ENGINES="$*" bash scripts/with-desktop.sh "npx vitest run --config bench/cards_bench.config.ts"
