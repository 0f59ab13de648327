// How the layer reports a failure: one code that says what went wrong, in
// the terms a caller reports to the game's developer, and the system's own
// number where a platform call gave one. The lowest layer that finds the
// failure sets the archive's one Error, once; every caller above returns
// false and passes it up untouched.
#pragma once

#include <cstdint>

#include "platform/system_error.h"

namespace zip {

enum class ErrorCode {
  None,
  // Opening or creating the archive file.
  ArchiveMissing,       // Open: nothing at the path, or a folder on the way is missing
  CannotOpenArchive,    // Open, Create: the system refuses the file: another program holds
                        // it, it is read-only, access is denied, or a folder cannot hold it
  NotAnArchive,         // Open: no end record where one must be (another kind of file, or
                        // an archive cut short)
  DirectoryDamaged,     // Open: the end record and the central records contradict each
                        // other or the file
  JournalUnusable,      // Open: beside the file stands a journal of unsaved changes that
                        // belongs to another file (and the file is no archive without it),
                        // or that cannot be played back
  JournalUnreadable,    // Open: the journal beside the file cannot be read now (another
                        // program holds it, access is denied) or was written by a later
                        // version; it is left alone
  JournalCannotBeMade,  // AddFile, RemoveEntry, Close: no journal can be made beside the
                        // file (a folder or a file that is no journal at its name, a
                        // folder that takes no new file); nothing was written
  // Adding a file.
  SourceMissing,     // AddFile: nothing at the source path
  SourceLocked,      // AddFile: another program holds or locks the source, or access to
                     // it is denied
  SourceUnreadable,  // AddFile: the source cannot be opened for another reason, or a
                     // read of it fails
  NameRefused,       // AddFile: an empty name, or one whose stored form is empty or
                     // longer than 65,535 bytes
  ArchiveFull,       // AddFile: the directory holds 65,535 entries, the source holds
                     // 4 GiB - 1 bytes or more (sizes of all ones mean Zip64), or the
                     // entry would take the file past its largest size (4 GiB - 1, or
                     // lower if set)
  // Reading an entry.
  NoSuchEntry,   // RemoveEntry, ExtractEntry: no entry at that index
  WrongKey,      // ExtractEntry, Verify: a keyed entry and no key, or a key that fails
                 // the key check
  EntryDamaged,  // ExtractEntry, Verify, RemoveEntry: the data fail their CRC-32 or
                 // size, the Deflate data do not decode, the local header contradicts
                 // the directory, or the file ends inside the entry
  Unsupported,   // Open, ExtractEntry, Verify: several disks, a file over 4 GiB, a
                 // Zip64 value that 32 bits cannot hold (or over 65,535 entries), a
                 // method other than stored and Deflate (bzip2, LZMA, AES), strong
                 // encryption
  ReadFailed,    // any command: a read of the archive file fails
  // Writing.
  DiskFull,               // AddFile, RemoveEntry, Close, ExtractEntry: no room on the
                          // volume for what is written
  WriteFailed,            // the same commands: a write, seek or truncation fails otherwise
  CannotMakeDestination,  // ExtractEntry: a folder on the way, the file or its scratch
                          // file cannot be created, or an existing file cannot be replaced
  DestinationLocked,      // ExtractEntry: the existing file to replace is held by another
                          // program, or access to it is denied
  Closed,                 // AddFile, RemoveEntry, ExtractEntry, Verify: the archive is not
                          // open
  // Comments.
  CommentRefused,  // SetComment, SetEntryComment: longer than 65,535 bytes once stored,
                   // an archive comment that holds the end record's signature or a
                   // letter the OEM code page lacks
  // Archives opened to read only.
  ReadOnly,    // AddFile, RemoveEntry, SetComment, Commit...: the archive was opened
               // to read only and changes nothing
  WriterBusy,  // OpenToRead: another program was changing the file at every try,
               // so no committed state could be read whole
};

struct Error {
  ErrorCode code = ErrorCode::None;
  uint32_t systemError = 0;  // the platform's own number where one was given, else 0

  // Records a failure where it is found and returns false, so that the
  // finder writes `return error->Set(...)`. The first failure stands: a
  // clean-up that fails on the way back up does not overwrite it.
  bool Set(ErrorCode failure, SystemError system = {}) {
    if (code == ErrorCode::None) {
      code = failure;
      systemError = system.number;
    }
    return false;
  }
  // The same for a failed platform call whose cause (as the platform that
  // gave the number tells it) decides the code.
  bool SetFromArchiveOpen(SystemError system);  // ArchiveMissing or CannotOpenArchive
  bool SetFromSource(SystemError system);       // SourceMissing, SourceLocked or SourceUnreadable
  bool SetFromWrite(SystemError system);        // DiskFull or WriteFailed
  bool SetFromDestination(SystemError system);  // DiskFull or CannotMakeDestination
  // DestinationLocked, DiskFull or CannotMakeDestination
  bool SetFromReplace(SystemError system);
};

}  // namespace zip
