# Fails when docs/architecture.md counts the exports or the rows otherwise
# than the export list and the string table generated from the command table.
# The lines themselves hold brackets, which would join list items: only the
# lines' starts are counted.
file(READ ${DEF} def)
file(READ ${RC} rc)
string(REGEX MATCHALL "\n  \"" exports "${def}")
string(REGEX MATCHALL "\n  [0-9]+, " rows "${rc}")
list(LENGTH exports export_count)
list(LENGTH rows row_count)
file(READ ${ARCHITECTURE} text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
foreach(what "${export_count} decorated export names" "${row_count} rows the host's compiler reads")
  string(FIND "${text}" "the ${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/architecture.md does not say \"the ${what}\": the command table has "
                        "${export_count} exports and ${row_count} rows")
  endif()
endforeach()
