#!/bin/sh
# The wineserver that Wine starts by itself when none runs for the prefix
# (wine_test.sh names it in WINESERVER): persistent like the one the tests
# start first, and with every standard stream on /dev/null, so that it holds
# no pipe of the test program that happened to start it.
exec wineserver -p "$@" </dev/null >/dev/null 2>&1
