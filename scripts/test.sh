#!/usr/bin/env bash
# Every test of the project: the page's types, lint (its layers among them) and format, the
# host's format, host (GoogleTest), page logic (Vitest), pages in Chromium and the real host under a
# virtual display (Playwright and the host's inspector).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
source scripts/env.sh

echo "== typecheck"
npm run --silent typecheck
echo "== lint"
npm run --silent lint
echo "== page format"
npm run --silent format:check
echo "== host format"
git ls-files -z '*.cpp' '*.hpp' '*.h' '*.cc' | xargs -0 clang-format --dry-run --Werror
echo "== host unit tests"
bash scripts/with-desktop.sh "ctest --test-dir '$QUORVEL_BUILD' --output-on-failure -j4"
echo "== page unit tests"
npm run --silent test:unit
# Calendar dates read and written in the user's zone: once west and once east of UTC.
for zone in America/Los_Angeles Asia/Tokyo; do
  echo "== page unit tests in $zone"
  TZ=$zone npx vitest run --config web/vitest.config.ts web/desk/goal_model.test.ts
done
echo "== pages and host end to end"
bash scripts/with-desktop.sh "npm run --silent test:e2e"
