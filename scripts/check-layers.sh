#!/usr/bin/env bash
# Checks that every include of the project's own code points down the layers
# (README, "Where things live"). Bottom to top:
#
#   platform/ product/      the Linux layer; the product's identity
#   engine/ services/       measuring; updates, feedback, folders
#   hosting/                plug-in formats, chains, the bench
#   processor/ bench_host/  the audio processor; the bench program
#   results/                readouts and exports
#   ui/                     the look, controls, views, panels, settings, editor
#   plugin/ app/            the plug-in formats; the standalone program
#
# A folder includes only its own files and those of the layers below it; two
# folders of one layer do not include each other. engine/ and ui/ are layered
# inside the same way, bottom to top:
#
#   engine/   record/; dsp/; live/ measurements/; inspector/
#   ui/       shell/ controls/; views/ panels/ settings/; editor/
#
# A file of engine/ or ui/ lies in one of these sub-folders. tests/ and
# benchmarks/ may include everything, so they are not read. An include is looked for beside
# the including file first, then from the project's root; one found in neither
# (the framework, generated headers) is not the project's own.
#
# Plain bash and coreutils, so that it runs before anything is installed.
# Exits 1 and prints each upward include when there is one, 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
    "platform product"
    "engine services"
    "hosting"
    "processor bench_host"
    "results"
    "ui"
    "plugin app"
)

# The layers inside a folder, bottom to top, one line each: the folder, then
# the sub-folders of each layer (";" between layers).
sublayers=(
    "engine: record; dsp; live measurements; inspector"
    "ui: shell controls; views panels settings; editor"
)

declare -A level_of
for level in "${!layers[@]}"; do
    for folder in ${layers[$level]}; do
        level_of[$folder]=$level
    done
done

# Keyed by "engine/dsp": the sub-folder's level inside its folder. sublayer_of
# holds the words of each level ("engine 2": "live measurements").
declare -A sublevel_of sublayer_of
for line in "${sublayers[@]}"; do
    parent="${line%%:*}"
    IFS=";" read -r -a levels <<< "${line#*:}"
    for level in "${!levels[@]}"; do
        sublayer_of["$parent $level"]="${levels[$level]}"
        for folder in ${levels[$level]}; do
            sublevel_of[$parent/$folder]=$level
        done
    done
done

# "engine/ and services/": the folders of one layer, for the messages.
describe() {
    local words=() folder
    for folder in ${layers[$1]}; do
        words+=("$folder/")
    done
    local IFS=" "
    local text="${words[*]}"
    echo "${text// / and }"
}

# The same for the sub-folders of one layer inside a folder: "engine/live/ and
# engine/measurements/".
describe_inside() {
    local words=() folder
    for folder in ${sublayer_of["$1 $2"]}; do
        words+=("$1/$folder/")
    done
    local IFS=" "
    local text="${words[*]}"
    echo "${text// / and }"
}

# Checks an include between two files of one layered folder; adds an offence
# when it points up or sideways, or when either file lies outside the listed
# sub-folders (a new sub-folder has to be given its place above).
check_inside() {
    local file="$1" number="$2" target="$3" shown="$4" parent="${1%%/*}"
    local rest="${file#*/}" target_rest="${target#*/}"
    local sub="${rest%%/*}" target_sub="${target_rest%%/*}"
    [ "$sub" != "$target_sub" ] || return 0
    local place
    for place in "$file:$sub:$rest" "$target:$target_sub:$target_rest"; do
        local name="${place%%:*}" tail="${place#*:}"
        local folder="${tail%%:*}" path="${tail#*:}"
        if [ "$folder" = "$path" ] || [ -z "${sublevel_of[$parent/$folder]+set}" ]; then
            offences+=("$file:$number: $name is in none of $parent/'s sub-folders that scripts/check-layers.sh orders: $shown")
            return 0
        fi
    done
    local mine="${sublevel_of[$parent/$sub]}" theirs="${sublevel_of[$parent/$target_sub]}"
    if [ "$theirs" -gt "$mine" ]; then
        offences+=("$file:$number: $parent/$sub/ ($(describe_inside "$parent" "$mine")) includes $parent/$target_sub/, a layer above it ($(describe_inside "$parent" "$theirs")): $shown")
    elif [ "$theirs" -eq "$mine" ]; then
        offences+=("$file:$number: $parent/$sub/ includes $parent/$target_sub/, which is on the same layer ($(describe_inside "$parent" "$mine")): $shown")
    fi
}

folders=()
for folder in "${!level_of[@]}"; do
    [ ! -d "$folder" ] || folders+=("$folder")
done

offences=()
while IFS= read -r found; do
    # file:number:line
    file="${found%%:*}"
    rest="${found#*:}"
    number="${rest%%:*}"
    line="${rest#*:}"
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    included="${BASH_REMATCH[1]}"
    folder="${file%%/*}"
    directory="${file%/*}"
    if [ -f "$directory/$included" ]; then
        target="$directory/$included"
        [[ "$target" != *..* ]] || target="$(realpath -m --relative-to=. "$target")"
    elif [ -f "$included" ]; then
        target="$included"
    else
        continue
    fi
    target_folder="${target%%/*}"
    [ "$target" != "$target_folder" ] || continue
    [ -n "${level_of[$target_folder]+set}" ] || continue
    shown="${line#"${line%%[![:space:]]*}"}"
    if [ "$target_folder" = "$folder" ]; then
        [ -z "${sublayer_of["$folder 0"]+set}" ] || check_inside "$file" "$number" "$target" "$shown"
        continue
    fi
    mine="${level_of[$folder]}"
    theirs="${level_of[$target_folder]}"
    if [ "$theirs" -gt "$mine" ]; then
        offences+=("$file:$number: $folder/ ($(describe "$mine")) includes $target_folder/, a layer above it ($(describe "$theirs")): $shown")
    elif [ "$theirs" -eq "$mine" ]; then
        offences+=("$file:$number: $folder/ includes $target_folder/, which is on the same layer ($(describe "$mine")): $shown")
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.cc' --include='*.inl' \
             "${folders[@]}" | sort -t: -k1,1 -k2,2n)

if [ ${#offences[@]} -gt 0 ]; then
    echo "Includes that point up the layers (see the README, \"Where things live\"):"
    printf '  %s\n' "${offences[@]}"
    echo "${#offences[@]} include(s) point up or sideways: move the code down, or the include up."
    exit 1
fi
echo "Layer check: every include points down."
