#!/usr/bin/env bash
# Builds the web user interface, then the host that embeds it.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$QUORVEL_ROOT"
npm run --silent build
cmake -S . -B "$QUORVEL_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$QUORVEL_BUILD" -j"$(nproc)"
