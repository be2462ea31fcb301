#!/usr/bin/env bash
# Sets up and builds Vesperine, then starts the standalone program. Without a
# display it starts a virtual one (Xvfb) and says where the window is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
program="build/plugin/Vesperine_artefacts/Release/Standalone/Vesperine"

if [ -z "${DISPLAY:-}" ]; then
    display=":99"
    Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    sleep 1
    export DISPLAY="$display"
    echo "No display: Vesperine's window is on the virtual display $display (Xvfb)."
    echo "Take a screenshot with: xwd -root -display $display | convert xwd:- vesperine.png"
fi
echo "Starting $program; stop it with Ctrl+C."
"$program"
