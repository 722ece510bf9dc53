#!/usr/bin/env bash
# Builds the web user interface, then the host that embeds it.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$QUORVEL_ROOT"
npm run --silent build
cmake -S . -B "$QUORVEL_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# A compiler of this code base needs up to about 1.5 GiB; on a machine shared with other builds,
# as many jobs as cores can run it out of memory, so take the smaller of the two.
jobs=$(awk -v cores="$(nproc)" '/^MemAvailable:/ { n = int($2 / 1572864); if (n > cores) n = cores; if (n < 1) n = 1; print n }' /proc/meminfo)
cmake --build "$QUORVEL_BUILD" -j"$jobs"
