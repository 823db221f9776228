# The programs in the zig cross build for macOS. The simulated host converts text with iconv,
# which macOS keeps in a library of its own (libiconv) that zig has no stub of, so qvzhost and
# the suite cannot be linked here. Each is compiled all the same, with its own flags, as an
# object library in the build's default target; the programs themselves are left out of it.
set(QVZ_MACOS_UNLINKED_PROGRAMS qvzhost qvz_tests)
foreach(program IN LISTS QVZ_MACOS_UNLINKED_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  get_target_property(dir ${program} SOURCE_DIR)
  get_target_property(relative ${program} SOURCES)
  set(sources)
  foreach(source IN LISTS relative)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    list(APPEND sources ${source})
  endforeach()
  add_library(${program}_compiled OBJECT ${sources})
  foreach(property IN ITEMS COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${program}_compiled PROPERTY ${property} "$<TARGET_PROPERTY:${program},${property}>")
  endforeach()
  # What the linked libraries require of their users (GoogleTest's headers, say).
  target_link_libraries(${program}_compiled PRIVATE $<TARGET_PROPERTY:${program},LINK_LIBRARIES>)
  set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
endforeach()
