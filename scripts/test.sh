#!/usr/bin/env bash
# Sets up and builds Vesperine, then runs every test (under Xvfb, for the
# tests that open a window).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
