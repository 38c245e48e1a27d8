#!/usr/bin/env bash
# The layers look down only. Every file of the program and its tools
# belongs to a layer; it may include the headers of its own layer and of
# the layers the table below lists for it, and nothing else. An include that
# points up or sideways fails the check, named with its file and line. The
# tests' and benchmarks' own folders are not checked: they may use anything.
#
#   scripts/check-layers.sh [--graph] [--modules] [tree]
#
# --graph prints the includes between folders as "from -> to (count)" and
# checks nothing. --modules also fails on a cycle between modules (a .cpp
# and its .h are one module); header files may never include each other in
# a cycle, with or without it.
set -euo pipefail

graph=0
modules=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --graph) graph=1 ;;
    --modules) modules=1 ;;
    *) echo "check-layers: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
cd "${1:-$(dirname "$0")/..}"

# The layer of a file is its folder; nothing for the folders not checked.
layers=" platform index store time console screens shell tools "
layer_of() {
  local folder=${1%%/*}
  [[ $1 == */* && $layers == *" $folder "* ]] && echo "$folder"
  return 0
}

# What each layer may include besides itself, bottom up: layers by name, or
# single headers by path. This is the README's table (Layers).
#
#   layer      may include
#   platform   -
#   index      platform
#   store      index, platform's code page (platform/cp437.h)
#   time       store, index, platform
#   console    platform
#   screens    time, store, index, console, platform
#   shell      screens and everything below them
#   tools      time, store, index, platform
declare -A may_include=(
  [platform]=""
  [index]="platform"
  [store]="index platform/cp437.h"
  [time]="store index platform"
  [console]="platform"
  [screens]="time store index console platform"
  [shell]="screens time store index console platform"
  [tools]="time store index platform"
)
unchecked_folders=" tests bench demo scripts build build-asan "

# The source files of the tree, from git when it is a checkout.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print |
      sed 's|^\./||'
  fi
}

# Every project include of every source file: "file line target".
includes() {
  sources |
    while read -r file; do
      grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
        sed -E "s|^([0-9]+):.*\"([^\"]+)\".*|$file \\1 \\2|" || true
    done
}

if [[ $graph -eq 1 ]]; then
  includes | awk '{ split($1, a, "/"); split($3, b, "/");
                    if (a[1] != b[1]) count[a[1] " -> " b[1]]++ }
                  END { for (edge in count) print edge " (" count[edge] ")" }' | sort
  exit 0
fi

faults=0
fault() {
  echo "check-layers: $*" >&2
  faults=$((faults + 1))
}

# A folder of sources that no layer names would escape the check.
for folder in $(sources | sed -n 's|/.*||p' | sort -u); do
  [[ $unchecked_folders == *" $folder "* ]] && continue
  [[ -n $(layer_of "$folder/x") ]] || fault "$folder/ belongs to no layer: add it to the table"
done

header_edges=$(mktemp)
module_edges=$(mktemp)
trap 'rm -f "$header_edges" "$module_edges"' EXIT

while read -r file line target; do
  from=$(layer_of "$file")
  [[ -z $from ]] && continue
  to=$(layer_of "$target")
  if [[ -z $to ]]; then
    fault "$file:$line includes $target, which belongs to no layer"
    continue
  fi
  [[ $file == *.h && $target == *.h ]] && echo "$file $target" >>"$header_edges"
  [[ ${file%.*} != "${target%.*}" ]] && echo "${file%.*} ${target%.*}" >>"$module_edges"
  [[ $from == "$to" ]] && continue
  allowed=" ${may_include[$from]} "
  [[ $allowed == *" $to "* || $allowed == *" $target "* ]] && continue
  fault "$file:$line includes $target: $from may not include $to"
done < <(includes)

# tsort names the files of a cycle when it meets one.
cycle() {
  local what=$1 edges=$2 loop
  loop=$({ tsort "$edges" 2>&1 >/dev/null || true; } | sed -n 's/^tsort: \([^:]*\)$/\1/p' |
         tr '\n' ' ')
  [[ -z $loop ]] || fault "$what include each other: $loop"
}
cycle "headers" "$header_edges"
[[ $modules -eq 1 ]] && cycle "modules" "$module_edges"

[[ $faults -eq 0 ]] || { echo "check-layers: $faults fault(s); the layers are in README.md" >&2; exit 1; }
echo "check-layers: every include looks down"
