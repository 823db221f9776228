# Fails on any #include that reaches up or sideways across the plug-in's layers.
#
# From the bottom, the plug-in's layers are compiler, platform, interface, process_state, host,
# codecs, script_functions and entry; each folder may include its own headers and those of the
# folders that its USES list names. The simulated host and the tools see the plug-in only
# through interface/ (and its export, which is not an include). Tests, benchmarks and fuzz
# targets reach inside on purpose and are not checked.
#
#   cmake -DSOURCE_DIR=<clone> -P tools/check_layers.cmake
#
# Prints one line per offending include, "file:line: ...", and fails if there is any. Written
# for CMake alone, so that the check needs nothing that the build does not.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# What each folder may include besides itself. compiler, the compiler-specific spellings, is
# open to every layer; codecs is pure code: it uses no other layer but that.
set(USES_compiler "")
set(USES_platform compiler)
set(USES_interface "")
set(USES_process_state compiler interface platform)
set(USES_host compiler process_state interface platform)
set(USES_codecs compiler)
set(USES_script_functions compiler codecs host process_state interface platform)
set(USES_entry compiler script_functions codecs host process_state interface platform)
set(USES_simhost interface)
set(USES_tools simhost interface)
set(CHECKED_FOLDERS compiler platform interface process_state host codecs script_functions entry simhost tools)

# The top folder of the file an include names: beside the source first, as the compiler
# looks, then from the source root; "" for a file outside the tree.
function(included_folder source name out)
  get_filename_component(source_dir "${source}" DIRECTORY)
  foreach(base IN ITEMS "${source_dir}" "${SOURCE_DIR}")
    get_filename_component(candidate "${base}/${name}" ABSOLUTE)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${candidate}")
      if(relative MATCHES "^\\.\\./")
        set(${out} "" PARENT_SCOPE)
      else()
        string(REGEX REPLACE "/.*" "" top "${relative}")
        set(${out} "${top}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  if(name MATCHES "/")
    string(REGEX REPLACE "/.*" "" top "${name}")
    set(${out} "${top}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(problems 0)
foreach(folder IN LISTS CHECKED_FOLDERS)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.cc"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.mm")
  list(SORT sources)
  set(uses ${USES_${folder}})
  list(JOIN uses ", " allowed)
  if(allowed STREQUAL "")
    set(allowed "no other layer")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      included_folder("${source}" "${name}" target)
      if(target STREQUAL "" OR target STREQUAL folder OR target IN_LIST uses)
        continue()
      endif()
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      message("${shown}:${number}: #include \"${name}\" reaches from ${folder}/ into "
              "${target}/; ${folder}/ may use ${allowed}")
      math(EXPR problems "${problems} + 1")
    endforeach()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "check_layers: ${problems} include(s) against the layer rule")
endif()
message("check_layers: every include keeps to the layer rule")
