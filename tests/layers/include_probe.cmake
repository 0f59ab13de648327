# One include tried with a target's include directories:
#   cmake -DCOMPILER=... -DINCLUDES=a|b -DHEADER=x/y.h -DEXPECT=compiles|fails
#         -DWORK=<folder> -P include_probe.cmake
# "fails" asks for the compiler's own "no such file" on that header (gcc's
# words or clang's), not just any failure.
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/probe.cpp" "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" directories "${INCLUDES}")
set(flags "")
foreach(directory IN LISTS directories)
  list(APPEND flags "-I${directory}")
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${flags} "${WORK}/probe.cpp"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "compiles")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile with ${INCLUDES}:\n${err}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiles with ${INCLUDES}, though the layer may not reach it")
elseif(NOT err MATCHES "${HEADER}: No such file" AND NOT err MATCHES "'${HEADER}' file not found")
  message(FATAL_ERROR "${HEADER} fails for another reason than a missing file:\n${err}")
endif()
