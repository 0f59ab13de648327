# The include check: every #include "..." of the tree's C++ sources and
# resource scripts against the layer table (layers.cmake).
#
#   cmake -DROOT=<tree> -P cmake/check_layers.cmake
#
# Silent when every include keeps to the table; otherwise one line per
# include that does not, naming both folders, and a failure. Build folders
# (build*), hidden folders and folders without sources are passed over; a
# folder with sources that is in no row of the table is an error itself, so
# that new code cannot sit outside the table.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layer_table.cmake)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(findings "")

# The line of the first include of `path` in `file`, for the message.
function(line_of file path out)
  file(READ "${ROOT}/${file}" text)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" path "${path}")
  string(REGEX MATCH "^(.*\n)?[ \t]*#[ \t]*include[ \t]*\"${path}\"" head "${text}")
  string(REGEX MATCHALL "\n" breaks "${CMAKE_MATCH_1}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

file(GLOB tops LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT tops)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${ROOT}/${top}" OR top MATCHES "^(build|\\.)")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}"
    "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.rc")
  if(NOT sources)
    continue()
  endif()
  if(NOT top IN_LIST LAYER_FOLDERS)
    list(GET sources 0 first)
    list(APPEND findings "${first}: ${top}/ holds sources but is in no row of the layer table")
    continue()
  endif()
  list(SORT sources)
  foreach(file IN LISTS sources)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]*)\"")
        continue()
      endif()
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        line_of("${file}" "${path}" at)
        list(APPEND findings
          "${file}:${at}: \"${path}\" climbs out of ${top}/ (name the header's folder instead)")
        continue()
      endif()
      if(NOT path MATCHES "^([^/]+)/")
        continue()  # beside the includer, or generated
      endif()
      set(target "${CMAKE_MATCH_1}")
      if(NOT target IN_LIST LAYER_FOLDERS OR target IN_LIST LAYER_${top}_MAY)
        continue()
      endif()
      line_of("${file}" "${path}" at)
      set(kind "")
      if(LAYER_${top}_KIND STREQUAL "layer" AND LAYER_${target}_KIND STREQUAL "layer"
         AND top IN_LIST LAYER_${target}_REACH)
        set(kind ", a layer above it")
      endif()
      string(CONCAT finding "${file}:${at}: ${LAYER_${top}_NAME} (${top}/) may not include "
        "${LAYER_${target}_NAME} (${target}/${kind}): \"${path}\"")
      list(APPEND findings "${finding}")
    endforeach()
  endforeach()
endforeach()

if(findings)
  list(LENGTH findings count)
  foreach(finding IN LISTS findings)
    message("${finding}")
  endforeach()
  message(FATAL_ERROR
    "${count} include(s) or folder(s) outside the layer table (cmake/layers.cmake)")
endif()
