#!/usr/bin/env bash
# The streamed-answer benchmark of the project chat in Chromium, under a virtual display of
# its own. Not a test: nothing fails on a slow number.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
source scripts/env.sh
bash scripts/with-desktop.sh "npx vitest run --config bench/chat_bench.config.ts"
