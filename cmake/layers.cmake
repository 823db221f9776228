# The plug-in is built as a stack of layers, one folder and one static library each, and every
# layer links only the layers below it:
#
#   entry -> script_functions -> codecs, host -> process_state -> interface, platform
#
# and every layer may use compiler, the one header of compiler-specific spellings.
#
# qvz_layer(NAME SOURCES... BELOW layers...) makes the library qvz_NAME. Where the linker can
# say so (GNU ld, no sanitizer), it also links the layer with only the layers below it into a
# throw-away shared object with every symbol resolved at link time (qvz_NAME_closed), so that
# a call that reaches up or sideways fails the build, naming the symbol. tools/check_layers.cmake
# does the same for #include lines.
set(QVZ_LAYER_OPTIONS CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

function(qvz_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;BELOW")
  set(target qvz_${name})
  add_library(${target} STATIC ${LAYER_SOURCES})
  set_target_properties(${target} PROPERTIES ${QVZ_LAYER_OPTIONS})
  foreach(below IN LISTS LAYER_BELOW)
    target_link_libraries(${target} PUBLIC qvz_${below})
  endforeach()
  if(NOT APPLE AND NOT WIN32 AND NOT QVZ_SANITIZE AND NOT QVZ_BUILD_FUZZ)
    add_library(${target}_closed SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(${target}_closed PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    target_link_options(${target}_closed PRIVATE "-Wl,-z,defs")
  endif()
endfunction()

# Every object of the plug-in, for the loadable module.
function(qvz_plugin_objects out)
  set(objects)
  foreach(layer IN LISTS QVZ_LAYERS)
    list(APPEND objects $<TARGET_OBJECTS:qvz_${layer}>)
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()
