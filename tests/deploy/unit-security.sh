#!/usr/bin/env bash
# The month-end unit's sandbox: systemd-analyze's exposure score, 2.0 or
# better (lower). Usage: unit-security.sh UNIT-FILE
set -uo pipefail
unit=${1:?unit file}
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (Debian package systemd): the unit's score is not checked" >&2
  exit 77
fi
out=$(systemd-analyze security --offline=true "$unit" 2>&1)
score=$(printf '%s\n' "$out" | sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
if [ -z "$score" ]; then
  printf '%s\n' "$out" >&2
  echo "FAIL: no exposure level in systemd-analyze's answer" >&2
  exit 1
fi
if awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
  echo "$(basename "$unit"): exposure $score (2.0 or better)"
  exit 0
fi
printf '%s\n' "$out" | grep '✗' >&2
echo "FAIL: $(basename "$unit") is rated $score, above 2.0" >&2
exit 1
