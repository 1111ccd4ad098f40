#!/bin/sh
# Makes the Octave package ovrix-<version>.tar.gz from this tree:
#
#   pkg/dist.sh [OUTPUT_DIR]        (default: the current folder)
#
# The version is the CMake project's (CMakeLists.txt), or OVRIX_VERSION. The
# package holds DESCRIPTION, COPYING, INDEX, NEWS; inst/ with the overview
# help, the functions and classes of toolbox/, the sample bitstream, the
# template design and the examples (with their designs); doc/ with the
# virtual card's page; and src/ with the sources of the gateway, the
# commands, the virtual card (ovrix-simbuild and the design glue included),
# the event layer and the ovrix_vcard helper, the
# help files the plug-ins' help text is made from, and the Makefile pkg
# install runs.
# Prints the path of the tarball.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=${OVRIX_VERSION:-$(sed -n 's/^project(ovrix VERSION \([0-9][0-9.]*\).*/\1/p' "$top/CMakeLists.txt")}
if [ -z "$version" ]; then
  echo "dist: cannot read the project version from $top/CMakeLists.txt" >&2
  exit 1
fi
date=$(git -C "$top" log -1 --format=%cs 2>/dev/null || date +%Y-%m-%d)
name=ovrix-$version

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/inst/examples" "$root/src/tools" "$root/doc"

sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$top/pkg/DESCRIPTION.in" > "$root/DESCRIPTION"
cp "$top/pkg/COPYING" "$top/pkg/INDEX" "$top/pkg/NEWS" "$root/"
cp "$top/pkg/Makefile" "$root/src/Makefile"

cp "$top/help/ovrix.m" "$top/examples/ovrix_sample.bit" "$root/inst/"
for function in "$top"/toolbox/*.m; do
  [ -e "$function" ] && cp "$function" "$root/inst/"
done
cp "$top"/examples/*.m "$top/examples/ovrix_sample.bit" "$root/inst/examples/"
# The example and template designs; the template also beside the functions.
mkdir -p "$root/inst/examples/designs"
cp "$top"/examples/designs/*.v "$top"/examples/designs/*.sv "$root/inst/examples/designs/"
cp "$top/examples/designs/ovrix_template.v" "$root/inst/"
cp "$top/doc/virtual-card.md" "$top/doc/real-cards.md" "$top/doc/xdma-sim.md" "$root/doc/"
cp "$top/examples/xdma_user_program.c" "$root/inst/examples/"

# The sources, in the tree's own layout (no build files).
(cd "$top" && find gateway commands platform -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.map') |
  while read -r file; do
    mkdir -p "$root/src/$(dirname "$file")"
    cp "$top/$file" "$root/src/$file"
  done
cp "$top/platform/sources.txt" "$root/src/platform/"
cp "$top/tools/ovrix_vcard.cpp" "$root/src/tools/"
mkdir -p "$root/src/tools/xdma_sim"
cp "$top"/tools/xdma_sim/*.cpp "$top"/tools/xdma_sim/*.hpp "$root/src/tools/xdma_sim/"
mkdir -p "$root/src/help"
cp "$top"/help/ovrix_*.m "$top/help/doc_string.sh" "$root/src/help/"

tar -C "$stage" -czf "$out/$name.tar.gz" --owner=0 --group=0 --sort=name "$name"
echo "$out/$name.tar.gz"
