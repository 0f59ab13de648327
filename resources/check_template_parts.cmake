# The generator refuses a reference template that leaves out a part of the
# command table, names one it does not know or names one twice, so that no
# part goes missing from docs/commands.md unnoticed.
file(READ ${TEMPLATE} template)
set(cases
    "leaves out the commands|{{commands}}\n|"
    "names an unknown part|{{contents}}\n|{{contents}}\n{{nothing}}\n"
    "names a part twice|{{entry points}}\n|{{entry points}}\n{{entry points}}\n")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 what)
  list(GET fields 1 line)
  list(LENGTH fields count)
  set(replacement "")
  if(count GREATER 2)
    list(GET fields 2 replacement)
  endif()
  string(REPLACE "${line}" "${replacement}" broken "${template}")
  file(WRITE ${WORK}/broken.md.in "${broken}")
  execute_process(
    COMMAND ${GENERATOR} ${WORK}/broken.md.in ${WORK}/broken.def ${WORK}/broken.rc
            ${WORK}/broken.md
    RESULT_VARIABLE status
    ERROR_VARIABLE message)
  if(status EQUAL 0 OR NOT message MATCHES "broken.md.in: ")
    message(FATAL_ERROR "a template that ${what} was taken (status ${status}: ${message})")
  endif()
endforeach()
