# The module as a Win64 DLL, fluxgrain-obs.dll in build/obs/bin/64bit/, cross-built with
# mingw-w64 against the build machine's libobs headers (Debian's libobs-dev) and an import
# library of obs.dll made from windows/obs.def. The OBS headers declare the API alone; they are
# found on the build machine, outside the cross build's root, with the SIMD headers they include
# in a folder of their own so that no other header of the build machine comes in.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
find_path(FLUXGRAIN_OBS_HEADERS obs-module.h PATHS /usr/include/obs NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
find_path(FLUXGRAIN_SIMDE_HEADERS simde/simde-common.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
find_program(FLUXGRAIN_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool)
if(NOT FLUXGRAIN_OBS_HEADERS OR NOT FLUXGRAIN_SIMDE_HEADERS OR NOT FLUXGRAIN_DLLTOOL)
  message(STATUS "OBS module for Windows left out: no libobs-dev headers or dlltool")
  return()
endif()
set(simde_folder ${CMAKE_CURRENT_BINARY_DIR}/simde-include)
file(MAKE_DIRECTORY ${simde_folder})
file(CREATE_LINK ${FLUXGRAIN_SIMDE_HEADERS}/simde ${simde_folder}/simde SYMBOLIC)

set(import_library ${CMAKE_CURRENT_BINARY_DIR}/libobs.dll.a)
add_custom_command(OUTPUT ${import_library}
                   COMMAND ${FLUXGRAIN_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/windows/obs.def
                           -l ${import_library} -D obs.dll
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/obs.def)
add_custom_target(fluxgrain_obs_import DEPENDS ${import_library})

add_library(fluxgrain-obs MODULE obsModule.cpp obsFace.cpp ${FLUXGRAIN_EFFECT_SOURCES}
            windows/fluxgrain-obs.def)
target_compile_definitions(fluxgrain-obs PRIVATE FLUXGRAIN_NO_PLUGIN_BINDING HAVE_OBSCONFIG_H)
target_include_directories(fluxgrain-obs PRIVATE ${generated})
target_include_directories(fluxgrain-obs SYSTEM PRIVATE ${FLUXGRAIN_OBS_HEADERS} ${simde_folder})
target_link_libraries(fluxgrain-obs PRIVATE fluxgrain_core ${import_library})
add_dependencies(fluxgrain-obs fluxgrain_obs_import)
target_link_options(fluxgrain-obs PRIVATE -s)
set_target_properties(fluxgrain-obs PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/obs/bin/64bit)
configure_file(data/locale/en-US.ini ${CMAKE_BINARY_DIR}/obs/data/locale/en-US.ini COPYONLY)
