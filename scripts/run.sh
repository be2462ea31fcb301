#!/usr/bin/env bash
# Sets up Vesperine, builds the standalone program (and the bench executable
# it starts), then starts it. Without a display it starts a virtual one (Xvfb)
# on a free display number and says which.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --no-build
export CCACHE_BASEDIR="$PWD"
# The build precompiles the framework headers; ccache caches such compiles
# only when told the precompiled header may carry its own definitions.
export CCACHE_SLOPPINESS="pch_defines,time_macros"
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Vesperine_Standalone
program="build/plugin/Vesperine_artefacts/Release/Standalone/Vesperine"

if [ -z "${DISPLAY:-}" ]; then
    # The first display number with neither a lock file nor a socket, as xvfb-run -a picks.
    number=99
    while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
        number=$((number + 1))
    done
    display=":$number"
    xvfb_log="$(mktemp)"
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$xvfb_log" 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$xvfb_log"' EXIT
    # Wait up to 10 s for its socket; stop if it quits.
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X$number" ]; then
        echo "Could not start the virtual display $display (Xvfb):" >&2
        cat "$xvfb_log" >&2
        exit 1
    fi
    export DISPLAY="$display"
    echo "No display: Vesperine's window is on the virtual display $display (Xvfb)."
    echo "Take a screenshot with: xwd -root -display $display | convert xwd:- vesperine.png"
fi
echo "Starting $program; stop it with Ctrl+C."
"$program"
