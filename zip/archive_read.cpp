// Reading an open archive: finding an entry's data behind its local
// header, opening them with their keys, reading them ahead for the
// workers, decoding and checking them into memory or nowhere (verifying),
// the comments read, and the look at a file that says whether it opens.
#include "zip/archive.h"

#include <cstring>
#include <vector>

#include "zip/aes_crypto.h"
#include "zip/archive_held.h"
#include "zip/comments.h"
#include "zip/entry_reader.h"
#include "zip/memory_file.h"
#include "zip/pkware_crypto.h"
#include "zip/records.h"
#include "zip/rollback_journal.h"

namespace zip {

void EntryAhead::Decode() {
  decodeError = RunHeld(&data, readFailed, readError, &output,
                        [this](File& source, File& out, Error* failure) {
                          ReadEntryData(source, layout, keys.pkware.get(), &out, failure);
                        });
  decoded = true;
}

uint64_t EntryAhead::Cost() const {
  return data.capacity() + output.capacity();
}

bool ZipArchive::LocateData(const EntryRecord& entry, uint64_t* dataOffset, uint16_t* localFlags) {
  const CentralRecord& r = entry.record;
  const uint64_t start = r.localHeaderOffset;
  // The header and the name it should hold, in one read.
  std::vector<uint8_t> bytes(kLocalHeaderSize + entry.storedName.size());
  uint32_t got = 0;
  if (!file_->Seek(start) || !file_->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got))
    return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
  LocalHeader local;
  if (got < kLocalHeaderSize || !ParseLocalHeader(bytes.data(), &local))
    return error_.Set(ErrorCode::EntryDamaged);
  if (local.method != r.method || (local.flags & kFlagEncrypted) != (r.flags & kFlagEncrypted) ||
      local.nameLength != entry.storedName.size())
    return error_.Set(ErrorCode::EntryDamaged);
  if (got != bytes.size() || (!entry.storedName.empty() &&
                              std::memcmp(bytes.data() + kLocalHeaderSize, entry.storedName.data(),
                                          entry.storedName.size()) != 0))
    return error_.Set(ErrorCode::EntryDamaged);
  *dataOffset = start + kLocalHeaderSize + local.nameLength + local.extraLength;
  if (*dataOffset + r.compressedSize > RegionEnd(start)) return error_.Set(ErrorCode::EntryDamaged);
  *localFlags = local.flags;
  // Sizes of all ones stand for the values in the extra field, which then
  // has to be read; it ends where the data begin.
  const bool checked = !(local.flags & kFlagDataDescriptor);
  bool atData = local.extraLength == 0;
  if (checked && (local.compressedSize == kZip64Marker || local.uncompressedSize == kZip64Marker)) {
    std::string extra(local.extraLength, '\0');
    if (!file_->Read(&extra[0], local.extraLength, &got))
      return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
    if (got != extra.size() ||
        ResolveZip64Values(extra, &local.uncompressedSize, &local.compressedSize, nullptr) !=
            Zip64Values::kFit)
      return error_.Set(ErrorCode::EntryDamaged);
    atData = true;
  }
  if (checked && (local.crc32 != r.crc32 || local.compressedSize != r.compressedSize ||
                  local.uncompressedSize != r.uncompressedSize))
    return error_.Set(ErrorCode::EntryDamaged);
  return atData || file_->Seek(*dataOffset) ||
         error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
}

// Checks that the entry can be read and, for an encrypted one, that the
// password passes the key check; leaves the file at the start of the data
// proper, and says in `layout` how they are to be read.
bool ZipArchive::OpenData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout) {
  const CentralRecord& r = entry.record;
  if (r.method == kMethodAes) return OpenAesData(entry, keys, layout);
  if (r.method != kMethodStored && r.method != kMethodDeflate)
    return error_.Set(ErrorCode::Unsupported);
  if (r.flags & kFlagStrongEncryption) return error_.Set(ErrorCode::Unsupported);
  uint64_t dataOffset = 0;
  uint16_t localFlags = 0;
  if (!LocateData(entry, &dataOffset, &localFlags)) return false;
  layout->method = r.method;
  layout->dataSize = r.compressedSize;
  layout->uncompressedSize = r.uncompressedSize;
  layout->crc32 = r.crc32;
  if (r.flags & kFlagEncrypted) {
    if (password_.empty()) return error_.Set(ErrorCode::WrongKey);
    if (layout->dataSize < kEncryptionHeaderSize) return error_.Set(ErrorCode::EntryDamaged);
    keys->pkware = std::make_unique<PkwareKeys>(password_);
    uint8_t check = EncryptionCheckByte(localFlags, r.crc32, r.modTime);
    if (!PassEncryptionHeader(*file_, *keys->pkware, check, &error_)) return false;
    layout->dataSize -= kEncryptionHeaderSize;
  }
  return true;
}

// An AES entry: its field must say how it is made, the password's keys
// must give its verifier, and its data must have room for the salt,
// verifier and code. A field of another vendor or an unknown version or
// strength is a feature the layer lacks (Unsupported); a method-99 entry
// without the field, or not marked encrypted, contradicts itself
// (EntryDamaged). The verifier lets one wrong password in 65,536 through;
// its data then fail the authentication code and read as damaged.
bool ZipArchive::OpenAesData(const EntryRecord& entry, EntryKeys* keys, EntryDataLayout* layout) {
  const CentralRecord& r = entry.record;
  AesField field;
  switch (FindAesField(entry.extra, &field)) {
    case AesFieldStatus::kFound: break;
    case AesFieldStatus::kUnsupported: return error_.Set(ErrorCode::Unsupported);
    case AesFieldStatus::kMissing:
    case AesFieldStatus::kDamaged: return error_.Set(ErrorCode::EntryDamaged);
  }
  if (field.method != kMethodStored && field.method != kMethodDeflate)
    return error_.Set(ErrorCode::Unsupported);
  if (r.flags & kFlagStrongEncryption) return error_.Set(ErrorCode::Unsupported);
  if (!(r.flags & kFlagEncrypted)) return error_.Set(ErrorCode::EntryDamaged);
  uint64_t dataOffset = 0;
  uint16_t localFlags = 0;
  if (!LocateData(entry, &dataOffset, &localFlags)) return false;
  if (password_.empty()) return error_.Set(ErrorCode::WrongKey);
  const size_t saltSize = AesSaltSize(field.strength);
  if (r.compressedSize < AesOverhead(field.strength)) return error_.Set(ErrorCode::EntryDamaged);
  uint8_t header[kAesMaxSaltSize + kAesVerifierSize];
  uint32_t got = 0;
  const uint32_t headerSize = static_cast<uint32_t>(saltSize + kAesVerifierSize);
  if (!file_->Read(header, headerSize, &got))
    return error_.Set(ErrorCode::ReadFailed, file_->LastSystemError());
  if (got != headerSize) return error_.Set(ErrorCode::EntryDamaged);
  keys->aes = std::make_unique<AesEntryKeys>();
  if (!keys->aes->Derive(platform_.Cryptography(), platform_.AnsiToUtf8(password_), field.strength,
                         header, &error_))
    return false;
  if (std::memcmp(keys->aes->verifier(), header + saltSize, kAesVerifierSize) != 0)
    return error_.Set(ErrorCode::WrongKey);
  layout->method = field.method;
  layout->dataSize = r.compressedSize - AesOverhead(field.strength);
  layout->uncompressedSize = r.uncompressedSize;
  layout->crc32 = r.crc32;
  layout->checkCrc = field.version == kAesVersion1;
  layout->aes = keys->aes.get();
  return true;
}

bool ZipArchive::ReadEntryAhead(size_t index, uint64_t holdLimit, EntryAhead* ahead) {
  error_ = {};
  if (!file_ || index >= directory_.entries.size()) return false;
  const EntryRecord& entry = directory_.entries[index];
  const CentralRecord& r = entry.record;
  if (entry.isDirectory || uint64_t{r.compressedSize} + r.uncompressedSize > holdLimit)
    return false;
  ahead->data.reserve(r.compressedSize);
  ahead->output.reserve(r.uncompressedSize);
  if (!OpenData(entry, &ahead->keys, &ahead->layout)) {
    ahead->openFailure = error_;
    error_ = {};
    return true;
  }
  ahead->opened = true;
  // An AES entry's authentication code follows its data: it is read with
  // them, as ReadEntryData reads it.
  const uint64_t size = ahead->layout.dataSize + (ahead->layout.aes ? kAesCodeSize : 0);
  ReadAll(*file_, size, &ahead->data, &ahead->readFailed, &ahead->readError);
  // A read that ended early: ReadEntryData finds the entry cut short.
  return true;
}

bool ZipArchive::ReadEntry(size_t index, std::string* data) {
  data->clear();
  MemoryFile out(data);
  if (DecodeEntry(index, &out)) return true;
  data->clear();
  return false;
}

bool ZipArchive::Verify() {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  for (size_t i = 0; i < directory_.entries.size(); ++i) {
    if (!VerifyEntry(i)) return false;
  }
  return true;
}

bool ZipArchive::VerifyEntry(size_t index) {
  return DecodeEntry(index, nullptr);
}

bool ZipArchive::DecodeEntry(size_t index, File* destination) {
  error_ = {};
  if (!file_) return error_.Set(ErrorCode::Closed);
  if (index >= directory_.entries.size()) return error_.Set(ErrorCode::NoSuchEntry);
  const EntryRecord& entry = directory_.entries[index];
  if (entry.isDirectory) return true;
  EntryKeys keys;
  EntryDataLayout layout;
  if (!OpenData(entry, &keys, &layout)) return false;
  // The check stage lets no more than the recorded size through.
  return ReadEntryData(*file_, layout, keys.pkware.get(), destination, &error_);
}

std::string ZipArchive::EntryComment(size_t index) {
  if (index >= directory_.entries.size()) return std::string();
  return EntryCommentText(platform_, directory_.entries[index]);
}

std::string ZipArchive::Comment() {
  return file_ ? ArchiveCommentText(platform_, directory_.comment) : std::string();
}

Error ZipArchive::Probe(Platform& platform, const std::string& path,
                        const std::string& journalPath) {
  Error error;
  SystemError systemError;
  const std::unique_ptr<File> file = platform.OpenFile(path, Access::ArchiveOpen, &systemError);
  if (!file) {
    error.SetFromArchiveOpen(systemError);
    return error;
  }
  if (!journalPath.empty()) {
    switch (JournaledFile::Inspect(platform, *file, journalPath)) {
      case JournaledFile::Recovery::kRestored: return error;
      case JournaledFile::Recovery::kForeign:
      case JournaledFile::Recovery::kFailed: error.Set(ErrorCode::JournalUnusable); return error;
      case JournaledFile::Recovery::kUnreadable:
        error.Set(ErrorCode::JournalUnreadable);
        return error;
      default: break;  // the file opens as it is
    }
  }
  Directory directory;
  ReadDirectory(*file, platform, &directory, &error);
  return error;
}

}  // namespace zip
