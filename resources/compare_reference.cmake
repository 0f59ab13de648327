# Fails, with the way to fix it, when the checked-in command reference is
# not the one generated from the command table.
file(READ ${CHECKED_IN} checked_in)
file(READ ${GENERATED} generated)
if(NOT checked_in STREQUAL generated)
  message(FATAL_ERROR "docs/commands.md differs from the reference that resources/command_table.h "
                      "gives (${GENERATED}); refresh it with ./run docs")
endif()
