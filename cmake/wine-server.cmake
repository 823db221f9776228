# Starts the wine server that serves every test of a run under Wine, in the prefix that
# WINEPREFIX names:
#
#   cmake -DQVZ_WINESERVER=/usr/lib/wine/wineserver -P cmake/wine-server.cmake
#
# Left to itself, a wine server quits a moment after its last program ends, and a program
# that starts while it quits loses its connection and fails before its first line. So one
# server serves the whole run and stays up until ten seconds after its last program. A server
# that is already up (the test list's discovery's, or an earlier run's) is ended first: one
# that no program has used yet would wait for ever.
if(NOT QVZ_WINESERVER)
  message(FATAL_ERROR "wine-server.cmake: QVZ_WINESERVER names no program")
endif()
if(DEFINED ENV{WINEPREFIX})
  file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
endif()
# The server stays up after its command returns: it gets no pipe of the run's, which would
# then never close.
set(detached INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
execute_process(COMMAND "${QVZ_WINESERVER}" -p10 RESULT_VARIABLE started ${detached})
if(NOT started EQUAL 0)
  # The server told to end still saves the prefix's registry before it is gone.
  execute_process(COMMAND "${QVZ_WINESERVER}" -k ${detached})
  execute_process(COMMAND "${QVZ_WINESERVER}" -w ${detached})
  execute_process(COMMAND "${QVZ_WINESERVER}" -p10 RESULT_VARIABLE started ${detached})
endif()
if(NOT started EQUAL 0)
  message(FATAL_ERROR "wine-server.cmake: ${QVZ_WINESERVER} -p10 failed (${started})")
endif()
