#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.apt and the npm
# dependencies of every JavaScript package, skipping what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=$(cat scripts/deps/*.apt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Node.js and npm are needed (Node 20 or later)." >&2
  exit 1
fi

for lock in ui/package-lock.json dev/*/package-lock.json; do
  [ -f "$lock" ] || continue
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.halcyra-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
    echo "Installing npm dependencies in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund)
    mkdir -p "$dir/node_modules" && cp "$lock" "$stamp"
  fi
done
