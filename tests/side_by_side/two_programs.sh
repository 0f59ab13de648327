#!/usr/bin/env bash
# Two BASIC programs run side by side through `./run script`, as a launcher
# runs beside its game: one waits on a file map's event, the other opens the
# map, sets the event and ends while the first is still at work. The one
# that ends first must leave the other running, and the two runs, started
# together, must not build the tree at the same time.
#
# usage: two_programs.sh ROOT   (ROOT holds the run script)
#
# Exit status 0 when both programs ran to their end and the waiter was woken
# by the signal. Every wait is bounded.
set -uo pipefail

root="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
name="vantrel-side-by-side-$$"

# The waiter: woken by the signal (within a minute), then at work for three
# seconds more, after the signaller has ended.
cat >"$dir/waiter.qb" <<PROGRAM
CREATE FILE MAP 1, "$name", 64
woken = FILE MAP EVENT(1, 60000)
PRINT "woken "; woken
later = FILE MAP EVENT(1, 3000)
PRINT "still running "; later
DESTROY FILE MAP 1
PROGRAM

# The signaller: until the waiter's map is there (a map it made itself is
# not), it looks again every 100 ms, waiting on a map of its own; then it
# sets the event and ends.
cat >"$dir/signaller.qb" <<PROGRAM
CREATE FILE MAP 2, "$name-pause", 8
found = 0
FOR i = 1 TO 600
  IF found = 0 THEN
    OPEN FILE MAP 1, "$name"
    IF GET FILE MAP CREATED(1) = 0 THEN
      found = 1
      SET FILE MAP EVENT 1
    ELSE
      DESTROY FILE MAP 1
      pause = FILE MAP EVENT(2, 100)
    ENDIF
  ENDIF
NEXT i
PRINT "signalled "; found
PROGRAM

cd "$dir" || exit 1
"$root/run" script waiter.qb </dev/null >waiter.out 2>&1 &
waiter=$!
"$root/run" script signaller.qb </dev/null >signaller.out 2>&1
signaller_status=$?
# Bounded: the waiter's own waits end within 63 seconds of its start.
for _ in $(seq 1 1200); do
  kill -0 "$waiter" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$waiter" 2>/dev/null; then
  kill "$waiter"
  echo "FAILED: the waiter did not end"
fi
wait "$waiter"
waiter_status=$?

# The console writes Windows line ends.
tr -d '\r' <signaller.out >signaller.txt
tr -d '\r' <waiter.out >waiter.txt
echo "signaller (status $signaller_status):"
cat signaller.txt
echo "waiter (status $waiter_status):"
cat waiter.txt
[ "$signaller_status" = 0 ] && [ "$waiter_status" = 0 ] &&
  grep -qx "signalled 1" signaller.txt &&
  grep -qx "woken 1" waiter.txt && grep -qx "still running 0" waiter.txt
