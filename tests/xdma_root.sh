#!/bin/sh
# xdma_root.sh DIR [N...] - lays out DIR as the xdma driver shows cards, with
# plain files, for OVRIX_XDMA_ROOT=DIR: for each card N (default: 0 and 5)
#   DIR/dev/xdma<N>_user            the user BAR (64 MiB, from `resource`)
#   DIR/dev/xdma<N>_h2c_<K>, _c2h_<K>   DMA channels 0 and 1
#   DIR/sys/class/xdma/xdma<N>_user/device/{vendor,device,subsystem_vendor,
#                                   subsystem_device,revision,resource,remove}
# and DIR/sys/bus/pci/rescan. The user node and the channels of a card are
# hard links to one sparse memory file of 4 GiB, so a word written through
# one reads back through the others, as on the virtual card.
set -eu
dir=$1
shift
[ $# -gt 0 ] || set -- 0 5
mkdir -p "$dir/dev" "$dir/sys/bus/pci"
: >"$dir/sys/bus/pci/rescan"
for n in "$@"; do
  mem="$dir/dev/.memory$n"
  truncate -s 4G "$mem"
  for node in user h2c_0 c2h_0 h2c_1 c2h_1; do
    ln -f "$mem" "$dir/dev/xdma${n}_$node"
  done
  dev="$dir/sys/class/xdma/xdma${n}_user/device"
  mkdir -p "$dev"
  echo 0x1234 >"$dev/vendor"
  echo 0x9038 >"$dev/device"
  echo 0x1234 >"$dev/subsystem_vendor"
  echo 0x0007 >"$dev/subsystem_device"
  echo 0x0$n >"$dev/revision"
  # BAR 0: 64 MiB of prefetchable 64-bit memory; BAR 1 and 2 unused.
  base=$((0xf0000000 - n * 0x08000000))
  printf '0x%016x 0x%016x 0x%016x\n' "$base" $((base + 0x03ffffff)) 0x00142200 >"$dev/resource"
  printf '0x%016x 0x%016x 0x%016x\n' 0 0 0 >>"$dev/resource"
  printf '0x%016x 0x%016x 0x%016x\n' 0 0 0 >>"$dev/resource"
  : >"$dev/remove"
done
