#!/usr/bin/env bash
# Runs every test through CTest in a private home, with Xvfb displays of its own
# for the tests that open windows. Nothing here touches the network or a sound card.
set -u
build="$1"; jobs="${2:-2}"
# Any further arguments go to CTest (say -R CameraEngine to run only those tests).
shift; [ $# -gt 0 ] && shift

scratch=$(mktemp -d)
# Every process of this run's tests carries this variable (the private servers they start
# pass their environment on). A server left by a test program that died is found by it
# and ended; processes of anyone else never carry this run's value.
run_mark="ZORVA_TEST_RUN=$scratch"
end_leftovers() {
  local env pid
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    grep -qzxF -- "$run_mark" "$env" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  done
}
cleanup() {
  end_leftovers
  [ ${#xvfb_pids[@]} -gt 0 ] && kill "${xvfb_pids[@]}" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DOCUMENTS_DIR="$HOME/Documents"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
# No test reaches the desktop's session bus (its keyring holds the user's real API keys):
# the tests that need a bus start one of their own.
unset DBUS_SESSION_BUS_ADDRESS

# Displays of our own: one for the tests that open windows, and one for the tests that wait
# for the keyboard focus (they take turns on it; see tests/DisplayTests.cmake).
xvfb_pids=()
start_display() {
  local n
  for n in $(seq 90 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb-$n.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then xvfb_pids+=("$pid"); started_display=":$n"; return 0; fi
  done
  return 1
}
started_display=""
if start_display; then export DISPLAY="$started_display"; fi
[ -n "${DISPLAY:-}" ] || echo "warning: no Xvfb display could be started; window tests will fail" >&2
if start_display; then export ZORVA_FOCUS_DISPLAY="$started_display"; fi

# Tests that start a private sound server take a slot of the "pulse" resource, so only
# a few of them run at once however many jobs run.
spec="$(cd "$(dirname "$0")/.." && pwd)/tests/resources.json"
# The mark is given to CTest alone, not to this script, so only the tests carry it.
cd "$build" && env "$run_mark" ctest --output-on-failure -j "$jobs" --resource-spec-file "$spec" "$@"
status=$?
end_leftovers
exit $status
