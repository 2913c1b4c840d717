#!/usr/bin/env bash
# Runs a command with a display: the current one, or a private virtual display (Xvfb).
set -euo pipefail
export WEBKIT_DISABLE_DMABUF_RENDERER=1
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
# Xvfb renders in software, where GL compositing only costs time and memory.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
