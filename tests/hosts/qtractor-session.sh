#!/usr/bin/env bash
# Opens sessions holding the built CLAP in Qtractor with its engine running
# (JACK's dummy driver; seqstub.c stands in for the ALSA sequencer, which a
# machine without sound support lacks), headless with a fresh home folder:
#
#   1. a new session: the plug-in without a state of its own;
#   2. the same session as Qtractor saved it, with the state Vesperine wrote.
#
# Qtractor marks a session modified ("[modified]" in its title) when the
# plug-in calls mark_dirty or sends a parameter value: opening either session
# and waiting must leave it unmodified, and a chain edit in Vesperine's editor
# must still mark it.
#
#   qtractor-session.sh BUILD
#
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

build="$(cd "${1:?build tree}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

for tool in qtractor jackd jack_wait Xvfb openbox xdotool gcc; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
if [ ! -f /usr/include/alsa/asoundlib.h ]; then
    echo "SKIPPED: the ALSA headers are not installed (scripts/setup.sh installs them)"
    exit 77
fi

clap_folder="$build/plugin/Vesperine_artefacts/Release/CLAP"
[ -f "$clap_folder/Vesperine.clap" ] || clap_folder="$(dirname "$(find "$build/plugin" -name Vesperine.clap -print -quit)")"

work="$(mktemp -d)"
pids=()
jack_pid=""
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    # JACK is asked to end, not killed: a killed server stays in the system's
    # server registry, which holds eight, and after eight runs no server starts.
    if [ -n "$jack_pid" ]; then
        kill -TERM "$jack_pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$jack_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$jack_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

export HOME="$work/home"
mkdir -p "$HOME/.clap"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
cp "$clap_folder/Vesperine.clap" "$clap_folder/Vesperine Bench" "$HOME/.clap/"
clap="$HOME/.clap/Vesperine.clap"

gcc -O1 -Wall -shared -fPIC -o "$work/seqstub.so" "$here/seqstub.c" -ldl -lasound

# A display of its own (the server picks a free number), a window manager, and
# JACK on its dummy driver under a server name of this run's own.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
disown
for _ in $(seq 1 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
disown
export JACK_DEFAULT_SERVER="vesperine-qtractor-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jack_pid=$!
disown
jack_wait -w -t 15 >/dev/null 2>&1 || fail "JACK did not start"

session="$work/session"
mkdir -p "$session"
qtr="$session/session.qtr"
cat >"$qtr" <<QTR
<!DOCTYPE qtractorSession>
<session name="session" version="Qtractor 0.9.31">
 <properties>
  <directory>$session</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <channels>2</channels>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Track 1" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <plugins>
    <plugin type="CLAP">
     <filename>$clap</filename>
     <index>0</index>
     <label>Vesperine</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
QTR

qtractor_pid=""

# title: the session window's title, empty while there is none.
title() {
    xdotool search --name "session\.qtr" getwindowname 2>/dev/null | head -1 || true
}

# open_session: starts Qtractor on the session and waits for its window.
open_session() {
    LD_PRELOAD="$work/seqstub.so" qtractor "$qtr" >"$work/qtractor.log" 2>&1 &
    qtractor_pid=$!
    pids+=("$qtractor_pid")
    disown
    local _
    for _ in $(seq 1 300); do
        [ -n "$(title)" ] && return 0
        sleep 0.1
    done
    fail "Qtractor's window did not open: $(cat "$work/qtractor.log")"
}

# stays_unmodified WHAT: the title shows no "[modified]" for 6 s, twice the
# time in which a plug-in's load has shown one.
stays_unmodified() {
    local _
    for _ in $(seq 1 30); do
        case "$(title)" in
            *"[modified]"*) fail "$1 opened as modified: $(title)" ;;
        esac
        sleep 0.2
    done
    echo "$1: opened unmodified ($(title))"
}

# quit: ends Qtractor (unmodified, it asks nothing).
quit() {
    kill "$qtractor_pid"
    local _
    for _ in $(seq 1 100); do
        kill -0 "$qtractor_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "Qtractor did not quit"
}

open_session
stays_unmodified "a new session"

# Saved at once (SIGUSR1), with the state Vesperine writes, then opened again.
kill -USR1 "$qtractor_pid"
for _ in $(seq 1 100); do
    grep -q 'key="state"' "$qtr" && break
    sleep 0.1
done
grep -q 'key="state"' "$qtr" || fail "Qtractor saved no state of Vesperine's"
quit

open_session
stays_unmodified "the session Vesperine saved"

# A chain edit still marks it: Vesperine's editor, opened from the plug-in's
# place in the track's plug-in list, adds a chain.
window="$(xdotool search --name "session\.qtr" | head -1)"
xdotool mousemove --window "$window" 184 179 click --repeat 2 1
editor=""
for _ in $(seq 1 100); do
    editor="$(xdotool search --name "^Vesperine - Track 1" 2>/dev/null | head -1 || true)"
    [ -n "$editor" ] && break
    sleep 0.1
done
[ -n "$editor" ] || fail "Vesperine's editor did not open"
sleep 2 # the editor's first layout
xdotool mousemove --window "$editor" 66 214 click 1
for _ in $(seq 1 50); do
    case "$(title)" in
        *"[modified]"*)
            echo "a chain edit: marked modified ($(title))"
            exit 0
            ;;
    esac
    sleep 0.1
done
fail "a chain edit in Vesperine's editor did not mark the session modified: $(title)"
