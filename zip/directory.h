// The archive's directory in memory, and reading it from and writing it to
// the file: the central records and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zip/error.h"
#include "zip/records.h"

namespace zip {

// A block holds at most this many entries: the end record counts in 16 bits
// and Zip64 is never written. A full block's count is 0xffff, which readers
// take for itself where no Zip64 end record stands before the end record.
constexpr size_t kMaxEntries = 65535;

struct EntryRecord {
  CentralRecord record;    // the length fields follow the strings below when written
  std::string storedName;  // the bytes in the file
  std::string extra;       // central extra field, kept from the file but for its Zip64 values
  std::string comment;     // file comment, kept from the file
  std::string name;        // in-memory form: read or added
  bool isDirectory = false;
};

struct Directory {
  std::vector<EntryRecord> entries;  // in directory order
  std::string comment;               // the archive comment
  uint64_t dataEnd = 0;              // where entry data end: the next local header goes here
};

inline uint64_t CentralRecordBytes(const EntryRecord& entry) {
  return kCentralRecordSize + entry.storedName.size() + entry.extra.size() + entry.comment.size();
}

// The in-memory name of an entry read from the file: converted from its
// code page and made plain (plain_names.h), so "/" reads as "\" (a
// folder's "saves/" reads as "saves\") and "./a/../b" as "b".
std::string ReadFormOfName(Platform& platform, const std::string& stored, bool utf8);

// Reads and checks the end record (and the Zip64 end record and locator
// before it, if any), the central directory and the extent of every entry's
// local header and data against the file. Zip64 values are taken into the
// records' 32-bit fields. False, with the reason, for anything that is not
// a sound single-disk archive whose every value fits those fields.
bool ReadDirectory(File& file, Platform& platform, Directory* directory, Error* error);

// Writes the central directory and the end record at `dataEnd` and cuts the
// file after them: a plain 32-bit directory, whatever Zip64 records the
// file had.
bool WriteDirectory(File& file, const Directory& directory, Error* error);

}  // namespace zip
