# The kernel fuzz targets as plain programs that feed them seeded random inputs
# (fuzz/seeded_driver.cpp), for builds where libFuzzer cannot be had, such as the aarch64
# cross build run under qemu-user. Each becomes seeded_<target>; CTest runs each for a short
# while, and longer runs are `seeded_<target> SECONDS [SEED]`.
file(GLOB QVZ_SEEDED_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kernel_*.cpp)
set(QVZ_SEEDED_SECONDS 20 CACHE STRING "Seconds each seeded kernel check runs under CTest")
foreach(source IN LISTS QVZ_SEEDED_TARGETS)
  get_filename_component(target ${source} NAME_WE)
  add_executable(seeded_${target} ${source} ${CMAKE_CURRENT_LIST_DIR}/seeded_driver.cpp)
  target_link_libraries(seeded_${target} PRIVATE qvz_codecs)
  target_compile_definitions(seeded_${target} PRIVATE QVZ_SEEDED_TARGET="${target}")
  if(QVZ_BUILD_TESTS)
    add_test(NAME SeededKernelCheck.${target} COMMAND seeded_${target} ${QVZ_SEEDED_SECONDS})
  endif()
endforeach()
