# The layers of the plug-in and the folders around them: the one table of
# which folder's code may include which folder's headers. Each row is a
# folder at the top of the tree, its name in the messages, and the folders
# it may include directly (its own always).
#
# Two things read it. The build (CMakeLists.txt) gives each folder an
# include directory of its own that holds only the folder and what it may
# reach, directly or through the headers it includes: an include of a layer
# above finds no file, in the native build as in the cross one. The include
# check (check_layers.cmake, run by every build and by ./run lint) reads
# every #include "..." of the tree against the direct edges below and names
# both folders of an edge that is not in the table.
#
# An include names its folder first ("zip/archive.h"); a name without one
# ("archive_builder.h", "commands.rc") is a file beside the includer or a
# generated one, and ".." climbs out of the folder: the check refuses it.
#
# vantrel_layer(folder "name in messages" [folders it may include...])
# vantrel_outside(folder "name in messages" [folders it may include...])

# The platform: the interface the format and the block core work through
# (platform.h: files, paths, names, random bytes) and its implementations
# (Win32, POSIX, in-memory), with the owner of Win32 handles. It is the
# lowest layer: the interface speaks of files, paths and the system's
# numbers, not of archives, so a platform sees none of the format's error
# codes. It hands up the system's number of a failed call with its cause
# (system_error.h), which only the platform that gave the number can read;
# what that means for an archive is the format's to decide.
vantrel_layer(platform "the platform")

# The ZIP format: records, reading, writing, encryption, the journal; over
# zlib and the platform interface, never the operating system.
vantrel_layer(zip "the ZIP format" platform)

# The block core: the block table, its archives, entry names, the name
# index, results; over the format, on whatever platform it is handed.
vantrel_layer(blocks "the block core" zip platform)

# The host services: the host's record, its strings and allocator, runtime
# errors and the message file, the checklist, component look-ups, the
# current directory. They know nothing of blocks, maps or platforms, so
# every command layer can report through them.
vantrel_layer(host "the host services")

# The command layers: thin exports over the layers below. The block
# commands are where the block core meets the Win32 platform (the plug-in's
# one block table); the file maps own their handles through the platform's
# handle owners; the system queries call the system alone.
vantrel_layer(blockcommands "the block commands" blocks platform host)
vantrel_layer(filemap "the file map commands" platform host)
vantrel_layer(sysinfo "the system queries" host)

# The command table, the one source of the export list, the string table
# and the reference; the reference names the block results, the file map
# results and the runtime errors, so it reads their lists (each a header
# free of the system) in the block core, the file maps and the host
# services.
vantrel_layer(resources "the command table" blocks filemap host)

# The plug-in's face: the entry points and the compile-time check of every
# export's signature against the table.
vantrel_layer(plugin "the plug-in's face" blockcommands filemap sysinfo host resources)

# Around the DLL, not layers of it.
#
# The tests reach every layer they test, the stand-in host that loads the
# DLL and their own support.
vantrel_outside(tests "the tests"
  platform zip blocks host blockcommands filemap sysinfo resources plugin standin)
# The stand-in host knows the plug-in only as a DLL: its command table, its
# exports by name, its imports.
vantrel_outside(standin "the stand-in host")
# The benchmarks: the DLL through the stand-in host, and the format on the
# platforms for the native figures and the limits.
vantrel_outside(bench "the benchmarks" standin zip platform)
# The fuzz targets: the format on the in-memory platform, and the tests'
# fault-injecting and crashing platforms.
vantrel_outside(fuzz "the fuzz targets" zip platform tests)
# The release packager: the format on the POSIX platform.
vantrel_outside(tools "the release packager" zip platform)
