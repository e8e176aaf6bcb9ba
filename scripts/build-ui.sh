#!/usr/bin/env bash
# Builds the UI bundle into dist/client, which the shell embeds.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f ui/package.json ]; then
  (cd ui && npm run --silent build)
fi
test -f dist/client/index.html || { echo "dist/client/index.html is missing after the UI build" >&2; exit 1; }
