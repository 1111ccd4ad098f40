#!/bin/sh
# with_stand_in.sh PROGRAM [OPTION...] -- COMMAND [ARG...]
#
# Starts PROGRAM (ovrix-xdma-sim) with the OPTIONs on a new, empty ROOT,
# waits for its "ready" line, and runs COMMAND with
#   XDMA_SIM_ROOT    ROOT (also OVRIX_XDMA_ROOT, for the xdma backend)
#   XDMA_SIM_STDERR  the file that gets the stand-in's standard error
#   XDMA_SIM         PROGRAM, for --load
#   OVRIX_XDMA_PROGRAM  PROGRAM --load "$1" ROOT, so that ovrix_config loads
#                    designs onto the stand-in (OVRIX_BACKEND=xdma is the
#                    COMMAND's to set)
# and every ARG that is @ROOT@ replaced by ROOT. Then it stops the stand-in
# with SIGTERM and fails unless the stand-in exited 0 and left nothing
# mounted, whatever COMMAND did. Its exit status is COMMAND's otherwise.
#
# Exits 77 (skipped) where FUSE cannot be used: no /dev/fuse, or a mount
# refused for lack of permission.
set -u
program=$1
shift
opts=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  opts="$opts '$(printf '%s' "$1" | sed "s/'/'\\\\''/g")'"
  shift
done
[ $# -gt 1 ] || { echo "usage: $0 PROGRAM [OPTION...] -- COMMAND [ARG...]" >&2; exit 2; }
shift

if [ ! -c /dev/fuse ]; then
  echo "SKIP: no /dev/fuse on this machine"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/xdma-sim.XXXXXX") || exit 1
root=$tmp/root
out=$tmp/stdout
err=$tmp/stderr
pid=""
mounted() { grep -q " $root/dev fuse" /proc/self/mounts; }
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; wait "$pid"; fi
  if mounted; then umount -l "$root/dev" 2>/dev/null || fusermount3 -uz "$root/dev" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

: >"$out"
: >"$err"
eval "exec \"\$program\" $opts \"\$root\"" >"$out" 2>"$err" &
pid=$!

# Ready, or gone: a stand-in that exits before its "ready" line failed to start.
while ! grep -q '^ready' "$out"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    pid=""
    if grep -qE 'cannot use /dev/fuse|Permission denied|Operation not permitted' "$err"; then
      echo "SKIP: FUSE cannot be used here: $(tail -n 1 "$err")"
      exit 77
    fi
    echo "FAIL: the stand-in exited $status before it was ready:" >&2
    cat "$err" >&2
    exit 1
  fi
  sleep 0.05
done

# COMMAND, with @ROOT@ replaced.
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  [ "$arg" = "@ROOT@" ] && arg=$root
  set -- "$@" "$arg"
  n=$((n - 1))
done
XDMA_SIM_ROOT=$root XDMA_SIM_STDERR=$err XDMA_SIM=$program OVRIX_XDMA_ROOT=$root \
  OVRIX_XDMA_PROGRAM="'$program' --load \"\$1\" '$root'" "$@"
status=$?

kill -TERM "$pid"
wait "$pid"
stopped=$?
pid=""
if [ "$stopped" -ne 0 ]; then
  echo "FAIL: the stand-in exited $stopped on SIGTERM" >&2
  status=1
fi
if mounted; then
  echo "FAIL: $root/dev is still mounted after the stand-in exited" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "--- the stand-in's standard error:" >&2
  cat "$err" >&2
fi
exit "$status"
