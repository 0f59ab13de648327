/*
 * Decodes one entry by pushing its bytes through a chain of sinks: decryption if there are keys,
 * inflation if deflated, the size and CRC-32 check, then the destination if given. For an entry
 * with PkwareKeys, PassEncryptionHeader must run first, as it leaves the file and the keys just
 * past the header, where ReadEntryData starts. A failed or short read ends either one.
 */
#include "zip/entry_reader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "zip/records.h"
#include "zip/stream_stages.h"

namespace zip {
namespace {

bool ReadExactly(File& file, uint8_t* buffer, uint32_t size, Error* error) {
  uint32_t got = 0;
  if (!file.Read(buffer, size, &got))
    return error->Set(ErrorCode::ReadFailed, file.LastSystemError());
  if (got != size) return error->Set(ErrorCode::EntryDamaged);  // the file ends inside the entry
  return true;
}

}  // namespace

// Only one byte is compared, so about 1 wrong key in 256 passes here and is left for the checks on
// the data.
bool PassEncryptionHeader(File& archive, PkwareKeys& keys, uint8_t checkByte, Error* error) {
  uint8_t header[kEncryptionHeaderSize];
  if (!ReadExactly(archive, header, kEncryptionHeaderSize, error)) return false;
  keys.Decrypt(header, kEncryptionHeaderSize);
  if (header[kEncryptionHeaderSize - 1] != checkByte) return error->Set(ErrorCode::WrongKey);
  return true;
}

bool ReadEntryData(File& archive, const EntryDataLayout& layout, PkwareKeys* keys,
                   File* destination, Error* error) {
  if (layout.method != kMethodStored && layout.method != kMethodDeflate)
    return error->Set(ErrorCode::Unsupported);
  // Stored data keep their length, and dataSize leaves out the encryption header: 100 plain bytes
  // need dataSize 100, not 112.
  if (layout.method == kMethodStored && layout.dataSize != layout.uncompressedSize)
    return error->Set(ErrorCode::EntryDamaged);

  std::unique_ptr<FileSink> fileSink;
  if (destination) fileSink = std::make_unique<FileSink>(*destination, UINT64_MAX, error);
  CheckSink checkSink(layout.uncompressedSize, layout.crc32, fileSink.get(), error,
                      layout.checkCrc);
  // The chain is built from its end: each stage added takes the current head as its target and
  // becomes the new head.
  Sink* head = &checkSink;
  std::unique_ptr<InflateSink> inflateSink;
  if (layout.method == kMethodDeflate) {
    inflateSink = std::make_unique<InflateSink>(*head, error);
    head = inflateSink.get();
  }
  std::unique_ptr<CipherSink> decryptSink;
  std::unique_ptr<AesSink> aesSink;
  if (layout.aes) {
    aesSink = std::make_unique<AesSink>(*layout.aes, AesSink::Direction::kDecrypt, *head, error);
    head = aesSink.get();
  } else if (keys) {
    decryptSink = std::make_unique<CipherSink>(*keys, CipherSink::Direction::kDecrypt, *head);
    head = decryptSink.get();
  }

  ChunkBuffer buffer;  // a whole chunk even for a small entry: the cache has one ready
  uint64_t remaining = layout.dataSize;
  while (remaining > 0) {
    // Never more than remains, so an AES code after the data is not read as data.
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(remaining, buffer.size()));
    if (!ReadExactly(archive, buffer.data(), piece, error)) return false;
    if (!head->Put(buffer.data(), piece)) return false;
    remaining -= piece;
  }
  if (aesSink) {
    uint8_t code[kAesCodeSize];
    if (!ReadExactly(archive, code, kAesCodeSize, error) || !aesSink->CodeMatches(code))
      return false;
  }
  return head->Finish();
}

}  // namespace zip
