# fluxgrain_embed_texts(HEADER NAMESPACE FILE:NAME...) writes HEADER with each FILE's text as the
# string constant NAME in NAMESPACE, and makes a change to any FILE configure the build again.
# The header is rewritten only when its text changes, so unchanged shaders rebuild nothing.
function(fluxgrain_embed_texts header namespace)
  get_filename_component(base ${header} NAME)
  set(content "// Made by CMake from the files named below; edit those.\n#pragma once\n\nnamespace ${namespace} {\n")
  foreach(pair IN LISTS ARGN)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 file)
    list(GET pair 1 name)
    file(READ ${file} text)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND content "\n// ${shown}\ninline constexpr char ${name}[] = R\"glsl(${text})glsl\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endforeach()
  string(APPEND content "\n}  // namespace ${namespace}\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${base}.new "${content}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${base}.new ${header} COPYONLY)
endfunction()
