#!/usr/bin/env bash
# Starts Zorva Studio, or says clearly why it cannot be shown.
set -u
exe="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Zorva Studio needs a desktop display and none is set (DISPLAY is empty); start it from a desktop session, or without one: xvfb-run -a $exe" >&2
  exit 1
fi
exec "$exe"
