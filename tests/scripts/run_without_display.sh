#!/usr/bin/env bash
# scripts/run without a display says so in one line and stops before it builds anything: a cmake
# that fails loudly stands first on the PATH, so any build step would show.
set -uo pipefail
root="$1"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "cmake was called" >&2\nexit 3\n' > "$fake/cmake"
chmod +x "$fake/cmake"
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$fake:$PATH" \
  bash "$root/scripts/run" 2>&1)
status=$?
lines=$(printf '%s\n' "$output" | wc -l)
if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ] || ! grep -q "xvfb-run" <<<"$output" ||
   grep -q "cmake was called" <<<"$output"; then
  echo "expected one line naming xvfb-run and no build, got (exit $status):" >&2
  printf '%s\n' "$output" >&2
  exit 1
fi
