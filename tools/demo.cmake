# The demonstration behind the `demo` target: runs qvzhost the way a newcomer would try it
# and checks that every round trip gives back what went in.
#   cmake -DQVZHOST=<path> -DWORK_DIR=<dir> -P demo.cmake

if(NOT QVZHOST OR NOT WORK_DIR)
  message(FATAL_ERROR "demo.cmake needs -DQVZHOST=<qvzhost> and -DWORK_DIR=<folder>")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")

function(heading text)
  message(NOTICE "\n==== ${text}")
endfunction()

function(show text)
  message(NOTICE "${text}")
endfunction()

# Runs qvzhost with the given arguments; its standard output lands in `out_var`.
function(qvzhost out_var)
  string(JOIN " " shown ${ARGN})
  show("$ qvzhost ${shown}")
  execute_process(COMMAND "${QVZHOST}" ${ARGN}
                  WORKING_DIRECTORY "${WORK_DIR}"
                  OUTPUT_VARIABLE out
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qvzhost ${shown} failed (exit status ${rc})")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_same_file what a b)
  file(READ "${a}" left HEX)
  file(READ "${b}" right HEX)
  if(NOT left STREQUAL right)
    message(FATAL_ERROR "${what}: ${b} differs from ${a}")
  endif()
  show("-> ${what}: identical to the original")
endfunction()

set(sample "${WORK_DIR}/sample.txt")
file(WRITE "${sample}"
  "Base64QVZ carries bytes through text channels: mail, JSON, URLs and old archives.\n"
  "It is long enough to need more than one line of 76 characters.\n")

heading("1. What the host saw when it loaded the plug-in")
qvzhost(out info)
show("${out}")

heading("2. Base64 with lines of 76 characters (EncodeBase64QVZ, CR LF after each full line)")
qvzhost(encoded encode --wrap 76 sample.txt)
file(WRITE "${WORK_DIR}/sample.b64" "${encoded}")
string(REPLACE "\r" "" shown "${encoded}")
show("${shown}")

heading("3. ... and back (DecodeBase64QVZ skips the line ends)")
qvzhost(decoded decode sample.b64)
file(WRITE "${WORK_DIR}/sample.decoded" "${decoded}")
show("${decoded}")
expect_same_file("decoded text" "${sample}" "${WORK_DIR}/sample.decoded")

heading("4. uuencoding with a name and mode 644 (uuEncodeQVZ), and back (uuDecodeQVZ)")
qvzhost(uu uuencode --mode 644 sample.txt sample.txt)
file(WRITE "${WORK_DIR}/sample.uu" "${uu}")
show("${uu}")
file(REMOVE "${WORK_DIR}/sample.uudecoded")
qvzhost(ignored uudecode -o sample.uudecoded sample.uu)
expect_same_file("uudecoded file" "${sample}" "${WORK_DIR}/sample.uudecoded")

heading("5. URL-safe Base64: '-' and '_' instead of '+' and '/', no padding")
file(WRITE "${WORK_DIR}/token.txt" "<<???>>")
qvzhost(standard encode token.txt)
qvzhost(urlsafe encode --url token.txt)
show("standard: ${standard}\nURL-safe: ${urlsafe}")
file(WRITE "${WORK_DIR}/token.b64url" "${urlsafe}")
qvzhost(back decode --url token.b64url)
file(WRITE "${WORK_DIR}/token.decoded" "${back}")
expect_same_file("decoded token" "${WORK_DIR}/token.txt" "${WORK_DIR}/token.decoded")

heading("Done. Try 'qvzhost --help' (${QVZHOST}).")
