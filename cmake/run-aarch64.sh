#!/bin/sh
# Runs an aarch64 program under qemu-aarch64: run-aarch64.sh PROGRAM [ARGS...].
#
# The program sees this script as its argv[0], so that a program that starts itself again
# (GoogleTest's death tests execute argv[0]) comes back here and is emulated once more: the
# kernel of the machine cannot run aarch64 programs by itself. Started that way, the first
# argument is not a program, and the one this script started last is taken from the
# environment.
if [ -f "$1" ] && [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
  QVZ_EMULATED_PROGRAM=$1
  export QVZ_EMULATED_PROGRAM
  shift
fi
exec "${QVZ_QEMU_AARCH64:-qemu-aarch64}" -0 "$0" "$QVZ_EMULATED_PROGRAM" "$@"
