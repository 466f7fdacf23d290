#!/usr/bin/env bash
# A checkout under /tmp keeps its files inside scripts/private-tmp's fresh
# /tmp, from its root and from a folder below it, while the rest of /tmp is
# new and what the command writes there stays inside.
set -euo pipefail
source=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "needs root for a mount namespace"; exit 77
fi
clone=$(mktemp -d /tmp/private-tmp-test.XXXXXX)
trap 'rm -rf "$clone"' EXIT
mkdir -p "$clone/scripts" "$clone/build/test"
cp "$source/scripts/private-tmp" "$clone/scripts/"
echo checkout >"$clone/build/test/marker"
touch /tmp/private-tmp-test-outside."$$"
trap 'rm -rf "$clone" /tmp/private-tmp-test-outside."$$"' EXIT

cd "$clone/build/test"
inside=$(env -u HALVANA_PRIVATE_TMP bash "$clone/scripts/private-tmp" bash -c \
  'cat marker; cat "$0/build/test/marker"; [ ! -e /tmp/private-tmp-test-outside.'"$$"' ] && echo fresh; echo x >"$0/build/test/written"; touch /tmp/stays-inside.'"$$" "$clone")
[ "$inside" = "$(printf 'checkout\ncheckout\nfresh')" ] || { echo "inside the private /tmp: $inside"; exit 1; }
[ -f "$clone/build/test/written" ] || { echo "a write into the checkout was lost"; exit 1; }
[ ! -e /tmp/stays-inside."$$" ] || { rm -f /tmp/stays-inside."$$"; echo "the private /tmp leaked"; exit 1; }
echo "a checkout under /tmp works inside the private /tmp"
