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
# Exits 1 and prints each upward include when there is one, 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 - "$@" <<'PYTHON'
import os
import re
import sys

LAYERS = [
    ["platform", "product"],
    ["engine", "services"],
    ["hosting"],
    ["processor", "bench_host"],
    ["results"],
    ["ui"],
    ["plugin", "app"],
]
LAYER_OF = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".cc", ".mm", ".inl")


def top_folder(path):
    """The project folder a path (relative to the root) lies in, or None."""
    first = path.split("/", 1)[0]
    return first if first in LAYER_OF and "/" in path else None


def resolve(including_file, included):
    """Where an include lands, relative to the root, or None when outside the project."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(beside):
        return beside
    from_root = os.path.normpath(included)
    if os.path.isfile(from_root):
        return from_root
    return None


def describe(level):
    return " and ".join(f"{folder}/" for folder in LAYERS[level])


offences = []
for folder in LAYER_OF:
    for directory, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, start=1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(path, match.group(1))
                    target_folder = top_folder(target) if target else None
                    if target_folder is None or target_folder == folder:
                        continue
                    mine, theirs = LAYER_OF[folder], LAYER_OF[target_folder]
                    if theirs > mine:
                        why = (f"{folder}/ ({describe(mine)}) includes {target_folder}/, a layer above it "
                               f"({describe(theirs)})")
                    elif theirs == mine:
                        why = f"{folder}/ includes {target_folder}/, which is on the same layer ({describe(mine)})"
                    else:
                        continue
                    offences.append(f"{path}:{number}: {why}: {line.strip()}")

if offences:
    print("Includes that point up the layers (see the README, \"Where things live\"):")
    for offence in offences:
        print("  " + offence)
    print(f"{len(offences)} include(s) point up or sideways: move the code down, or the include up.")
    sys.exit(1)
print("Layer check: every include points down.")
PYTHON
