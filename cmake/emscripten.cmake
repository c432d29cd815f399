# WebAssembly build for the browser (the page in web/) with Debian's emscripten:
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# Emscripten's own platform file sets the compilers (emcc, em++) and the target. Its JavaScript
# optimizer, run at link time, finds Debian's acorn only through NODE_PATH, so every link is
# launched with it set.
find_program(FLUXGRAIN_EMCC emcc REQUIRED)
get_filename_component(FLUXGRAIN_EMCC ${FLUXGRAIN_EMCC} REALPATH)
if(EXISTS /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
  set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
else()
  get_filename_component(EMSCRIPTEN_ROOT_PATH ${FLUXGRAIN_EMCC} DIRECTORY)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# The GPU walk takes its GL types and constants from the Khronos header GL/glcorearb.h
# (libgl-dev), which emscripten does not ship: the header alone is put where the compiler looks.
if(EXISTS /usr/include/GL/glcorearb.h)
  file(COPY /usr/include/GL/glcorearb.h DESTINATION ${CMAKE_BINARY_DIR}/khronos/GL)
  if(NOT CMAKE_CXX_FLAGS_INIT MATCHES "khronos")  # toolchain files are read more than once
    string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${CMAKE_BINARY_DIR}/khronos")
  endif()
endif()
# Release links run binaryen's optimizer over the whole module too.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-O3")
