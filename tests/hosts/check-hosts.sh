#!/usr/bin/env bash
# Installs Vesperine from a build tree one of the ways a user or a packager
# does, checks the layout, and loads what was installed in real hosts from
# Debian, headless and with a fresh home folder:
#
#   check-hosts.sh cmake-install BUILD   `cmake --install` into a temporary prefix
#   check-hosts.sh user-install BUILD    scripts/install.sh --user into a fresh
#                                        home (the hosts find it in their default
#                                        folders), then --uninstall
#   check-hosts.sh debian-package BUILD  `cpack -G DEB`, unpacked with dpkg -x
#                                        into a temporary root
#
# The hosts: Ardour 7's session tool (ardour7-lua, dummy audio backend) scans
# the VST3 with Ardour's own scanner, plays it on a track, saves, reopens and
# checks it (ardour-session.lua); Qtractor's plug-in scanner lists the CLAP
# (and the VST3, when that Qtractor has VST3 support).
# Exits 77 (skipped) when a host or tool is missing.
set -euo pipefail

mode="${1:?mode}"
build="$(cd "${2:?build tree}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"

ardour_lib=/usr/lib/ardour7
qtractor_scan=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
for tool in ardour7-lua "$ardour_lib/ardour-vst3-scanner" "$qtractor_scan"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs ardour and qtractor)"
        exit 77
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

bench="Vesperine Bench"

# passed STEP: says so, with the seconds since the last step (CI's time is
# counted).
passed() {
    echo "$1: ok ($((SECONDS - ${last_step:-0})) s)"
    last_step=$SECONDS
}

# check_layout VST3_DIR CLAP_DIR PREFIX: every file where it belongs, the
# bench program beside each of the three, the same program as the build's.
check_layout() {
    local vst3="$1" clap="$2" prefix="$3"
    local built_bench="$build/bench_host/$bench"
    local module="$vst3/Vesperine.vst3/Contents/x86_64-linux/Vesperine.so"
    [ -f "$module" ] || fail "no VST3 module at $module"
    [ -f "$clap/Vesperine.clap" ] || fail "no CLAP at $clap/Vesperine.clap"
    [ -x "$prefix/bin/vesperine" ] || fail "no program at $prefix/bin/vesperine"
    local where
    for where in "$vst3/Vesperine.vst3/Contents/x86_64-linux" "$clap" "$prefix/bin"; do
        [ -x "$where/$bench" ] || fail "no bench program in $where"
        cmp -s "$where/$bench" "$built_bench" || fail "the bench program in $where is not the built one"
    done
    local desktop="$prefix/share/applications/vesperine.desktop"
    [ -f "$desktop" ] || fail "no desktop entry at $desktop"
    grep -q '^Icon=vesperine$' "$desktop" || fail "the desktop entry names no icon"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/vesperine.svg" ] || fail "no icon"
    # The entry starts the installed program: by name (then it must be the one
    # on the search path of that prefix) or by its full path.
    local exec
    exec="$(sed -n 's/^Exec=//p' "$desktop")"
    case "$exec" in
        vesperine) ;;
        "\"$prefix/bin/vesperine\"") ;;
        *) fail "the desktop entry starts \"$exec\"" ;;
    esac
    passed layout
}

# check_ardour VST3_DIR|default: Ardour's VST3 scanner indexes the bundle into
# the fresh home's cache; the session tool then finds it there (the tool reads
# only the cache), plays it, saves and reopens the session.
check_ardour() {
    local vst3="$1"
    local config="$HOME/.config/ardour7"
    mkdir -p "$config"
    local path_option=""
    if [ "$vst3" != default ]; then
        path_option="<Option name=\"plugin-path-vst3\" value=\"$vst3\"/>"
    else
        vst3="$HOME/.vst3"
    fi
    # The dummy backend is hidden from users unless the configuration shows it.
    cat >"$config/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    $path_option
  </Config>
</Ardour>
EOF
    LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" "$vst3/Vesperine.vst3" \
        || fail "Ardour's VST3 scanner failed on $vst3/Vesperine.vst3"
    local session="$work/session"
    ardour7-lua "$here/ardour-session.lua" create "$session" || fail "Ardour: creating the session"
    ardour7-lua "$here/ardour-session.lua" reopen "$session" || fail "Ardour: reopening the session"
    passed ardour
}

# check_qtractor CLAP_FILE VST3_BUNDLE: Qtractor's scanner reads "TYPE:file"
# requests and answers each with one line a plug-in:
#   TYPE|name|audio ins:outs|MIDI ins:outs|control ins:outs|flags|file|index|id
# Debian builds Qtractor without VST3: its scanner then ends, silent, at a
# VST3 request, so that request goes last and is checked only when answered.
check_qtractor() {
    local clap="$1" vst3="$2"
    # The processor's parameters (createParameterLayout), and Bypass, which the
    # VST3 and the CLAP add for their hosts.
    local parameters=13
    local out
    out="$(printf 'CLAP:%s\nVST3:%s\n' "$clap" "$vst3" | "$qtractor_scan")" || fail "Qtractor's scanner failed"
    echo "qtractor: $out"
    echo "$out" | grep -q "^CLAP|Vesperine|2:2|0:0|$parameters:0|GUI[,|]" \
        || fail "Qtractor's scanner did not list the CLAP as a stereo effect with $parameters parameters and an editor"
    if echo "$out" | grep -q '^VST3|'; then
        echo "$out" | grep -q "^VST3|Vesperine|2:2|0:0|$parameters:0|" \
            || fail "Qtractor's scanner did not list the VST3 as a stereo effect with its parameters"
    else
        echo "qtractor: this Qtractor has no VST3 support"
    fi
    passed qtractor
}

# check_depends DEB ROOT: every shared library that a program or plug-in in
# the package links, and every one that the framework opens by name while it
# runs (its X11 libraries), comes from a package that the package depends on,
# so that apt brings it onto a bare system.
check_depends() {
    local deb="$1" root="$2"
    local depends
    depends=" $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/ /g' | tr -s ' ') "
    echo "depends:$depends"
    local file libraries=(libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2)
    while IFS= read -r -d '' file; do
        [ "$(od -An -c -N4 "$file" | tr -d ' ')" = 177ELF ] || continue
        mapfile -t -O "${#libraries[@]}" libraries < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    done < <(find "$root" -type f -print0)
    mapfile -t libraries < <(printf '%s\n' "${libraries[@]}" | sort -u)
    # One query for all, by whole paths (dpkg reads its whole file list for each
    # query, and matches a pattern against every file): "package:arch: path".
    # A library sits in /usr/lib or, for the oldest packages, in /lib.
    dpkg -S "${libraries[@]/#//usr/lib/x86_64-linux-gnu/}" "${libraries[@]/#//lib/x86_64-linux-gnu/}" \
        >"$work/owners" 2>/dev/null || true
    # Each library's owners ("package:arch: path"), then whether one of them is
    # among the dependencies.
    local missing
    missing="$(printf '%s\n' "${libraries[@]}" | awk -v depends="$depends" '
        NR == FNR { split($2, part, "/"); sub(/:.*/, "", $1); owners[part[length(part)]] = owners[part[length(part)]] " " $1; next }
        !($1 in owners) { print $1 " (no package on this system holds it)"; next }
        { n = split(owners[$1], owner, " "); ok = 0
          for (i = 1; i <= n; i++) if (index(depends, " " owner[i] " ")) ok = 1
          if (!ok) print $1 " (from" owners[$1] ")" }' "$work/owners" -)"
    [ -z "$missing" ] || fail "the package does not depend on the packages of: $missing"
    passed depends
}

case "$mode" in
    cmake-install)
        prefix="$work/prefix"
        cmake --install "$build" --prefix "$prefix" >/dev/null
        passed install
        check_layout "$prefix/lib/vst3" "$prefix/lib/clap" "$prefix"
        check_ardour "$prefix/lib/vst3"
        check_qtractor "$prefix/lib/clap/Vesperine.clap" "$prefix/lib/vst3/Vesperine.vst3"
        ;;
    user-install)
        bash "$source_dir/scripts/install.sh" --user --build-dir "$build" >/dev/null
        passed install
        check_layout "$HOME/.vst3" "$HOME/.clap" "$HOME/.local"
        check_ardour default
        check_qtractor "$HOME/.clap/Vesperine.clap" "$HOME/.vst3/Vesperine.vst3"
        # Uninstalling leaves none of Vesperine's files behind.
        bash "$source_dir/scripts/install.sh" --user --uninstall >/dev/null
        left="$(find "$HOME/.vst3" "$HOME/.clap" "$HOME/.local" -iname '*vesperine*' 2>/dev/null || true)"
        [ -z "$left" ] || fail "left after uninstalling: $left"
        passed uninstall
        ;;
    debian-package)
        command -v dpkg-deb >/dev/null || { echo "SKIPPED: no dpkg"; exit 77; }
        (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
        passed cpack
        deb="$(find "$work/package" -maxdepth 1 -name 'vesperine_*_amd64.deb')"
        [ -f "$deb" ] || fail "cpack made no vesperine_<version>_amd64.deb"
        root="$work/root"
        dpkg -x "$deb" "$root"
        check_depends "$deb" "$root"
        check_layout "$root/usr/lib/vst3" "$root/usr/lib/clap" "$root/usr"
        check_ardour "$root/usr/lib/vst3"
        check_qtractor "$root/usr/lib/clap/Vesperine.clap" "$root/usr/lib/vst3/Vesperine.vst3"
        ;;
    *) fail "unknown mode $mode" ;;
esac
