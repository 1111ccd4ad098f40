#!/bin/sh
# xdma_tier.sh COMMAND... - runs COMMAND on the xdma backend, over a folder of
# plain files of its own laid out as the driver's nodes (tests/xdma_root.sh:
# cards 0 and 5), removed afterwards. Bitstreams load through a programmer
# that does nothing, so that the remove-and-rescan path runs too.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/ovrix-xdma.XXXXXX")
trap 'rm -rf "$root"' EXIT
sh "$here/../xdma_root.sh" "$root" 0 5
OVRIX_BACKEND=xdma OVRIX_XDMA_ROOT=$root OVRIX_XDMA_PROGRAM=true "$@"
