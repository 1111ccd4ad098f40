#!/bin/sh
# lifecycle.sh PROGRAM DESIGN_DIR - how ovrix-xdma-sim starts and stops:
# SIGINT, SIGTERM with a node held open or while a request waits on the
# design, and an unmount from outside each end it with status 0 and nothing
# left mounted; a file that is no design stops
# it before it mounts anything; --load with no stand-in fails with a reason;
# --trace writes the waveform of the whole run. Exits 77 (skipped) where
# FUSE cannot be used.
set -u
program=$1
designs=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/xdma-sim-life.XXXXXX") || exit 1
root=$tmp/root
pid=""
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mounted() { grep -q " $root/dev fuse" /proc/self/mounts; }
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  if mounted; then umount -l "$root/dev" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ ! -c /dev/fuse ]; then
  echo "SKIP: no /dev/fuse on this machine"
  exit 77
fi

# start OPTION... : the stand-in on $root, once ready (77 where FUSE is refused).
start() {
  : >"$tmp/out"
  "$program" "$@" "$root" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  while ! grep -q '^ready' "$tmp/out"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      if grep -qE 'cannot use /dev/fuse|Permission denied|Operation not permitted' "$tmp/err"; then
        echo "SKIP: FUSE cannot be used here: $(tail -n 1 "$tmp/err")"
        exit 77
      fi
      cat "$tmp/err" >&2
      fail "the stand-in did not start"
      exit 1
    fi
    sleep 0.05
  done
}

# stopped HOW: the stand-in ended with status 0 and left nothing mounted.
stopped() {
  wait "$pid"
  status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "$1: exit status $status, not 0: $(cat "$tmp/err")"
  if mounted; then
    fail "$1: $root/dev is still mounted"
    umount -l "$root/dev"
  fi
}

probe=$designs/axi_probe.ovsim

start --design "$probe"
kill -INT "$pid"
stopped "SIGINT"

start --memory 4K
exec 3<"$root/dev/xdma0_user"
kill -TERM "$pid"
stopped "SIGTERM with a node held open"
exec 3<&-

start --memory 4K
umount "$root/dev" || fail "umount $root/dev"
stopped "an unmount"

# SIGTERM while a request waits on a design that never answers: the request
# fails and the stand-in ends. It is waiting once it burns CPU time.
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
start --design "$probe" --cycle-limit 1000000000000
idle=$(cpu)
dd if="$root/dev/xdma0_c2h_0" of=/dev/null bs=4 count=1 skip=$((0x03800000)) iflag=skip_bytes \
  status=none 2>"$tmp/dd" &
reader=$!
while [ $(($(cpu) - idle)) -lt 20 ]; do sleep 0.05; done
kill -TERM "$pid"
stopped "SIGTERM while a request waits"
wait "$reader" && fail "a request that SIGTERM interrupted succeeded"
grep -q "^ovrix-xdma-sim: xdma0_c2h_0: a read of 4 bytes at 0x03800000: Interrupted by a signal" \
  "$tmp/err" || fail "SIGTERM while a request waits said: $(cat "$tmp/err")"

# A waveform from the reset to the exit.
start --design "$probe" --trace "$tmp/run.vcd"
printf 'ABCD' | dd of="$root/dev/xdma0_h2c_0" bs=4 seek=16 oflag=seek_bytes status=none ||
  fail "a write through h2c_0"
kill -TERM "$pid"
stopped "SIGTERM with --trace"
grep -q 'enddefinitions' "$tmp/run.vcd" 2>/dev/null || fail "--trace wrote no waveform"
grep -q '^#' "$tmp/run.vcd" 2>/dev/null || fail "--trace wrote no time steps"

# A file that is no design: a reason, status 1, nothing mounted.
echo "not a design" >"$tmp/bad.ovsim"
rm -rf "$root"
"$program" --design "$tmp/bad.ovsim" "$root" >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "--design of no design: status $status, not 1"
grep -q "^ovrix-xdma-sim: cannot load $tmp/bad.ovsim: Cannot load the simulated design file" \
  "$tmp/err" || fail "--design of no design said: $(cat "$tmp/err")"
! mounted || fail "--design of no design left $root/dev mounted"
[ ! -e "$root" ] || fail "--design of no design left $root behind"

# --load with no stand-in serving ROOT.
"$program" --load "$probe" "$root" 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "--load with no stand-in: status 0"
grep -q "^ovrix-xdma-sim: no stand-in serves $root" "$tmp/err" ||
  fail "--load with no stand-in said: $(cat "$tmp/err")"

[ "$failures" -eq 0 ] && echo "lifecycle: all cases passed"
exit "$failures"
