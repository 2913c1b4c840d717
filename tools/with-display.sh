#!/usr/bin/env bash
# Runs a command with a display: the current one, or a private virtual display (Xvfb).
set -euo pipefail
# Software rendering under Xvfb only costs time and memory with GL compositing on.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
