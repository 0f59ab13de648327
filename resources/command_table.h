// The plug-in's face to the host, in one place.
//
// Every command row of the string-table resource, every export of the
// module-definition file and the command reference are generated from the
// two lists below; the compiler checks each function's signature against the
// decoration of its export name. To add a command, add one row here, declare
// its function in its command layer's exports header (such as
// blockcommands/block_exports.h) and define it in that layer.
//
// VANTREL_COMMAND(id, name, types, exportName, parameterText, function,
//                 summary, errors, example)
//   id            string identifier of the row in the resource
//   name          the keyword phrase; a trailing "[" marks a function
//   types         "L" integer, "F" float, "S" string; result letter first
//                 for a function
//   exportName    the decorated name the host looks up
//   parameterText the parameter names the host's editor shows
//   function      the C function behind the export
//   summary, errors, example   text of the generated command reference
//
// VANTREL_ENTRY(exportName, function, summary)
//   the entry points of the plug-in protocol that are not commands.

#define VANTREL_COMMAND_ROWS(X)                                                                    \
  X(123, "GET DISPLAY WIDTH[", "L", "?GetDisplayWidth@@YAHXZ", "", GetDisplayWidth,                \
    "Width of the primary display in pixels.", "", "w = GET DISPLAY WIDTH()")                      \
  X(124, "GET DISPLAY HEIGHT[", "L", "?GetDisplayHeight@@YAHXZ", "", GetDisplayHeight,             \
    "Height of the primary display in pixels.", "", "h = GET DISPLAY HEIGHT()")                    \
  X(125, "GET DISPLAY DEPTH[", "L", "?GetDisplayDepth@@YAHXZ", "", GetDisplayDepth,                \
    "Bits per pixel of the current display mode, or -1 when the system cannot tell.", "",          \
    "bits = GET DISPLAY DEPTH()")                                                                  \
  X(126, "GET DISPLAY REFRESH RATE[", "L", "?GetDisplayRefreshRate@@YAHXZ", "",                    \
    GetDisplayRefreshRate,                                                                         \
    "Refresh rate of the current display mode in hertz, or -1 when the system cannot tell.", "",   \
    "hz = GET DISPLAY REFRESH RATE()")                                                             \
  X(127, "OPEN FILE DIALOG[", "SSSS", "?OpenFileDialog@@YAKKKKK@Z", "Directory, Filter, Title",    \
    OpenFileDialog,                                                                                \
    "Shows the system's open-file dialog and returns the chosen path, or an empty string when "    \
    "the user cancels or the dialog fails (as it does for a path longer than 259 characters). "    \
    "The filter names the kinds of file to list, a description and its patterns in turn, "         \
    "separated by \"|\" (\"Levels|*.lvl|All files|*.*\"); the dialog starts on the first kind. "   \
    "The current directory is as it was before the dialog, whatever folder the user browsed to.",  \
    "1, 2",                                                                                        \
    "file$ = OPEN FILE DIALOG(\"C:\\Games\", \"Levels|*.lvl|All files|*.*\", \"Load level\")")     \
  X(128, "SAVE FILE DIALOG[", "SSSS", "?SaveFileDialog@@YAKKKKK@Z", "Directory, Filter, Title",    \
    SaveFileDialog,                                                                                \
    "Shows the system's save-file dialog and returns the chosen path, or an empty string when "    \
    "the user cancels or the dialog fails (as it does for a path longer than 259 characters). "    \
    "Only an existing file can be chosen. The filter is written as for OPEN FILE DIALOG. The "     \
    "current directory is as it was before the dialog.",                                           \
    "1, 2", "file$ = SAVE FILE DIALOG(\"C:\\Games\", \"Save games|*.sav\", \"Save game\")")        \
  X(140, "GET INSTALLED MEMORY[", "LL", "?GetInstalledMemory@@YAHH@Z", "", GetInstalledMemory,     \
    "Installed physical memory, rounded up, in kilobytes (unit 0), megabytes (1) or gigabytes "    \
    "(2); 0 for any other unit. A figure too large for an integer gives 2,147,483,647 (from 2 "    \
    "TiB in kilobytes).",                                                                          \
    "", "mb = GET INSTALLED MEMORY(1)")                                                            \
  X(141, "GET MEMORY AVAILABLE[", "LL", "?GetMemoryAvailable@@YAHH@Z", "", GetMemoryAvailable,     \
    "Available physical memory, rounded up, in kilobytes (unit 0), megabytes (1) or gigabytes "    \
    "(2); 0 for any other unit. A figure too large for an integer gives 2,147,483,647.",           \
    "", "free = GET MEMORY AVAILABLE(0)")                                                          \
  X(142, "GET MEMORY PERCENT USED[", "L", "?GetMemoryPercentUsed@@YAHXZ", "",                      \
    GetMemoryPercentUsed, "Per cent of physical memory in use.", "",                               \
    "used = GET MEMORY PERCENT USED()")                                                            \
  X(143, "GET MEMORY PERCENT FREE[", "L", "?GetMemoryPercentFree@@YAHXZ", "",                      \
    GetMemoryPercentFree, "100 minus the per cent of physical memory in use.", "",                 \
    "spare = GET MEMORY PERCENT FREE()")                                                           \
  X(144, "CREATE FILE BLOCK", "LS", "?CreateFileBlock@@YAXHK@Z", "id, filename", CreateFileBlock,  \
    "Creates a new, empty block file under a block number, replacing a file of that name; the "    \
    "empty block is saved at once. The block starts at compression level 9 without a key. Error "  \
    "11 comes only when memory for the block runs out; the number is then not in use. In a "       \
    "folder that is not there the block cannot be made (error 133): CHECK FILE BLOCK FILE tells "  \
    "so beforehand.",                                                                              \
    "7, 11, 133", "CREATE FILE BLOCK 1, \"data.pak\"")                                             \
  X(145, "DELETE FILE BLOCK", "L", "?DeleteFileBlock@@YAXH@Z", "ID", DeleteFileBlock,              \
    "Frees a block number without saving: the file keeps what it held when the block was last "    \
    "saved, created or opened.",                                                                   \
    "7, 11", "DELETE FILE BLOCK 1")                                                                \
  X(146, "SET FILE BLOCK KEY", "LS", "?SetFileBlockKey@@YAXHK@Z", "ID, Key", SetFileBlockKey,      \
    "Sets the key with which files added from now on are encrypted and encrypted files are "       \
    "extracted; an empty key adds files unencrypted.",                                             \
    "7, 11", "SET FILE BLOCK KEY 1, \"secret\"")                                                   \
  X(147, "SET FILE BLOCK COMPRESSION", "LL", "?SetFileBlockCompression@@YAXHH@Z", "ID, Flag",      \
    SetFileBlockCompression,                                                                       \
    "Sets the level at which files are added: 0 stores, 1 to 9 deflate from fastest to "           \
    "smallest, -1 is zlib's default.",                                                             \
    "7, 11", "SET FILE BLOCK COMPRESSION 1, 6")                                                    \
  X(148, "ADD FILE TO BLOCK", "LS", "?AddFileToBlock@@YAXHK@Z", "ID, File", AddFileToBlock,        \
    "Adds a file or folder to an open block, replacing an entry of the same name. A folder goes "  \
    "in as a folder entry alone, without the files and folders inside it (ADD FOLDER TO BLOCK "    \
    "adds them all). An add that fails (the file missing or held by another program, the disk "    \
    "full) keeps the entry it would have replaced as it was.",                                     \
    "7, 11", "ADD FILE TO BLOCK 1, \"media\\hero.png\"")                                           \
  X(149, "ADD OBJECT TO BLOCK", "LLS", "?AddObjectToBlock@@YAXHHK@Z", "id, object, filename",      \
    AddObjectToBlock,                                                                              \
    "Saves a 3D object into an open block under a file name. The host's component saves it in "    \
    "the temp folder under that name: the folders of the name are made there for it and removed "  \
    "again, and a file of the name already there is deleted first, so that only what the "         \
    "component wrote is stored. When it wrote nothing (no such object), nothing is added and the " \
    "result is 5. ADD IMAGE TO BLOCK and ADD BITMAP TO BLOCK work the same way.",                  \
    "1, 7, 11", "ADD OBJECT TO BLOCK 1, 3, \"ship.x\"")                                            \
  X(150, "ADD IMAGE TO BLOCK", "LLS", "?AddImageToBlock@@YAXHHK@Z", "id, object, filename",        \
    AddImageToBlock, "Saves an image into an open block under a file name.", "1, 7, 11",           \
    "ADD IMAGE TO BLOCK 1, 5, \"hero.bmp\"")                                                       \
  X(151, "ADD BITMAP TO BLOCK", "LLS", "?AddBitmapToBlock@@YAXHHK@Z", "id, bitmap, filename",      \
    AddBitmapToBlock, "Saves the picture of a bitmap into an open block under a file name.",       \
    "1, 7, 11", "ADD BITMAP TO BLOCK 1, 2, \"map.bmp\"")                                           \
  X(152, "SAVE FILE BLOCK", "L", "?SaveFileBlock@@YAXH@Z", "id", SaveFileBlock,                    \
    "Saves the block's changes and closes its file; open the block again to go on using it "       \
    "(COMMIT FILE BLOCK saves and keeps it open). When its directory cannot be written (the disk " \
    "full, say), the block stays open with its changes and the result says why: save again once "  \
    "there is room.",                                                                              \
    "7, 11", "SAVE FILE BLOCK 1")                                                                  \
  X(153, "OPEN FILE BLOCK", "SL", "?OpenFileBlock@@YAXKH@Z", "File, ID", OpenFileBlock,            \
    "Opens an existing block file under a block number with the standard key, as SET FILE BLOCK "  \
    "KEY would set it: unlike a new block, which starts without a key, every file added from "     \
    "then on is encrypted with it, and encrypted entries are extracted with it. To add files "     \
    "unencrypted, set an empty key afterwards: SET FILE BLOCK KEY 1, \"\". Error 11 comes only "   \
    "when memory for the block runs out; the number is then not in use.",                          \
    "7, 11, 133", "OPEN FILE BLOCK \"data.pak\", 1")                                               \
  X(154, "OPEN FILE BLOCK", "SLS", "?OpenFileBlock@@YAXKHK@Z", "File, ID, Key",                    \
    OpenFileBlockWithKey,                                                                          \
    "Opens an existing block file under a block number with a key. Error 11 comes only when "      \
    "memory for the block runs out; the number is then not in use.",                               \
    "7, 11, 133", "OPEN FILE BLOCK \"data.pak\", 1, \"secret\"")                                   \
  X(155, "PERFORM CHECKLIST FOR FILE BLOCK DATA", "L",                                             \
    "?PerformCheckListForFileBlockData@@YAXH@Z", "ID", PerformCheckListForFileBlockData,           \
    "Lists the names of the entries of an open block in the checklist.", "1, 7, 11",               \
    "PERFORM CHECKLIST FOR FILE BLOCK DATA 1")                                                     \
  X(156, "EXTRACT FILE FROM BLOCK", "LSS", "?ExtractFileFromBlock@@YAXHKK@Z",                      \
    "id, filename, path", ExtractFileFromBlock,                                                    \
    "Writes an entry of an open block below a folder, its path parts becoming folders. An empty "  \
    "folder (\"\") means the root of the current drive (\"\\media\\hero.png\"); to write below "   \
    "the current directory, give \".\". A file another program holds is not replaced, and the "    \
    "result is 6.",                                                                                \
    "7, 11", "EXTRACT FILE FROM BLOCK 1, \"media\\hero.png\", \".\"")                              \
  X(157, "LOAD OBJECT FROM BLOCK", "LSL", "?LoadObjectFromBlock@@YAXHKH@Z", "ID, File, Object",    \
    LoadObjectFromBlock, "Loads a 3D object from an entry of an open block.", "1, 7, 11",          \
    "LOAD OBJECT FROM BLOCK 1, \"ship.x\", 3")                                                     \
  X(158, "LOAD BITMAP FROM BLOCK", "LSL", "?LoadBitmapFromBlock@@YAXHKH@Z", "ID, File, Bitmap",    \
    LoadBitmapFromBlock, "Loads a bitmap from an entry of an open block.", "1, 7, 11",             \
    "LOAD BITMAP FROM BLOCK 1, \"map.bmp\", 2")                                                    \
  X(159, "LOAD IMAGE FROM BLOCK", "LSL", "?LoadImageFromBlock@@YAXHKH@Z", "ID, File, Image",       \
    LoadImageFromBlock, "Loads an image from an entry of an open block.", "1, 7, 11",              \
    "LOAD IMAGE FROM BLOCK 1, \"hero.bmp\", 5")                                                    \
  X(164, "GET FILE BLOCK EXISTS[", "LL", "?GetFileBlockExists@@YAHH@Z", "ID", GetFileBlockExists,  \
    "1 when the block number is in use (open or saved), otherwise 0.", "7",                        \
    "IF GET FILE BLOCK EXISTS(1) = 1 THEN PRINT \"in use\"")                                       \
  X(165, "GET FILE BLOCK SIZE[", "LL", "?GetFileBlockSize@@YAHH@Z", "ID", GetFileBlockSize,        \
    "Saves the block and returns its file's size in bytes, or -1 when the file cannot be read. "   \
    "The size is a 32-bit integer: a block of 2 GiB (2,147,483,648 bytes) or more reads as "       \
    "negative, its size less 4,294,967,296 (a block stays below 4 GiB).",                          \
    "7, 11", "bytes = GET FILE BLOCK SIZE(1)")                                                     \
  X(166, "GET FILE BLOCK COUNT[", "LL", "?GetFileBlockCount@@YAHH@Z", "ID", GetFileBlockCount,     \
    "Number of entries in an open block; 0 once it is saved, with the result 3 (the block is "     \
    "saved), so that it is not taken for an empty block.",                                         \
    "7, 11", "n = GET FILE BLOCK COUNT(1)")                                                        \
  X(167, "GET FILE BLOCK DATA EXISTS[", "LLS", "?GetFileBlockDataExists@@YAHHK@Z", "ID, File",     \
    GetFileBlockDataExists,                                                                        \
    "1 when an open block holds an entry of that name (letter case aside), otherwise 0.", "7, 11", \
    "IF GET FILE BLOCK DATA EXISTS(1, \"hero.bmp\") = 1 THEN PRINT \"found\"")                     \
  X(168, "GET FILE BLOCK KEY[", "LL", "?GetFileBlockKey@@YAHH@Z", "ID", GetFileBlockKey,           \
    "Always 1 for a block in use: the key cannot be read back.", "7, 11",                          \
    "k = GET FILE BLOCK KEY(1)")                                                                   \
  X(169, "GET FILE BLOCK COMPRESSION[", "LL", "?GetFileBlockCompression@@YAHH@Z", "ID",            \
    GetFileBlockCompression, "The block's compression level.", "7, 11",                            \
    "level = GET FILE BLOCK COMPRESSION(1)")                                                       \
  X(170, "CREATE FILE MAP", "LSL", "?CreateFileMap@@YAXHKK@Z", "", CreateFileMap,                  \
    "Attaches a map number to the named shared memory, creating it with the given data size "      \
    "when no process has it yet. A name that starts with the system's namespace \"Local\\\" or "   \
    "\"Global\\\" keeps its mutex and event there too: \"Local\\GameLink\" has the mutex "         \
    "\"Local\\MUTEX_GameLink\". GET FILE MAP RESULT says why a map did not attach.",               \
    "7", "CREATE FILE MAP 1, \"GameLink\", 4096")                                                  \
  X(171, "OPEN FILE MAP", "LS", "?OpenFileMap@@YAXHK@Z", "", OpenFileMap,                          \
    "Attaches a map number to the named shared memory that another program created. When none "    \
    "has the name, it makes a new map of the 8-byte header alone, in one page (GET FILE MAP "      \
    "CREATED gives 1, GET FILE MAP SIZE 4088), and a CREATE FILE MAP of the name in another "      \
    "program then shares that map, whatever data size it asks for.",                               \
    "7", "OPEN FILE MAP 1, \"GameLink\"")                                                          \
  X(172, "CLOSE FILE MAP", "L", "?CloseFileMap@@YAXH@Z", "", CloseFileMap,                         \
    "Checks the map number; the map stays attached (DESTROY FILE MAP releases it).", "7",          \
    "CLOSE FILE MAP 1")                                                                            \
  X(173, "DESTROY FILE MAP", "L", "?DestroyFileMap@@YAXH@Z", "", DestroyFileMap,                   \
    "Releases this program's hold on a map.", "7", "DESTROY FILE MAP 1")                           \
  X(174, "SET FILE MAP DWORD", "LLL", "?SetFileMapDWORD@@YAXHKK@Z", "", SetFileMapDWORD,           \
    "Stores a 32-bit integer at a byte offset of the map's data.", "7",                            \
    "SET FILE MAP DWORD 1, 0, score")                                                              \
  X(175, "SET FILE MAP STRING$", "LLS", "?SetFileMapString@@YAXHKK@Z", "", SetFileMapString,       \
    "Stores a string at a byte offset of the map's data: the 255 bytes from the offset are "       \
    "cleared, then the string's characters go in without a closing zero. So a shorter string "     \
    "also clears what lay in the rest of those 255 bytes, and a longer one is written whole, "     \
    "over whatever lies behind them (GET FILE MAP STRING$ reads back its first 255 "               \
    "characters). Nothing is written past the end of the map's memory.",                           \
    "7", "SET FILE MAP STRING$ 1, 8, name$")                                                       \
  X(176, "SET FILE MAP FLOAT", "LLF", "?SetFileMapFloat@@YAXHKM@Z", "", SetFileMapFloat,           \
    "Stores a float at a byte offset of the map's data.", "7", "SET FILE MAP FLOAT 1, 4, speed#")  \
  X(177, "GET FILE MAP DWORD[", "LLL", "?GetFileMapDWORD@@YAKHK@Z", "", GetFileMapDWORD,           \
    "Reads a 32-bit integer at a byte offset of the map's data.", "7",                             \
    "score = GET FILE MAP DWORD(1, 0)")                                                            \
  X(178, "GET FILE MAP STRING$[", "SLL", "?GetFileMapString@@YAKKHK@Z", "", GetFileMapString,      \
    "Reads a string at a byte offset of the map's data: the characters up to the first zero "      \
    "byte, at most 255.",                                                                          \
    "1, 2, 7", "name$ = GET FILE MAP STRING$(1, 8)")                                               \
  X(179, "GET FILE MAP FLOAT[", "FLL", "?GetFileMapFloat@@YAKHK@Z", "", GetFileMapFloat,           \
    "Reads a float at a byte offset of the map's data.", "7", "speed# = GET FILE MAP FLOAT(1, 4)") \
  X(187, "REMOVE FILE FROM BLOCK", "LS", "?RemoveFileFromBlock@@YAXHK@Z", "ID, File",              \
    RemoveFileFromBlock,                                                                           \
    "Removes an entry from an open block at once. The file is cut to its new length only when "    \
    "the block is saved or committed: until then it keeps its length, also after the last entry "  \
    "goes.",                                                                                       \
    "7, 11", "REMOVE FILE FROM BLOCK 1, \"old.txt\"")                                              \
  X(188, "WAIT FOR FILE MAP EVENT", "L", "?SetEventAndWait@@YAXH@Z", "", SetEventAndWait,          \
    "Clears the map's event, then waits up to 5 seconds for another process to set it: a signal "  \
    "given before the wait is not seen (FILE MAP EVENT sees it).",                                 \
    "7", "WAIT FOR FILE MAP EVENT 1")                                                              \
  X(189, "CLOSE FILE BLOCK", "L", "?CloseFileBlock@@YAXH@Z", "id", CloseFileBlock,                 \
    "Saves a block if it is open and frees its number. When its directory cannot be written, the " \
    "block stays open with its changes and its number in use, and the result says why.",           \
    "7", "CLOSE FILE BLOCK 1")                                                                     \
  X(190, "SET FILE MAP EVENT", "L", "?SetFileMapEvent@@YAXH@Z", "map", SetFileMapEvent,            \
    "Sets the map's event, so that a program waiting on the same map in WAIT FOR FILE MAP EVENT "  \
    "or FILE MAP EVENT wakes. The event stays set until a FILE MAP EVENT takes it or a WAIT FOR "  \
    "FILE MAP EVENT clears it. Does nothing on a map that did not attach or an empty number.",     \
    "7", "SET FILE MAP EVENT 1")                                                                   \
  X(191, "FILE MAP EVENT[", "LLL", "?FileMapEvent@@YAHHH@Z", "map, milliseconds", FileMapEvent,    \
    "Waits at most that many milliseconds for the map's event: 1 when it is set, also when it "    \
    "was set before the wait began, and the event is then cleared, so that one signal answers "    \
    "one wait; 0 when the time runs out. 0 milliseconds only looks; a negative time-out waits "    \
    "without end. A map that did not attach, or an empty number, gives 0 at once.",                \
    "7", "IF FILE MAP EVENT(1, 2000) = 1 THEN PRINT \"signalled\"")                                \
  X(192, "GET FILE MAP CREATED[", "LL", "?GetFileMapCreated@@YAHH@Z", "map", GetFileMapCreated,    \
    "1 when the map's CREATE FILE MAP or OPEN FILE MAP made new shared memory, 0 when it "         \
    "attached to memory that another program, or another map number, had made: a misspelt name "   \
    "gives 1. 0 for a map that did not attach or an empty number.",                                \
    "7", "IF GET FILE MAP CREATED(1) = 1 THEN PRINT \"no other program has the map\"")             \
  X(193, "GET FILE MAP SIZE[", "LL", "?GetFileMapSize@@YAHH@Z", "map", GetFileMapSize,             \
    "Bytes of the map's data area that reads and writes reach: the creator's data size and the "   \
    "8-byte header rounded up to whole pages of 4096 bytes, less the header (a data size of "      \
    "4088 gives 4088, one of 4096 gives 8184). 0 for a map that did not attach or an empty "       \
    "number.",                                                                                     \
    "7", "bytes = GET FILE MAP SIZE(1)")                                                           \
  X(194, "GET FILE BLOCK RESULT[", "LL", "?GetFileBlockResult@@YAHH@Z", "block",                   \
    GetFileBlockResult,                                                                            \
    "What the last command on the block number came to: 0 when it was done, else the number of "   \
    "the reason it did nothing (the table of reasons follows the commands). A number outside 0 "   \
    "to 255 gives 1. Every block command sets it but the two RESULT functions, which raise no "    \
    "error.",                                                                                      \
    "", "IF GET FILE BLOCK RESULT(1) <> 0 THEN PRINT GET FILE BLOCK RESULT$(1)")                   \
  X(195, "GET FILE BLOCK RESULT$[", "SL", "?GetFileBlockResult@@YAKKH@Z", "block",                 \
    GetFileBlockResultText,                                                                        \
    "The reason of GET FILE BLOCK RESULT in words, then \": \" and the file or entry name it "     \
    "concerns: \"no such entry: hero.bmp\". \"done\" when the command was done.",                  \
    "1, 2", "PRINT GET FILE BLOCK RESULT$(1)")                                                     \
  X(196, "GET FILE BLOCK ENTRY NAME$[", "SLL", "?GetFileBlockEntryName@@YAKKHH@Z", "block, index", \
    GetFileBlockEntryName,                                                                         \
    "The name of the entry at an index, from 0 to GET FILE BLOCK COUNT less 1, in the order of "   \
    "the block's directory; a folder's name ends in \"\\\". An index out of range, or a saved "    \
    "block, gives \"\" and sets the result.",                                                      \
    "1, 2, 7, 11", "name$ = GET FILE BLOCK ENTRY NAME$(1, 0)")                                     \
  X(197, "GET FILE BLOCK ENTRY SIZE[", "LLL", "?GetFileBlockEntrySize@@YAHHH@Z", "block, index",   \
    GetFileBlockEntrySize,                                                                         \
    "The size of the entry's data, in bytes, once extracted; 0 for a folder. An index out of "     \
    "range, or a saved block, gives 0 and sets the result.",                                       \
    "7, 11", "bytes = GET FILE BLOCK ENTRY SIZE(1, 0)")                                            \
  X(198, "GET FILE BLOCK ENTRY PACKED SIZE[", "LLL", "?GetFileBlockEntryPackedSize@@YAHHH@Z",      \
    "block, index", GetFileBlockEntryPackedSize,                                                   \
    "The bytes the entry's data take in the block: compressed, and for a keyed entry with the "    \
    "key's 12-byte header (an AES entry's 28 bytes of salt, check and authentication code). An "   \
    "index out of range, or a saved block, gives 0 and sets the result.",                          \
    "7, 11", "packed = GET FILE BLOCK ENTRY PACKED SIZE(1, 0)")                                    \
  X(199, "GET FILE BLOCK ENTRY FOLDER[", "LLL", "?GetFileBlockEntryFolder@@YAHHH@Z",               \
    "block, index", GetFileBlockEntryFolder,                                                       \
    "1 when the entry is a folder, 0 when it is a file. An index out of range, or a saved block, " \
    "gives 0 and sets the result.",                                                                \
    "7, 11", "IF GET FILE BLOCK ENTRY FOLDER(1, 0) = 1 THEN PRINT \"folder\"")                     \
  X(200, "GET FILE BLOCK ENTRY KEYED[", "LLL", "?GetFileBlockEntryKeyed@@YAHHH@Z", "block, index", \
    GetFileBlockEntryKeyed,                                                                        \
    "1 when the entry's data are encrypted with the traditional ZIP cipher, 2 when with AES, 0 "   \
    "when they are not encrypted; only the right key extracts an encrypted entry. An index out "   \
    "of range, or a saved block, gives 0 and sets the result.",                                    \
    "7, 11", "IF GET FILE BLOCK ENTRY KEYED(1, 0) = 1 THEN PRINT \"keyed\"")                       \
  X(201, "GET FILE BLOCK ENTRY TIME$[", "SLL", "?GetFileBlockEntryTime@@YAKKHH@Z", "block, index", \
    GetFileBlockEntryTime,                                                                         \
    "The time the entry carries, in local time, as \"YYYY-MM-DD hh:mm:ss\" (the seconds even): "   \
    "when its file was last written before it was added. An index out of range, or a saved "       \
    "block, gives \"\" and sets the result.",                                                      \
    "1, 2, 7, 11", "PRINT GET FILE BLOCK ENTRY TIME$(1, 0)")                                       \
  X(202, "GET FILE BLOCK ENTRY INDEX[", "LLS", "?GetFileBlockEntryIndex@@YAHHK@Z", "block, name",  \
    GetFileBlockEntryIndex,                                                                        \
    "The index of the entry that a name finds, as GET FILE BLOCK DATA EXISTS looks it up (letter " \
    "case aside), or -1 when none does or the block is saved.",                                    \
    "7, 11", "i = GET FILE BLOCK ENTRY INDEX(1, \"hero.bmp\")")                                    \
  X(203, "ADD FILE TO BLOCK", "LSS", "?AddFileToBlock@@YAXHKK@Z", "block, file, name",             \
    AddFileToBlockAs,                                                                              \
    "Adds a file or folder to an open block under a name of your choosing, replacing the entry "   \
    "of that name. Leading \"\\\" go, as from a path; the rest must be a plain name: one with a "  \
    "drive or another \":\", a \".\" or \"..\" part, a device name such as CON, or a character "   \
    "no file name may hold is refused, and nothing is added.",                                     \
    "7, 11", "ADD FILE TO BLOCK 1, \"C:\\Temp\\slot1.tmp\", \"saves\\slot1.sav\"")                 \
  X(204, "ADD FOLDER TO BLOCK", "LS", "?AddFolderToBlock@@YAXHK@Z", "block, folder",               \
    AddFolderToBlock,                                                                              \
    "Adds a folder and every file and folder below it to an open block, each as ADD FILE TO "      \
    "BLOCK would, in sorted name order, a folder before what it holds. The names start with the "  \
    "folder's own name (\"C:\\Game\\media\" gives \"media\\\", \"media\\hero.png\"...); a "        \
    "drive's root, \".\" and \"..\" have none, and the names start below them. Junctions and "     \
    "symbolic links are not followed, and the block's own file and journal are left out. The "     \
    "first file that cannot be added stops the command: what was added before it stays, and the "  \
    "result names it. A file given as the folder gives the result 23 (not a folder). The files "   \
    "are deflated on as many threads as SET FILE BLOCK THREADS allows, and the block is the same " \
    "byte for byte whatever their number.",                                                        \
    "7, 11", "ADD FOLDER TO BLOCK 1, \"media\"")                                                   \
  X(205, "EXTRACT ALL FROM BLOCK", "LS", "?ExtractAllFromBlock@@YAXHK@Z", "block, folder",         \
    ExtractAllFromBlock,                                                                           \
    "Writes every entry of an open block below a folder, each as EXTRACT FILE FROM BLOCK would. "  \
    "An empty folder is refused (it does not mean the drive's root here). An entry that cannot "   \
    "be extracted, such as one whose name would leave the folder, a damaged one or one without "   \
    "its key, is skipped and the others still are written; the result names the first skipped "    \
    "and GET FILE BLOCK SKIPPED tells how many were. The entries are inflated and checked on as "  \
    "many threads as SET FILE BLOCK THREADS allows; the files are written in directory order, "    \
    "each folder before what it holds.",                                                           \
    "7, 11", "EXTRACT ALL FROM BLOCK 1, \"C:\\Temp\\unpacked\"")                                   \
  X(206, "COMMIT FILE BLOCK", "L", "?CommitFileBlock@@YAXH@Z", "block", CommitFileBlock,           \
    "Saves the block's changes and keeps it open for more: what is committed survives a crash or " \
    "a power loss, and later changes can still be saved or dropped. Does nothing on a saved "      \
    "block but set the result.",                                                                   \
    "7, 11", "COMMIT FILE BLOCK 1")                                                                \
  X(207, "CHECK FILE BLOCK[", "LL", "?CheckFileBlock@@YAHH@Z", "block", CheckFileBlock,            \
    "1 when every entry of an open block decodes and matches its CRC-32, keyed entries with the "  \
    "block's key; else 0, and the result names the first entry that does not and why. Writes "     \
    "nothing. A saved block gives 0.",                                                             \
    "7, 11", "IF CHECK FILE BLOCK(1) = 0 THEN PRINT GET FILE BLOCK RESULT$(1)")                    \
  X(208, "CHECK FILE BLOCK FILE[", "LS", "?CheckFileBlockFile@@YAHK@Z", "file",                    \
    CheckFileBlockFile,                                                                            \
    "The reason OPEN FILE BLOCK would meet for a file, as a number of the table of reasons: 0 "    \
    "when it would open. The file is only read: no block number is used and no error is raised. "  \
    "A file that is not there gives 14 when its folder is there, and 22 when the folder is not: "  \
    "there CREATE FILE BLOCK would end the program with error 133, so make the folder first with " \
    "the host's own command, or choose another path.",                                             \
    "", "IF CHECK FILE BLOCK FILE(\"saves\\slot1.pak\") = 22 THEN PRINT \"no saves folder\"")      \
  X(209, "GET FILE MAP RESULT[", "LL", "?GetFileMapResult@@YAHH@Z", "map", GetFileMapResult,       \
    "What the last command on the map number came to: 0 when it was done, else the number of "     \
    "the reason it did nothing (the table of map reasons follows the commands). A number outside " \
    "0 to 255 gives 1. Every file map command sets it but the two RESULT functions, which raise "  \
    "no error.",                                                                                   \
    "", "IF GET FILE MAP RESULT(1) <> 0 THEN PRINT GET FILE MAP RESULT$(1)")                       \
  X(210, "GET FILE MAP RESULT$[", "SL", "?GetFileMapResult@@YAKKH@Z", "map", GetFileMapResultText, \
    "The reason of GET FILE MAP RESULT in words, then \": \" and the map's name: \"the name is "   \
    "refused: Local\\GameLink\". \"done\" when the command was done.",                             \
    "1, 2", "PRINT GET FILE MAP RESULT$(1)")                                                       \
  X(211, "SET FILE BLOCK CIPHER", "LL", "?SetFileBlockCipher@@YAXHH@Z", "block, cipher",           \
    SetFileBlockCipher,                                                                            \
    "Chooses the cipher with which the key encrypts the files added from now on, like the "        \
    "level for each block number: 1, the traditional ZIP cipher, which every ZIP tool reads but "  \
    "which an attack breaks in minutes, so it keeps only casual eyes out; 2, AES-256 (WinZip's "   \
    "AES form, which 7-Zip, WinZip and bsdtar read with the key as the password), which holds "    \
    "against such attacks. Below 1 counts as 1, above 2 as 2. A new block starts with 1; OPEN "    \
    "keeps the number's choice. Files are extracted with whichever cipher they were added with.",  \
    "7, 11", "SET FILE BLOCK CIPHER 1, 2")                                                         \
  X(212, "ADD STRING TO BLOCK", "LSS", "?AddStringToBlock@@YAXHKK@Z", "block, text, name",         \
    AddStringToBlock,                                                                              \
    "Stores a string's characters, byte for byte, as a file entry of an open block under a name "  \
    "of your choosing, as ADD FILE TO BLOCK with a name stores a file: the same rules for the "    \
    "name, the block's level and key, and the entry of that name replaced. The entry's time is "   \
    "now and it has a normal file's attributes. No scratch file is written.",                      \
    "7, 11", "ADD STRING TO BLOCK 1, state$, \"saves\\slot1.sav\"")                                \
  X(213, "GET FILE BLOCK STRING$[", "SLS", "?GetFileBlockString@@YAKKHK@Z", "block, name",         \
    GetFileBlockString,                                                                            \
    "The content of an entry of an open block as a string, decrypted with the block's key and "    \
    "checked against its CRC-32; a folder gives \"\". An entry larger than 16 MiB (16,777,216 "    \
    "bytes), or holding a zero byte, which would end the string early, gives \"\" and sets the "   \
    "result, as does one that cannot be read: it is never cut short.",                             \
    "1, 2, 7, 11", "state$ = GET FILE BLOCK STRING$(1, \"saves\\slot1.sav\")")                     \
  X(214, "ADD FOLDER TO BLOCK", "LSL", "?AddFolderToBlock@@YAXHKH@Z", "block, folder, goOn",       \
    AddFolderToBlockGoingOn,                                                                       \
    "As ADD FOLDER TO BLOCK with two arguments; with goOn not 0, a file that cannot be added "     \
    "(locked, unreadable, gone, its name refused) or a folder below the first that cannot be "     \
    "listed is skipped and the rest still go in. GET FILE BLOCK SKIPPED tells how many were "      \
    "skipped and the result names the first. With goOn 0 the first failure stops the command.",    \
    "7, 11", "ADD FOLDER TO BLOCK 1, \"media\", 1")                                                \
  X(215, "GET FILE BLOCK SKIPPED[", "LL", "?GetFileBlockSkipped@@YAHH@Z", "block",                 \
    GetFileBlockSkipped,                                                                           \
    "How many items the last ADD FOLDER TO BLOCK or EXTRACT ALL FROM BLOCK on the block skipped; " \
    "0 after one that stopped instead, and for a number out of range or not in use. Like GET "     \
    "FILE BLOCK RESULT it raises no error and leaves the result as it was.",                       \
    "", "PRINT GET FILE BLOCK SKIPPED(1); \" skipped, the first: \"; GET FILE BLOCK RESULT$(1)")   \
  X(216, "SET FILE BLOCK ENTRY COMMENT", "LSS", "?SetFileBlockEntryComment@@YAXHKK@Z",             \
    "block, name, comment", SetFileBlockEntryComment,                                              \
    "Sets the comment ZIP tools show for an entry of an open block; \"\" removes it. Saved with "  \
    "the block's next commit like every change. It is stored in the OEM code page, as names are; " \
    "a letter that code page lacks goes in as \"?\", with the whole comment in UTF-8 in the "      \
    "extra field tools read for it (in UTF-8 alone for an entry whose name is stored so). One "    \
    "longer than 65,535 bytes once stored is refused and nothing changes.",                        \
    "7, 11", "SET FILE BLOCK ENTRY COMMENT 1, \"saves\\slot1.sav\", \"Chapter 3, the harbour\"")   \
  X(217, "GET FILE BLOCK ENTRY COMMENT$[", "SLS", "?GetFileBlockEntryComment@@YAKKHK@Z",           \
    "block, name", GetFileBlockEntryComment,                                                       \
    "The comment of an entry of an open block, \"\" when it has none. No such entry, or a "        \
    "comment holding a zero byte, gives \"\" and sets the result.",                                \
    "1, 2, 7, 11", "PRINT GET FILE BLOCK ENTRY COMMENT$(1, \"saves\\slot1.sav\")")                 \
  X(218, "SET FILE BLOCK COMMENT", "LS", "?SetFileBlockComment@@YAXHK@Z", "block, comment",        \
    SetFileBlockComment,                                                                           \
    "Sets the block's own comment, which ZIP tools show for the whole file; \"\" removes it. "     \
    "Saved with the next commit. It is stored in the OEM code page: a comment with a letter that " \
    "code page lacks, longer than 65,535 characters, or holding the characters that mark the end " \
    "of a ZIP file's directory (\"PK\", CHR$(5), CHR$(6)) is refused and nothing changes.",        \
    "7, 11", "SET FILE BLOCK COMMENT 1, \"Saves of The Lighthouse\"")                              \
  X(219, "GET FILE BLOCK COMMENT$[", "SL", "?GetFileBlockComment@@YAKKH@Z", "block",               \
    GetFileBlockComment,                                                                           \
    "The block's own comment, \"\" when it has none or the block is saved (which sets the "        \
    "result).",                                                                                    \
    "1, 2, 7, 11", "PRINT GET FILE BLOCK COMMENT$(1)")                                             \
  X(220, "REMOVE FOLDER FROM BLOCK", "LS", "?RemoveFolderFromBlock@@YAXHK@Z", "block, folder",     \
    RemoveFolderFromBlock,                                                                         \
    "Removes a folder of an open block and everything below it (its files and folders, at any "    \
    "depth, letter case aside) in one change, whose bytes behind move down once: a crash keeps "   \
    "all of them or none. A file of the folder's name is no folder and stays. No entry at or "     \
    "below the folder gives result 4 and nothing changes.",                                        \
    "7, 11", "REMOVE FOLDER FROM BLOCK 1, \"saves\\old\"")                                         \
  X(221, "OPEN FILE BLOCK TO READ", "SL", "?OpenFileBlockToRead@@YAXKH@Z", "file, block",          \
    OpenFileBlockToRead,                                                                           \
    "Opens a block file to read only, with the standard key, while another program (the game) "    \
    "may have it open and be changing it: a launcher listing the saves, a patcher reading the "    \
    "data pack. The block holds the file's last committed state, read at once and kept: a change " \
    "under way, or one a crash left behind, is not seen, and nothing of the file or its journal "  \
    "is written, played back or removed. The file is shared, so the other program goes on as if "  \
    "no one read it. ADD, REMOVE, COMMIT and the comment commands do nothing and give result 31; " \
    "SAVE and CLOSE only close. When the file was being changed at every try, the result is 30; "  \
    "try again a moment later. A file that cannot be opened raises no error: the result tells "    \
    "why, and the number holds a saved block. Error 11 comes only when memory for the block runs " \
    "out.",                                                                                        \
    "7, 11", "OPEN FILE BLOCK TO READ \"saves\\slot1.pak\", 2")                                    \
  X(222, "CHECK FILE BLOCK TO READ[", "LS", "?CheckFileBlockToRead@@YAHK@Z", "file",               \
    CheckFileBlockToRead,                                                                          \
    "The reason OPEN FILE BLOCK TO READ would meet for a file, as a number of the table of "       \
    "reasons: 0 when it would open, 30 when the file was being changed at every try. It reads "    \
    "the file as that command does; no block number is used and no error is raised. CHECK "        \
    "FILE BLOCK "                                                                                  \
    "FILE still tells what OPEN FILE BLOCK would meet, which is 15 while the game has the file.",  \
    "", "IF CHECK FILE BLOCK TO READ(\"saves\\slot1.pak\") = 0 THEN PRINT \"readable\"")           \
  X(226, "SET FILE BLOCK THREADS", "L", "?SetFileBlockThreads@@YAXH@Z", "threads",                 \
    SetFileBlockThreads,                                                                           \
    "The most threads ADD FOLDER TO BLOCK and EXTRACT ALL FROM BLOCK deflate and inflate on; at "  \
    "first, and for 0 or less, as many as the machine has processors. 1 does all their work on "   \
    "the program's own thread, which is one of the count: it reads and writes every file, in the " \
    "command's order, and deflates or inflates too rather than wait, so the block, the files and " \
    "the results are the same byte for byte whatever the count. The threads start inside the "     \
    "command and are gone before it returns: the program never sees one, and nothing of the host " \
    "is called from one. Each holds at most 48 MiB of file data in flight, 192 MiB in all; a "     \
    "file larger than that is compressed on the program's thread. EXTRACT ALL uses two beside "    \
    "the program's at most: its time goes on making files. When memory runs short, the command "   \
    "goes on with fewer threads.",                                                                 \
    "", "SET FILE BLOCK THREADS 2")

// X is applied to these rows with three arguments, not the nine of a command row, so one macro
// cannot serve both lists. Without an id, a keyword phrase or a type string, a row here has
// nothing to make a string-table row from. The decorated name carries the signature, so the two
// must change together: in "?ReceiveCoreDataPtr@@YAXPAX@Z", YA is a __cdecl function, X its void
// result and PAX a 32-bit void pointer parameter, while YAHXZ returns int and takes nothing. Each
// line but the last needs its closing backslash, and a // comment between rows would swallow the
// rows after it.
#define VANTREL_ENTRY_POINTS(X)                                                                    \
  X("?ReceiveCoreDataPtr@@YAXPAX@Z", ReceiveCoreDataPtr,                                           \
    "Takes the host's core data record; reads the message file.")                                  \
  X("?GetAssociatedDLLs@@YAHXZ", GetAssociatedDLLs, "Returns 2.")                                  \
  X("?Destructor@@YAXXZ", Destructor,                                                              \
    "Drops the unsaved changes of every block: each changed block file goes back to what it held " \
    "when the block was last saved, created or opened. File maps stay attached until the "         \
    "process ends.")
