#!/usr/bin/env bash
# Runs the Windows test programs under Wine, in the tests' own prefix. CTest
# uses it as the test programs' emulator (for their discovery too) and for
# the fixture that every Wine test needs:
#
#   wine_test.sh PREFIX PROGRAM [ARGS...]  run PROGRAM under Wine
#   wine_test.sh PREFIX --start            the prefix and its wineserver
#   wine_test.sh PREFIX --setup            --start, and clear what tests that
#                                          were killed left in the prefix
#   wine_test.sh PREFIX --stop             stop the prefix's wineserver
#
# While a program runs, this script holds a shared lock on PREFIX.users, so
# that `./run script` leaves the server running for it (Wine and the server
# do not hold the lock). Before any program runs, the prefix gets a
# persistent wineserver with every standard stream on /dev/null. A server that a test program started itself
# would inherit that program's output pipe, and whoever reads the pipe
# (CTest) would wait for it to close as long as the server lives.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: wine_test.sh PREFIX PROGRAM [ARGS...] | --start | --setup | --stop" >&2
  exit 2
fi
export WINEPREFIX="$1"
shift
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine writes file names in the locale's character set, and takes the code
# pages the tests expect (ANSI 1252, OEM 437) from it.
export LC_ALL=C.UTF-8
# Should the server stop while tests run, the next program starts one: that
# one too must hold none of its pipes.
WINESERVER="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/quiet_wineserver.sh"
export WINESERVER

# Makes the prefix on first use, and starts its persistent server unless one
# runs. Many tests start at once: one at a time goes through here.
start_server() {
  mkdir -p "$WINEPREFIX"
  (
    flock -w 300 9 || exit 1
    # The server and the services it starts outlive this lock: they must
    # not hold it.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&- 8>&-; then
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "creating the Wine prefix $WINEPREFIX" >&2
        wineboot -i </dev/null >/dev/null 2>&1 9>&- 8>&-
      fi
      # The prefix's services, started once rather than by each test.
      wineboot </dev/null >/dev/null 2>&1 9>&- 8>&-
    fi
    exit 0
  ) 9>"$WINEPREFIX.lock"
}

# A test that was killed may have left a small disk mounted in the prefix,
# and scratch folders in its drive C:.
clear_leftovers() {
  local target
  if command -v findmnt >/dev/null; then
    findmnt -rn -o TARGET | grep "^$WINEPREFIX/" | sort -r | while IFS= read -r target; do
      umount -l "$target" 2>/dev/null || true
    done
  fi
  rm -rf "$WINEPREFIX/drive_c/vantrel-tests"
}

case "$1" in
  --start)
    start_server
    exit
    ;;
  --setup)
    start_server || exit 1
    clear_leftovers
    exit 0
    ;;
  --stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac

exec 8>"$WINEPREFIX.users"
flock -s 8
start_server || {
  echo "wine_test.sh: the prefix $WINEPREFIX is busy" >&2
  exit 1
}
# The program writes to a file, not to a pipe: a process Wine starts for it
# on demand (the desktop's explorer.exe, say) inherits its standard
# streams and outlives it, and a reader of a pipe would wait for that
# process to end too.
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
wine "$@" </dev/null >"$output" 2>&1 8>&-
status=$?
cat "$output"

# A test program whose wineserver went away ends with status 0 wherever it
# was: a run of tests passes only when the test framework says it ended.
program="$(basename "$1")"
case "$program" in
  *_test.exe)
    case " $* " in
      *" --gtest_list_tests "*)
        # A listing cut short by the server's end would drop the program's
        # tests from the run without a word.
        if [ "$status" = 0 ] && ! grep -q '^[A-Za-z_]' "$output"; then
          echo "wine_test.sh: $program listed no tests (did the wineserver stop?)" >&2
          status=1
        fi
        ;;
      *)
        if [ "$status" = 0 ] &&
          ! grep -q -E '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\.' "$output"; then
          echo "wine_test.sh: $program ended with status 0 before its tests did" \
            "(did the wineserver stop?)" >&2
          status=1
        fi
        ;;
    esac
    ;;
esac
exit "$status"
