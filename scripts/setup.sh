#!/usr/bin/env bash
# Installs what Vesperine needs on Debian 12 (as root), then configures and
# builds it. Quick when everything is already there.
#
#   setup.sh                 configure ./build (Release) and build everything
#   setup.sh --sanitize      the same in ./build-sanitize, with AddressSanitizer
#                            and UndefinedBehaviorSanitizer, built with clang
#                            (its libFuzzer drives the fuzz targets there)
#   setup.sh --tsan          the same in ./build-tsan, with ThreadSanitizer,
#                            built with clang
#   setup.sh --no-build      install and configure only (the caller builds
#                            just the targets it needs)
#
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build
cmake_args=(-DCMAKE_BUILD_TYPE=Release)
build=1
for arg in "$@"; do
    case "$arg" in
        --sanitize) tree=build-sanitize
                    cmake_args+=(-DVESPERINE_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        --tsan) tree=build-tsan
                cmake_args+=(-DVESPERINE_TSAN=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        --no-build) build=0 ;;
        *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

packages=(
    build-essential cmake ninja-build pkg-config ccache git clang-format
    juce-modules-source juce-tools
    libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
    libgtest-dev xvfb xauth fonts-dejavu-core valgrind clang libclang-rt-14-dev
    xdotool openbox
    lsp-plugins-vst dpf-plugins-vst dragonfly-reverb-vst
    # real hosts, which the host tests load the installed plug-ins in; Qtractor's
    # engine runs on JACK's dummy driver
    ardour qtractor jackd2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the typeface; a machine may already have it from another source
# than Debian's package (which then conflicts), so look for the command.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export CCACHE_BASEDIR="$PWD"
# The build precompiles the framework headers; ccache caches such compiles
# only when told the precompiled header may carry its own definitions.
export CCACHE_SLOPPINESS="pch_defines,time_macros"
# A sanitizer tree configured with another compiler before is configured afresh.
if [ "$tree" != build ] && [ -f "$tree/CMakeCache.txt" ] \
    && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$tree/CMakeCache.txt"; then
    rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles" "$tree/build.ninja"
fi
if [ ! -f "$tree/build.ninja" ]; then
    cmake -S . -B "$tree" -G Ninja "${cmake_args[@]}" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
if [ "$build" = 1 ]; then
    cmake --build "$tree" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
fi
