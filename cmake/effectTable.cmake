# Reads effects/effects.txt, the one table of the effects, into one list per column
# (FLUXGRAIN_EFFECT_SOURCE, _KEY, _ID, _NAME, _FFGL_ID, _FFGL_FILE, _FILTER, _WORD, _SHOWN, _DEKEN: an
# entry per effect, in the table's order) and writes HEADER, the C++ rows effects/effects.h
# includes: each effect's identity, record and table builder, and the lists of all of them.
# A cell holds no ";" (CMake's list separator).
function(fluxgrain_read_effect_table header)
  set(table ${PROJECT_SOURCE_DIR}/effects/effects.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  set(columns SOURCE KEY ID NAME FFGL_ID FFGL_FILE FILTER WORD SHOWN DEKEN)
  file(STRINGS ${table} lines REGEX "^[^#]")
  set(rows "")
  set(records "")
  set(identities "")
  set(keyed "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE " *\\| *" ";" cells "${line}")
    list(LENGTH cells count)
    if(NOT count EQUAL 10)
      message(FATAL_ERROR "effects/effects.txt: 10 cells expected, ${count} in: ${line}")
    endif()
    foreach(column cell IN ZIP_LISTS columns cells)
      list(APPEND ${column} "${cell}")
      set(${column}_cell "${cell}")
    endforeach()
    set(word ${WORD_cell})
    string(APPEND rows
      "inline constexpr EffectIdentity k${word}Identity = {.fSource = \"${SOURCE_cell}\", "
      ".fId = \"${ID_cell}\", .fName = \"${NAME_cell}\",\n    .fFfglId = \"${FFGL_ID_cell}\", "
      ".fFfglFile = \"${FFGL_FILE_cell}\", .fFilter = \"${FILTER_cell}\", .fWord = \"${word}\", "
      ".fShown = \"${SHOWN_cell}\",\n    .fDescription = FLUXGRAIN_DESCRIPTION(\"${word}\"), "
      ".fAbout = FLUXGRAIN_ABOUT(\"${NAME_cell}\")};\n"
      "extern const PluginDef k${word};\nbool build${word}Table(PlugObj& obj);\n\n")
    string(APPEND records " &k${word},")
    string(APPEND identities " &k${word}Identity,")
    list(APPEND keyed "${KEY_cell}:${word}")
  endforeach()
  list(SORT keyed COMPARE NATURAL)
  set(by_key "")
  foreach(entry IN LISTS keyed)
    string(REGEX REPLACE "^[0-9]+:" "" word "${entry}")
    string(APPEND by_key " &k${word}Identity,")
  endforeach()
  foreach(column IN LISTS columns)
    set(FLUXGRAIN_EFFECT_${column} ${${column}} PARENT_SCOPE)
  endforeach()
  string(CONFIGURE [=[
// Made by CMake from effects/effects.txt; edit that.
#pragma once

namespace fluxgrain {

@rows@// Every effect, in the table's order.
inline constexpr const EffectIdentity* kEffectIdentities[] = {@identities@};
inline const PluginDef* const kEffectRecords[] = {@records@};
// In the order of the tool's gallery and of `fluxgrain play`'s keys 1 to 8.
inline constexpr const EffectIdentity* kEffectsByKey[] = {@by_key@};

}  // namespace fluxgrain
]=] content @ONLY)
  file(CONFIGURE OUTPUT ${header} CONTENT "${content}")
endfunction()
