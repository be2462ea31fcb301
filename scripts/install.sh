#!/usr/bin/env bash
# Installs the built Vesperine where Linux hosts and desktops look for it:
#
#   install.sh               system-wide, below /usr/local (as root): the VST3
#                            bundle in lib/vst3, the CLAP in lib/clap, the
#                            program in bin, its desktop entry and icon in share
#   install.sh --user        for the current user only: ~/.vst3, ~/.clap, and
#                            ~/.local (bin, share)
#   install.sh --uninstall   removes what the same install put there (with
#                            --user: from the user's folders)
#
#   --build-dir DIR          the build tree to install from (default: ./build)
#
# The files come from `cmake --install` (the build tree's install rules, the
# same as the Debian package's); the build tree's install targets are brought
# up to date first. The bench program goes wherever the plug-ins and the
# program look for it: inside the VST3 bundle, beside the .clap file and
# beside the program.
set -euo pipefail
cd "$(dirname "$0")/.."

user=0
uninstall=0
build_dir=build
while [ $# -gt 0 ]; do
    case "$1" in
        --user) user=1 ;;
        --uninstall) uninstall=1 ;;
        --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift ;;
        *) echo "install.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

if [ "$user" = 1 ]; then
    vst3_dir="$HOME/.vst3"
    clap_dir="$HOME/.clap"
    prefix="$HOME/.local"
else
    prefix=/usr/local
    vst3_dir="$prefix/lib/vst3"
    clap_dir="$prefix/lib/clap"
fi
bench="Vesperine Bench"

# Everything an install puts down, one path a line (a folder is removed whole).
installed_paths() {
    printf '%s\n' \
        "$vst3_dir/Vesperine.vst3" \
        "$clap_dir/Vesperine.clap" \
        "$clap_dir/$bench" \
        "$prefix/bin/vesperine" \
        "$prefix/bin/$bench" \
        "$prefix/share/applications/vesperine.desktop" \
        "$prefix/share/icons/hicolor/scalable/apps/vesperine.svg" \
        "$prefix/share/vesperine"
}

if [ "$user" = 0 ] && [ ! -w "$prefix" ]; then
    echo "install.sh: installing for every user (below $prefix) needs root; --user installs for you alone" >&2
    exit 1
fi

if [ "$uninstall" = 1 ]; then
    while IFS= read -r path; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            rm -rf -- "$path"
            echo "Removed $path"
        fi
    done < <(installed_paths)
    exit 0
fi

if [ ! -f "$build_dir/build.ninja" ]; then
    echo "install.sh: no build tree in $build_dir: run scripts/setup.sh first" >&2
    exit 1
fi
cmake --build "$build_dir" --target Vesperine_VST3 Vesperine_CLAP Vesperine_Standalone VesperineBench

# The install rules write a prefix's layout into a staging folder, which is
# then laid out in the chosen folders.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage" >/dev/null

place() { # place FROM INTO: the contents of folder FROM into folder INTO
    mkdir -p "$2"
    cp -a "$1/." "$2/"
}
# A bundle installed again replaces the old one whole, so no stale file stays.
rm -rf "$vst3_dir/Vesperine.vst3"
place "$stage/lib/vst3" "$vst3_dir"
place "$stage/lib/clap" "$clap_dir"
place "$stage/bin" "$prefix/bin"
place "$stage/share" "$prefix/share"

desktop="$prefix/share/applications/vesperine.desktop"
if [ "$user" = 1 ]; then
    # ~/.local/bin is not on every desktop's search path: the user's entry
    # names the program by its full path.
    sed -i "s|^Exec=vesperine$|Exec=\"$prefix/bin/vesperine\"|" "$desktop"
fi

while IFS= read -r path; do
    if [ -e "$path" ]; then echo "Installed $path"; fi
done < <(installed_paths)
