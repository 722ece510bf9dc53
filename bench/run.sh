#!/usr/bin/env bash
# Runs the benchmarks under a virtual display and writes their numbers to bench/results/.
# Not a test: nothing fails on a slow number.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
source scripts/env.sh
mkdir -p bench/results
bash scripts/with-desktop.sh "'$QUORVEL_BUILD/bench_bridge' > bench/results/bridge.json"
bash scripts/with-desktop.sh "'$QUORVEL_BUILD/bench_fonts' > bench/results/fonts.json"
bash scripts/with-desktop.sh "tsx bench/cold_start.ts > bench/results/cold_start.json"
bash scripts/with-desktop.sh "tsx bench/editor_bench.ts > bench/results/editor.txt"
bash scripts/with-desktop.sh "tsx bench/stamp_bench.ts > bench/results/stamp.txt"
cat bench/results/bridge.json bench/results/fonts.json bench/results/cold_start.json bench/results/editor.txt bench/results/stamp.txt
