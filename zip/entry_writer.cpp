#include "zip/entry_writer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <zlib.h>

#include "zip/stream_stages.h"

namespace zip {

namespace {

// The archive at the end, and the encryption before it when there is a
// key: AES after its salt and verifier, or the traditional cipher, which
// starts with its header.
struct Tail {
  Tail(File& archive, const EntryEncoding& encoding, Error* error)
      : fileSink(archive, encoding.outputLimit, error), head(&fileSink) {
    if (encoding.aes) {
      started = head->Put(encoding.aesHeader, encoding.aesHeaderSize);
      aesSink =
          std::make_unique<AesSink>(*encoding.aes, AesSink::Direction::kEncrypt, *head, error);
      head = aesSink.get();
      return;
    }
    if (!encoding.password) return;
    keys = std::make_unique<PkwareKeys>(*encoding.password);
    encryptSink = std::make_unique<CipherSink>(*keys, CipherSink::Direction::kEncrypt, *head);
    head = encryptSink.get();
    started = head->Put(encoding.encryptionHeader, kEncryptionHeaderSize);
  }
  FileSink fileSink;
  Sink* head;
  std::unique_ptr<PkwareKeys> keys;
  std::unique_ptr<CipherSink> encryptSink;
  std::unique_ptr<AesSink> aesSink;
  bool started = true;
};

}  // namespace

bool WriteEncodedData(const std::vector<uint8_t>& encoded, const EntryData& plain,
                      const Error& failure, File& archive, const EntryEncoding& encoding,
                      EntryData* result, Error* error) {
  Tail tail(archive, encoding, error);
  if (!tail.started) return false;
  if (!encoded.empty() && !tail.head->Put(encoded.data(), encoded.size())) return false;
  if (failure.code != ErrorCode::None) {
    *error = failure;
    return false;
  }
  if (!tail.head->Finish()) return false;
  result->crc32 = plain.crc32;
  result->compressedSize = tail.fileSink.written();
  result->uncompressedSize = plain.uncompressedSize;
  return true;
}

bool WriteEntryData(File& source, uint64_t length, File& archive, const EntryEncoding& encoding,
                    EntryData* result, Error* error) {
  Tail tail(archive, encoding, error);
  if (!tail.started) return false;
  Sink* head = tail.head;
  std::unique_ptr<DeflateSink> deflateSink;
  if (encoding.deflate) {
    deflateSink = std::make_unique<DeflateSink>(encoding.deflateLevel, *head, error);
    head = deflateSink.get();
  }

  ChunkBuffer buffer;  // a whole chunk even for a small file: the cache has one ready
  uLong crc = crc32(0, nullptr, 0);
  uint64_t total = 0;
  while (total < length) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length - total, buffer.size()));
    uint32_t got = 0;
    if (!source.Read(buffer.data(), want, &got))
      return error->SetFromSource(source.LastSystemError());
    if (got > want) got = want;  // never trust a count past the buffer
    crc = crc32(crc, buffer.data(), got);
    if (!head->Put(buffer.data(), got)) return false;
    total += got;
    if (got < want) break;  // the source shrank: its data end here
  }
  if (!head->Finish()) return false;

  result->crc32 = static_cast<uint32_t>(crc);
  result->compressedSize = tail.fileSink.written();
  result->uncompressedSize = total;
  return true;
}

}  // namespace zip
