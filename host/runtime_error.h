// Numbered runtime errors: a message box worded by the message file when one
// was read, then a request to the host to end the program.
#pragma once

#include <cstdint>

namespace host {

// The runtime errors the plug-in reports: the name, the number, what a
// command's line in the reference says of it (empty where no command raises
// it) and what the reference's table says. The message file words each by
// its number, so the numbers never change; causes that share a number stand
// in one line of the table, joined by "; ". A short text that starts with
// "number" concerns the number a command takes, a block's or a map's.
#define VANTREL_RUNTIME_ERRORS(X)                                                              \
  X(kErrorNoCoreData, 1, "no core data record",                                                \
    "the plug-in has no core data record from the host")                                       \
  X(kErrorNoHostMemory, 2, "no memory for the result string",                                  \
    "the host's allocator gave no memory for a result string")                                 \
  X(kErrorNoSoundLookup, 2, "", "at start-up: the sound component has no `GetSoundInterface`") \
  X(kErrorNoSoundInterface, 3, "",                                                             \
    "at start-up: the sound component gives no interface or no `GetSoundBuffer`")              \
  X(kErrorNumberOutOfRange, 7, "number outside 0 to 255",                                      \
    "block or file map number outside 0 to 255")                                               \
  X(kErrorBlockNotInUse, 11, "block number not in use", "block number not in use")             \
  X(kErrorCannotOpenBlock, 133, "block file cannot be opened or created",                      \
    "block file cannot be opened or created")

#define VANTREL_AS_ERROR_NUMBER(name, number, shortText, text) name = number,
enum RuntimeError : int32_t { VANTREL_RUNTIME_ERRORS(VANTREL_AS_ERROR_NUMBER) };
#undef VANTREL_AS_ERROR_NUMBER

void ReportRuntimeError(int32_t code);

// Reads the message file of the host's installation into the message table.
void LoadMessageTable();

// The text the error box shows for a code, and its caption (tests, tools).
const char* MessageText(int32_t code);
const char* MessageCaption();
bool MessagesLoaded();

}  // namespace host
