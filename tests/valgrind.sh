#!/usr/bin/env bash
# Runs a representative subset of the test suite under valgrind memcheck: every test except
# the interop runs at scale (thousands of peer cases; they exercise the same code as the
# plug-in's own tests, only more of it), the allocation-failure tests (RLIMIT_AS and
# valgrind's own address-space use do not mix) and the seeded model tests over every kernel
# (minutes under memcheck; the fuzz targets cover them with AddressSanitizer), and the one
# qvzhost info case that expects a load shorter than two ticks, which memcheck's slowdown
# prevents. Three qvzhost cases are left out because valgrind itself changes what they check: a
# run that dies of SIGPIPE (memcheck then reports what was live on the standard error the test
# reads), a run whose TMPDIR does not exist (memcheck says it cannot make its own files there)
# and runs with closed standard streams (memcheck's own descriptors take their numbers). Any
# memcheck error or leak fails the run. No gdb server: a child that runs as another user could
# not make its pipes in the temporary folder, and would say so on its standard error.
#
#   tests/valgrind.sh BUILD_DIR [EXTRA_GTEST_FILTER]
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [GTEST_FILTER]" >&2
  exit 2
fi
build=$1
binary=$build/tests/qvz_tests
if [ ! -x "$binary" ]; then
  echo "no test binary at $binary: build the suite first" >&2
  exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian package valgrind)" >&2; exit 1; }

excluded='InteropScale*:*AllocFailure*:*Model*:CliCommands.InfoShowsVersionRouteMembersAndLoadLog'
excluded+=':CliSurroundings.ReaderThatGoesAway:CliSurroundings.LoadsThePlugInInPlace'
excluded+=':CliSurroundings.ClosedStandardStreams'
filter=${2:-*}-$excluded

# Every child the suite starts (fresh copies of the test binary, qvzhost) runs under memcheck too.
exec valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --trace-children=yes \
  --trace-children-skip='*/sh,*/bash,*/python3*,*/node,*/perl,*/base64,*/basenc,*/uuencode,*/uudecode' \
  --track-fds=no --vgdb=no --quiet \
  "$binary" --gtest_filter="$filter" --gtest_brief=1
