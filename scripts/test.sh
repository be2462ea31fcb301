#!/usr/bin/env bash
# Sets up and builds Vesperine, then runs the tests (under Xvfb, for the
# tests that open a window).
#
#   test.sh              the layer check (before anything is built), the
#                        format check and every test in ./build (Release)
#   test.sh --sanitize   every test in ./build-sanitize (AddressSanitizer and
#                        UndefinedBehaviorSanitizer, clang), then a short run
#                        (30 s) of every fuzz target
#
#   test.sh --tsan       the engine, hosting, processor, editor, panels, CLAP,
#                        app, bench-program and services tests in ./build-tsan
#                        (ThreadSanitizer, clang)
#
# With VESPERINE_CI_SANITIZE=1, test.sh also runs the engine and hosting tests
# and the short fuzz run in ./build-sanitize after the Release tests. It is off
# by default: on two cores the sanitizer build takes the whole run well past
# half an hour. (The Release tests run every fuzz target's seeds and kept
# inputs all the same.)
#
# With VESPERINE_CI_TSAN=1, test.sh also runs the tests of --tsan after the
# Release tests. It is off by default for the same reason: the thread-sanitizer
# tree is a whole build of its own, and its tests run several times slower.
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the parallel jobs
# (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize_only=0
tsan_only=0
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize_only=1 ;;
        --tsan) tsan_only=1 ;;
        *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
test_jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
export CCACHE_BASEDIR="$PWD"
# The build precompiles the framework headers; ccache caches such compiles
# only when told the precompiled header may carry its own definitions.
export CCACHE_SLOPPINESS="pch_defines,time_macros"

# -noreset: by default the server resets each time its last client leaves,
# and closes a connection it accepted in that moment; with many test programs
# starting and ending at once, one of them then lost its display as it began.
run_tests() {
    local tree="$1"; shift
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$tree" --output-on-failure -j "$test_jobs" --timeout 600 "$@"
}

# The thread-sanitizer tree: only the test programs of the folders whose code
# runs threads of its own or a host's are built and run there.
tsan_targets=(vesperine_engine_tests vesperine_hosting_tests vesperine_processor_tests vesperine_editor_tests
              vesperine_ui_panels_tests vesperine_clap_tests vesperine_app_tests vesperine_bench_host_tests
              vesperine_services_tests)
run_tsan_tests() {
    bash scripts/setup.sh --tsan --no-build
    source scripts/sanitizer-env.sh
    cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
    run_tests build-tsan -L '^(engine|hosting|processor|editor|ui_panels|clap|app|bench_host|services)$'
}

if [ "$tsan_only" = 1 ]; then
    run_tsan_tests
    exit 0
fi

if [ "$sanitize_only" = 1 ]; then
    bash scripts/setup.sh --sanitize --no-build
    source scripts/sanitizer-env.sh
    cmake --build build-sanitize -j "$jobs"
    # As in the default run: the end-to-end tests alone, after the others.
    run_tests build-sanitize -LE '^slow$'
    run_tests build-sanitize -L '^slow$'
    bash scripts/fuzz.sh --no-build --seconds 30 --parallel "$jobs"
    exit 0
fi

# Every include points down the folder layers: checked first, so a wrong one
# fails the run before the build.
bash scripts/check-layers.sh
bash scripts/setup.sh
bash scripts/check-format.sh
# The end-to-end test drives the program through X input events with its own
# waits: it runs after the others, alone, so their load cannot starve it.
run_tests build -LE '^slow$'
# One at a time: each drives its program through X input, and two at once
# starve each other's waits on a loaded machine.
run_tests build -L '^slow$' -j 1

if [ "${VESPERINE_CI_TSAN:-0}" = 1 ]; then
    run_tsan_tests
fi

# The engine and hosting tests under the sanitizers, and a short run of every
# fuzz target: only what they need is built.
[ "${VESPERINE_CI_SANITIZE:-0}" = 1 ] || exit 0
bash scripts/setup.sh --sanitize --no-build
source scripts/sanitizer-env.sh
cmake --build build-sanitize -j "$jobs" --target vesperine_engine_tests vesperine_hosting_tests vesperine_fuzz vesperine_fuzz_seeds
run_tests build-sanitize -L '^(engine|hosting)$'
bash scripts/fuzz.sh --no-build --seconds 30 --parallel "$jobs"
