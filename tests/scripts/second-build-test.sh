#!/usr/bin/env bash
# A second scripts/run on an unchanged tree builds nothing: configuring again
# must leave every input of the build as it was, and every custom step must
# name what it makes, or ninja runs it each time.
set -euo pipefail
build=$1 ninja=$2 cmake=$3
targets=(halvana-run halvana-clock-extension-seal)
"$ninja" -C "$build" "${targets[@]}" >/dev/null
"$cmake" "$build" >/dev/null
left=$("$ninja" -C "$build" -n "${targets[@]}")
if ! grep -q "no work to do" <<<"$left"; then
  echo "a build after configuring again, with nothing changed, still does:"
  echo "$left"
  exit 1
fi
