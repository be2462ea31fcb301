#!/usr/bin/env bash
# Writes again the kept fuzz inputs that are made from a description (the
# bench records in tests/fuzz/regressions/bench_results/, described in
# tests/fuzz/MadeInputs.cpp) with the record layout of this tree's code, and
# says which check of the reader now refuses each. Run it after any change of
# the bench record's layout (BenchResults::layout), then commit the files it
# wrote. It fails when a made input is no longer refused for the reason it
# was kept for.
#
#   remake-kept-inputs.sh [build folder]    default: build (scripts/setup.sh configures it)
set -euo pipefail
cd "$(dirname "$0")/.."

tree="${1:-build}"

if [ ! -f "$tree/CMakeCache.txt" ]; then
    echo "remake-kept-inputs.sh: $tree is not a configured build folder (run scripts/setup.sh --no-build)" >&2
    exit 2
fi

cmake --build "$tree" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-3}" --target vesperine_remake_kept_inputs
"$tree/tests/fuzz/vesperine_remake_kept_inputs" tests
git status --short -- tests/fuzz/regressions 2>/dev/null || true
