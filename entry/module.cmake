# The loadable module: every layer's objects, with REALPluginMain as the one export.
qvz_plugin_objects(QVZ_PLUGIN_OBJECTS)
if(APPLE)
  # On macOS a dynamic library (MH_DYLIB), which the host loads with dlopen like a bundle.
  add_library(Base64QVZ SHARED ${QVZ_PLUGIN_OBJECTS})
else()
  add_library(Base64QVZ MODULE ${QVZ_PLUGIN_OBJECTS})
endif()
# Built into plugin/ of the build tree, where a user looks for the one file to copy.
set_target_properties(Base64QVZ PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugin
                                           RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugin)
if(APPLE AND QVZ_LD64_LLD)
  # The zig cross build (cmake/macos-zig.cmake): ld64.lld links the module with its one export.
  include(${CMAKE_SOURCE_DIR}/cmake/macos-zig-module.cmake)
elseif(APPLE)
  # Apple's linker takes the one export by name; its symbols carry a leading underscore.
  target_link_options(Base64QVZ PRIVATE "-Wl,-exported_symbol,_REALPluginMain")
elseif(WIN32)
  # A PE file exports what its module-definition file names, and nothing else; the C and C++
  # runtimes are linked in (-static), so the DLL needs only the system's own DLLs.
  target_sources(Base64QVZ PRIVATE exports.def)
  target_link_options(Base64QVZ PRIVATE -static -static-libgcc -static-libstdc++)
else()
  target_link_options(Base64QVZ PRIVATE
    "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map" "-Wl,--exclude-libs,ALL")
  if(NOT QVZ_SANITIZE)
    # Every symbol resolved at link time; a sanitizer runtime lives in the host executable.
    target_link_options(Base64QVZ PRIVATE "-Wl,-z,defs")
  endif()
  set_target_properties(Base64QVZ PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
endif()
