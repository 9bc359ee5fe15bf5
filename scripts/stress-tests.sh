#!/usr/bin/env bash
# Runs the whole test suite N times at -j$(nproc) with a CPU load of half the cores
# beside it, and prints how many runs passed and which tests failed. For developers
# before they land a change; `make test` does not run it.
#   scripts/stress-tests.sh [N] [build folder]
set -u
runs="${1:-10}"
build="${2:-build/release}"
here=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc 2>/dev/null || echo 2)
load=$(( cores / 2 > 0 ? cores / 2 : 1 ))

case "$runs" in ''|*[!0-9]*) echo "usage: $0 [runs] [build folder]" >&2; exit 2;; esac
[ -x "$build/tests/test_app" ] || [ -d "$build/tests" ] || { echo "no build in $build: run 'make build' first" >&2; exit 2; }

logs=$(mktemp -d)
loaders=()
stop_load() {
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null; done
  loaders=()
}
trap 'stop_load; echo "logs kept in $logs"' EXIT
trap 'exit 130' INT TERM

# The load: one busy process per loaded core, for the length of the runs.
for _ in $(seq 1 "$load"); do
  ( while :; do :; done ) &
  loaders+=($!)
done

passed=0
declare -A failures=()
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  start=$(date +%s)
  if bash "$here/scripts/test.sh" "$build" "$cores" >"$log" 2>&1; then
    passed=$((passed + 1))
    result="passed"
  else
    result="FAILED"
    # CTest lists the failed tests after "The following tests FAILED:".
    while read -r name; do
      [ -n "$name" ] && failures["$name"]=$(( ${failures["$name"]:-0} + 1 ))
    done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
  fi
  summary=$(grep -E "tests passed, [0-9]+ tests failed" "$log" | tail -n 1)
  echo "run $run/$runs: $result in $(( $(date +%s) - start )) s ($summary)"
done
stop_load

echo
echo "$passed of $runs runs passed at -j$cores with $load busy cores beside them."
if [ ${#failures[@]} -gt 0 ]; then
  echo "Failed tests (runs failed):"
  for name in "${!failures[@]}"; do echo "  ${failures[$name]}  $name"; done | sort -rn
fi
[ "$passed" -eq "$runs" ]
