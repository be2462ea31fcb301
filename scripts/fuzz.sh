#!/usr/bin/env bash
# Runs the fuzz targets (every reader of outside bytes, tests/fuzz) with
# libFuzzer in ./build-sanitize, and prints each target's executions and
# coverage.
#
#   fuzz.sh [options] [target...]     every target when none is named
#     --runs N        inputs a target (default 1000000: the long run)
#     --seconds S     run each target for S seconds instead (with --runs:
#                     whichever comes first)
#     --parallel P    targets run at the same time (default 1)
#     --no-build      use the programs already built
#
# Each target's corpus grows in build-sanitize/fuzz/corpus/<target>, starting
# from the seeds and kept inputs that vesperine_fuzz_seeds writes. A finding
# (crash, sanitizer report, leak, hang, runaway memory) is saved in
# build-sanitize/fuzz/findings/<target>/ and fails the run; keep it in
# tests/fuzz/regressions/<target>/ once it is mended. The table of the last
# run is also in build-sanitize/fuzz/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=""
seconds=""
parallel=1
build=1
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --parallel) parallel="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done

tree=build-sanitize
export CCACHE_BASEDIR="$PWD"
# The build precompiles the framework headers; ccache caches such compiles
# only when told the precompiled header may carry its own definitions.
export CCACHE_SLOPPINESS="pch_defines,time_macros"
if [ "$build" = 1 ]; then
    bash scripts/setup.sh --sanitize --no-build
    cmake --build "$tree" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vesperine_fuzz vesperine_fuzz_seeds
fi
source scripts/sanitizer-env.sh

work="$tree/fuzz"
rm -rf "$work/seeds" "$work/logs"
mkdir -p "$work/seeds" "$work/logs" "$work/corpus" "$work/findings"
"$tree/tests/fuzz/vesperine_fuzz_seeds" "$work/seeds" tests

if [ ${#targets[@]} -eq 0 ]; then
    for folder in "$work/seeds"/*/; do targets+=("$(basename "$folder")"); done
fi

limit=()
[ -n "$seconds" ] && limit+=(-max_total_time="$seconds")
[ -n "$runs" ] || [ -n "$seconds" ] || runs=1000000
[ -n "$runs" ] && limit+=(-runs="$runs")

run_target() {
    local target="$1"
    mkdir -p "$work/corpus/$target" "$work/findings/$target"
    # -timeout: an input that takes longer is a hang; -rss_limit_mb: so is
    # memory that keeps growing. Leaks are checked as the inputs run.
    VESPERINE_FUZZ_TARGET="$target" "$tree/tests/fuzz/vesperine_fuzz" \
        "${limit[@]}" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="$work/findings/$target/" \
        "$work/corpus/$target" "$work/seeds/$target" >"$work/logs/$target.log" 2>&1 \
        && echo 0 >"$work/logs/$target.status" || echo $? >"$work/logs/$target.status"
}

for target in "${targets[@]}"; do
    if [ ! -d "$work/seeds/$target" ]; then
        echo "fuzz.sh: no target called $target" >&2
        exit 2
    fi
    run_target "$target" &
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait

failed=0
summary="$work/summary.txt"
printf '%-20s %12s %8s %8s  %s\n' target executions cov ft result >"$summary"
for target in "${targets[@]}"; do
    result=clean
    if [ "$(cat "$work/logs/$target.status")" != 0 ]; then
        result="FOUND (see $work/logs/$target.log)"
        failed=1
    fi
    log="$work/logs/$target.log"
    executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    printf '%-20s %12s %8s %8s  %s\n' "$target" "${executions:-?}" "${coverage:-?}" "${features:-?}" "$result" >>"$summary"
done
cat "$summary"
exit "$failed"
