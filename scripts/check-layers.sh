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
# folders of one layer do not include each other. tests/ and benchmarks/ may
# include everything, so they are not read. An include is looked for beside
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

declare -A level_of
for level in "${!layers[@]}"; do
    for folder in ${layers[$level]}; do
        level_of[$folder]=$level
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
    [ "$target_folder" != "$folder" ] || continue
    mine="${level_of[$folder]}"
    theirs="${level_of[$target_folder]}"
    shown="${line#"${line%%[![:space:]]*}"}"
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
