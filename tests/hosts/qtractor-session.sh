#!/usr/bin/env bash
# Opens sessions holding the built CLAP in Qtractor with its engine running
# (JACK's dummy driver; seqstub.c stands in for the ALSA sequencer, which a
# machine without sound support lacks), headless with a fresh home folder:
#
#   1. a new session: the plug-in without a state of its own;
#   2. the same session as Qtractor saved it, with the state Vesperine wrote;
#   3. a session whose state holds settings away from their defaults and a
#      chain holding DPF's 3 Band EQ (VST2), and the same as Qtractor saved it.
#
# Qtractor marks a session modified ("[modified]" in its title) when the
# plug-in calls mark_dirty, sends a parameter value, or asks it to rescan values
# that differ from those it read: opening each session and waiting must leave
# it unmodified, and a chain edit in Vesperine's editor must still mark it.
#
#   qtractor-session.sh BUILD
#
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

build="$(cd "${1:?build tree}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

for tool in qtractor jackd jack_wait Xvfb openbox xdotool gcc base64; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
if [ ! -f /usr/include/alsa/asoundlib.h ] || [ ! -f /usr/include/zlib.h ]; then
    echo "SKIPPED: the ALSA or zlib headers are not installed (scripts/setup.sh installs them)"
    exit 77
fi
eq=/usr/lib/vst/3BandEQ-vst.so
if [ ! -f "$eq" ]; then
    echo "SKIPPED: DPF's 3 Band EQ is not installed (scripts/setup.sh installs it)"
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
gcc -O1 -Wall -o "$work/qtractor-state" "$here/qtractor-state.c" -lz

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

# write_session FILE [STATE]: a session of one audio track holding the
# plug-in, with STATE (base64, as Qtractor keeps it) as Vesperine's state.
write_session() {
    local file="$1" configs=""
    mkdir -p "$(dirname "$file")"
    if [ -n "${2:-}" ]; then
        configs="     <configs>
      <config key=\"state\">$2</config>
     </configs>"
    fi
    cat >"$file" <<QTR
<!DOCTYPE qtractorSession>
<session name="session" version="Qtractor 0.9.31">
 <properties>
  <directory>$(dirname "$file")</directory>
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
$configs
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
QTR
}

# saved_state: Vesperine's state in the session as Qtractor saved it, as XML text.
saved_state() {
    sed -n '/key="state"/,/<\/config>/p' "$qtr" | sed 's/.*key="state">//; s#</config>.*##' | tr -d ' \n' \
        | base64 -d | "$work/qtractor-state" decode
}

qtr="$work/session/session.qtr"
write_session "$qtr"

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
marked=""
for _ in $(seq 1 50); do
    case "$(title)" in
        *"[modified]"*)
            marked=yes
            break
            ;;
    esac
    sleep 0.1
done
[ -n "$marked" ] || fail "a chain edit in Vesperine's editor did not mark the session modified: $(title)"
echo "a chain edit: marked modified ($(title))"

# Modified, it would ask before it quits.
kill -9 "$qtractor_pid"
while kill -0 "$qtractor_pid" 2>/dev/null; do sleep 0.1; done

# A session as a user leaves it: the Solo role, a 440 Hz test tone at
# -20 dBFS and a chain named "EQ under test" holding DPF's 3 Band EQ. Opening
# it restores values that differ from those the plug-in starts with, and
# builds the chain after the state is loaded: neither is an edit.
state_xml="<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<VESPERINE><PARAM id=\"role\" value=\"2.0\"/><PARAM id=\"toneHz\" value=\"440.0\"/><PARAM id=\"probeLevel\" value=\"-20.0\"/><CURVES/><CHAINS played=\"0\" against=\"-1\" mode=\"0\"><CHAIN name=\"EQ under test\" autoName=\"0\"><SLOT bypass=\"0\" state=\"\"><PLUGIN name=\"3 Band EQ\" format=\"VST2\" file=\"$eq\" numInputs=\"2\" numOutputs=\"2\"/></SLOT></CHAIN></CHAINS></VESPERINE>"
qtr="$work/chain/session.qtr"
write_session "$qtr" "$(printf '%s' "$state_xml" | "$work/qtractor-state" encode | base64 -w 0)"

open_session
stays_unmodified "a session holding a chain"

# Saved by Qtractor (it now writes its own list of the parameters' values too).
kill -USR1 "$qtractor_pid"
saved=""
for _ in $(seq 1 100); do
    grep -q '<params>' "$qtr" && saved="$(saved_state 2>/dev/null)" && [ -n "$saved" ] && break
    sleep 0.1
done
[ -n "$saved" ] || fail "Qtractor saved no state of Vesperine's"
for kept in '<PARAM id="toneHz" value="440.0"/>' '<PARAM id="probeLevel" value="-20.0"/>' '<CHAIN name="EQ under test"' "file=\"$eq\""; do
    case "$saved" in
        *"$kept"*) ;;
        *) fail "the saved state lost $kept: $saved" ;;
    esac
done
# The EQ was made: its own state is in its slot.
grep -Eq '<SLOT bypass="0" state="[^"]+"' <<<"$saved" || fail "the 3 Band EQ did not start in the chain: $saved"
quit

open_session
stays_unmodified "the session holding a chain as Qtractor saved it"
quit
