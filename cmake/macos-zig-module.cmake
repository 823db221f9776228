# The module's link in the zig cross build for macOS, from entry/module.cmake: ld64.lld-14
# with the one export, the C++ runtime that zig builds for the target linked in, and zig's
# stub of libSystem, the one library the module loads. ld64.lld signs an arm64 slice ad hoc
# as it writes it, so nothing may change the file afterwards; hence -S here, which leaves out
# the debug map (the paths of this machine's object files), where other platforms' files are
# stripped after the link.
#
# zig builds its libc++, libc++abi and compiler_rt into its cache when it first links a C++
# program for the target; one such link of an empty program, with the link line printed,
# says where they are.
if(NOT QVZ_MACOS_RUNTIME_ARCHIVES)
  set(probe_dir ${CMAKE_BINARY_DIR}/macos-runtime-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp "#include <string>\nint main(int c, char **v) { return std::string(v[0]).size() > c; }\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ZIG_VERBOSE_LINK=1
            ${QVZ_ZIG} c++ -target ${QVZ_ZIG_TARGET} -o ${probe_dir}/probe ${probe_dir}/probe.cpp
    RESULT_VARIABLE probe_result OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
  string(REGEX MATCHALL "[^ \n]*/lib(c\\+\\+|c\\+\\+abi|compiler_rt)\\.a" archives "${probe_output}")
  list(REMOVE_DUPLICATES archives)
  list(LENGTH archives archive_count)
  if(NOT probe_result EQUAL 0 OR NOT archive_count EQUAL 3)
    message(FATAL_ERROR "zig did not link a C++ program for ${QVZ_ZIG_TARGET}:\n${probe_output}")
  endif()
  set(QVZ_MACOS_RUNTIME_ARCHIVES ${archives} CACHE INTERNAL "zig's C++ runtime for the target")
endif()
execute_process(COMMAND ${QVZ_ZIG} env OUTPUT_VARIABLE zig_env WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
string(REGEX MATCH "\"lib_dir\": \"([^\"]*)\"" _ "${zig_env}")
get_filename_component(QVZ_MACOS_LIBSYSTEM "${CMAKE_MATCH_1}/libc/darwin/libSystem.11.tbd" ABSOLUTE
                       BASE_DIR ${CMAKE_BINARY_DIR})
if(NOT EXISTS "${QVZ_MACOS_LIBSYSTEM}")
  message(FATAL_ERROR "zig's libSystem stub is not at ${QVZ_MACOS_LIBSYSTEM}")
endif()

list(JOIN QVZ_MACOS_RUNTIME_ARCHIVES " " runtime)
# In this folder's scope only: the module is the one shared library linked here.
set(CMAKE_CXX_CREATE_SHARED_LIBRARY
    "${QVZ_LD64_LLD} -arch ${QVZ_MACOS_ARCH} -platform_version macos ${QVZ_MACOS_MINIMUM} ${QVZ_MACOS_MINIMUM} -dylib -dead_strip -S -install_name @rpath/Base64QVZ.dylib -exported_symbol _REALPluginMain -o <TARGET> <OBJECTS> ${runtime} ${QVZ_MACOS_LIBSYSTEM}")
