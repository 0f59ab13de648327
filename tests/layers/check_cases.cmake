# The include check over trees of one file each:
#   cmake -DCHECK=check_layers.cmake -DWORK=<folder> -P check_cases.cmake
# Each case: the file, its include line, and what the check must say about
# it ("" when the include keeps to the table).
cmake_minimum_required(VERSION 3.20)
set(cases
  "host/checklist.cpp|#include \"blocks/block_table.h\"|host/checklist.cpp:2: the host services (host/) may not include the block core (blocks/): \"blocks/block_table.h\""
  "filemap/file_map_table.cpp|#include \"blocks/block_table.h\"|filemap/file_map_table.cpp:2: the file map commands (filemap/) may not include the block core (blocks/)"
  "zip/archive.cpp|#include \"blocks/block_table.h\"|the ZIP format (zip/) may not include the block core (blocks/, a layer above it)"
  "platform/win32_platform.cpp|#  include \"zip/error.h\"|the platform (platform/) may not include the ZIP format (zip/, a layer above it)"
  "plugin/entry_points.cpp|#include \"blocks/block_table.h\"|the plug-in's face (plugin/) may not include the block core (blocks/)"
  "blocks/block_table.h|#include \"tests/zip/archive_builder.h\"|the block core (blocks/) may not include the tests (tests/)"
  "standin/plugin.cpp|#include \"host/exports.h\"|the stand-in host (standin/) may not include the host services (host/)"
  "zip/archive.h|#include \"../host/core_data.h\"|zip/archive.h:2: \"../host/core_data.h\" climbs out of zip/"
  "tests/zip/x_test.cpp|#include \"support/../../host/core_data.h\"|climbs out of tests/"
  "core/table.cpp|#include \"x.h\"|core/table.cpp: core/ holds sources but is in no row of the layer table"
  "blockcommands/block_guards.cpp|#include \"blocks/block_table.h\"|"
  "tests/zip/x_test.cpp|#include \"archive_builder.h\"|"
  "resources/plugin.rc|#include \"commands.rc\"|"
  "build/anything.cpp|#include \"blocks/block_table.h\"|"
  "docs/notes.md|#include \"blocks/block_table.h\"|")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(LENGTH fields count)
  list(GET fields 0 file)
  list(GET fields 1 line)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  math(EXPR index "${index} + 1")
  set(tree "${WORK}/${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${file}" "// case ${index}\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0 OR NOT said STREQUAL "")
      list(APPEND failures "case ${index} (${file}): refused an allowed include:\n${said}")
    endif()
  else()
    string(FIND "${said}" "${expected}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "case ${index} (${file}): expected '${expected}', got:\n${said}")
    endif()
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
