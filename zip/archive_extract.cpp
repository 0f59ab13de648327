// Extraction: an entry written out to a folder or a file. A file's data go
// to a scratch file beside the destination, which then takes the
// destination's place.
#include "zip/archive.h"

#include <vector>

#include "zip/entry_reader.h"
#include "zip/folders.h"
#include "zip/records.h"
#include "zip/stream_stages.h"

namespace zip {
namespace {

uint32_t DosTimeOf(const CentralRecord& r) {
  return (uint32_t{r.modDate} << 16) | r.modTime;
}

// The bytes held data gave through the pipeline, written to `out`, then the
// failure the pipeline met after them, if any: the same result, in the
// same order, as running the pipeline on the file itself.
bool PassOn(const std::vector<uint8_t>& output, const Error& failure, File& out, Error* error) {
  FileSink sink(out, UINT64_MAX, error);
  if (!output.empty() && !sink.Put(output.data(), output.size())) return false;
  if (failure.code != ErrorCode::None) {
    *error = failure;
    return false;
  }
  return true;
}

// The whole scratch file, still open, stamped with the entry's time and
// attributes and renamed over the destination through the handle that
// wrote it. False where the system refuses either; *stamped says whether
// the stamp took.
bool StampAndMoveThroughHandle(File& out, const CentralRecord& r,
                               const std::string& destinationPath, bool* stamped) {
  *stamped = out.Stamp(DosTimeOf(r), r.externalAttributes);
  return *stamped && out.MoveOver(destinationPath);
}

}  // namespace

std::unique_ptr<File> ZipArchive::OpenScratchFor(const std::string& destination, std::string* name,
                                                 SystemError* systemError) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[4];
    platform_.RandomBytes(random, sizeof random);
    *name = destination + ".~";
    for (uint8_t b : random) {
      name->push_back(kHex[b >> 4]);
      name->push_back(kHex[b & 15]);
    }
    // Made only where nothing stands: one opening, no look first.
    if (std::unique_ptr<File> file = platform_.OpenFile(*name, Access::ExtractNew, systemError))
      return file;
    FileInfo info;
    if (!platform_.GetInfo(*name, &info)) return nullptr;  // refused for another reason
  }
  *systemError = {};
  return nullptr;
}

bool ZipArchive::ExtractEntry(size_t index, const std::string& destinationPath, EntryAhead* ahead) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const EntryRecord& entry = directory_.entries[index];
  if (entry.isDirectory) return ExtractFolder(entry.record, destinationPath);
  return ExtractFile(entry, destinationPath, ahead);
}

bool ZipArchive::ExtractFolder(const CentralRecord& r, const std::string& destinationPath) {
  CreatedFolders folders(platform_);  // taken away again unless kept
  if (!folders.CreateMissing(destinationPath, true))
    return error_.Set(ErrorCode::CannotMakeDestination);
  folders.Keep();
  platform_.SetAttributes(destinationPath, r.externalAttributes);
  return true;
}

bool ZipArchive::ExtractFile(const EntryRecord& entry, const std::string& destinationPath,
                             EntryAhead* ahead) {
  const CentralRecord& r = entry.record;

  CreatedFolders folders(platform_);  // taken away again unless kept
  EntryKeys keys;
  EntryDataLayout layout;
  if (ahead && !ahead->opened) {
    error_ = ahead->openFailure;
    return false;
  }
  if (!ahead && !OpenData(entry, &keys, &layout)) return false;
  // The data, decoded now or ahead, into the open destination.
  const auto produce = [&](File* out) {
    if (ahead) return PassOn(ahead->output, ahead->decodeError, *out, &error_);
    return ReadEntryData(*file_, layout, keys.pkware.get(), out, &error_);
  };

  // Nothing has been written so far; from here on a failure takes away
  // whatever this extraction made, the folders on the way included.
  // The data go to a scratch file beside the destination, created new (so
  // that nothing else is overwritten), get their time and attributes
  // through the handle that wrote them, and replace the destination in one
  // rename once whole: a process killed on the way leaves the old file or
  // none under the name, never a part, and an AES entry appears only once
  // its authentication code, read after its data, has checked out. A power
  // loss is another matter: no file is flushed, so the system may keep the
  // name and lose data.
  std::string scratch;
  SystemError systemError;
  std::unique_ptr<File> out = folders.OpenMakingFolders(destinationPath, &systemError, [&] {
    return OpenScratchFor(destinationPath, &scratch, &systemError);
  });
  if (!out) return error_.SetFromDestination(systemError);
  const bool ok = produce(out.get());
  bool stamped = false;
  if (ok && StampAndMoveThroughHandle(*out, r, destinationPath, &stamped)) {
    folders.Keep();
    return true;
  }
  out.reset();  // closed before it is removed or renamed
  if (!ok) {
    platform_.RemoveFile(scratch);
    return false;
  }
  if (!StampAndReplaceByPath(scratch, destinationPath, r, stamped)) return false;
  folders.Keep();
  return true;
}

bool ZipArchive::StampAndReplaceByPath(const std::string& scratch,
                                       const std::string& destinationPath, const CentralRecord& r,
                                       bool stamped) {
  if (!stamped) {
    platform_.SetModificationTime(scratch, DosTimeOf(r));
    platform_.SetAttributes(scratch, r.externalAttributes);
  }
  FileInfo existing;
  const bool hadFile = platform_.GetInfo(destinationPath, &existing);
  if (hadFile && existing.isDirectory) {
    platform_.SetAttributes(scratch, kAttributeNormal);
    platform_.RemoveFile(scratch);
    return error_.Set(ErrorCode::CannotMakeDestination);
  }
  // A read-only file at the destination is replaced too.
  if (hadFile) platform_.SetAttributes(destinationPath, kAttributeNormal);
  if (!platform_.ReplaceFile(scratch, destinationPath)) {
    // Read at once: the clean-up below makes calls of its own. The
    // attributes were cleared, so a refusal here is another program's hold
    // (or the system's rights), which is not a destination that cannot be
    // made.
    const SystemError systemError = platform_.LastReplaceError();
    if (hadFile) platform_.SetAttributes(destinationPath, existing.attributes);
    platform_.SetAttributes(scratch, kAttributeNormal);
    platform_.RemoveFile(scratch);
    return error_.SetFromReplace(systemError);
  }
  return true;
}

}  // namespace zip
