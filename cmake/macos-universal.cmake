# The universal macOS module, cross-built here with zig: `cmake --workflow --preset macos`.
# Each slice is a build of this source tree of its own (cmake/macos-zig.cmake) in
# <build>/<arch>; llvm-lipo-14 joins the two modules into <build>/plugin/Base64QVZ.dylib, and
# the tests check each slice of it (tools/check_macos_slice.py). The x86-64 slice's build also
# compiles the simulated host, qvzhost and the suite; the arm64 one the simulated host and
# qvzhost.
include(ExternalProject)

find_program(QVZ_LIPO llvm-lipo-14 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QVZ_ZIG "" CACHE FILEPATH "zig 0.11.0 (else zig on PATH, or the copy under build/zig)")
set(QVZ_MACOS_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the suite")

set(QVZ_MACOS_SLICES x86_64 arm64)
set(slice_modules)
foreach(arch IN LISTS QVZ_MACOS_SLICES)
  set(tests OFF)
  if(arch STREQUAL "x86_64")
    set(tests ON)
  endif()
  ExternalProject_Add(macos_${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${arch}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/macos-zig.cmake
               -DQVZ_MACOS_ARCH=${arch} -DQVZ_ZIG=${QVZ_ZIG}
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DQVZ_BUILD_TESTS=${tests}
               -DQVZ_GTEST_SOURCE_DIR=${QVZ_MACOS_GTEST_SOURCE_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/${arch}/plugin/Base64QVZ.dylib)
  list(APPEND slice_modules ${CMAKE_BINARY_DIR}/${arch}/plugin/Base64QVZ.dylib)
endforeach()

set(QVZ_UNIVERSAL_MODULE ${CMAKE_BINARY_DIR}/plugin/Base64QVZ.dylib)
add_custom_command(OUTPUT ${QVZ_UNIVERSAL_MODULE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/plugin
  COMMAND ${QVZ_LIPO} -create ${slice_modules} -output ${QVZ_UNIVERSAL_MODULE}
  DEPENDS ${slice_modules} macos_x86_64 macos_arm64
  COMMENT "Joining the slices into plugin/Base64QVZ.dylib")
add_custom_target(macos_universal ALL DEPENDS ${QVZ_UNIVERSAL_MODULE})

# Each slice must carry every kernel of its architecture, as the one list of them has it.
include(${CMAKE_SOURCE_DIR}/cmake/kernel_isas.cmake)
set(QVZ_MACOS_KERNELS_x86_64 ${QVZ_X86_KERNELS})
set(QVZ_MACOS_KERNELS_arm64 ${QVZ_ARM64_KERNELS})
enable_testing()
foreach(arch IN LISTS QVZ_MACOS_SLICES)
  add_test(NAME "macOS ${arch} slice"
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_macos_slice.py
                   ${QVZ_UNIVERSAL_MODULE} ${arch} ${CMAKE_SOURCE_DIR} ${QVZ_MACOS_KERNELS_${arch}})
endforeach()
