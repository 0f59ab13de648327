// The pieces an entry's data pass through, each a sink that hands its output
// to the next one: deflate or inflate, encrypt or decrypt, size and CRC
// checks, and the file at the end. An entry's pipeline is a few of them
// stacked; none holds more than one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <zlib.h>

#include "platform/platform.h"
#include "zip/block_cache.h"
#include "zip/error.h"

namespace zip {

class PkwareKeys;

// Data move through the layer in pieces of at most this many bytes.
constexpr uint32_t kChunkSize = 65535;

// Scratch memory for one chunk, left uninitialised: it is always written
// before it is read, and clearing it for every small entry would cost more
// than the entry. It comes from the block cache, for the same reason.
class ChunkBuffer {
 public:
  explicit ChunkBuffer(size_t size = kChunkSize)
      : data_(static_cast<uint8_t*>(TakeBlock(size))), size_(data_ ? size : 0) {
    if (!data_) throw std::bad_alloc();
  }
  uint8_t* data() { return data_.get(); }
  size_t size() const { return size_; }

 private:
  struct Return {
    void operator()(uint8_t* block) const { ReturnBlock(block); }
  };
  std::unique_ptr<uint8_t, Return> data_;
  size_t size_;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Put(const uint8_t* data, size_t size) = 0;
  virtual bool Finish() = 0;  // no more data: flush and check
};

// Writes to a file at its current position, and refuses to write more than
// `limit` bytes in all.
class FileSink : public Sink {
 public:
  FileSink(File& file, uint64_t limit, Error* error) : file_(file), limit_(limit), error_(error) {}
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override { return true; }
  uint64_t written() const { return written_; }

 private:
  File& file_;
  uint64_t limit_;
  uint64_t written_ = 0;
  Error* error_;
};

// Encrypts or decrypts with the keys, one chunk at a time, from the bytes it
// is given straight into its own buffer.
class CipherSink : public Sink {
 public:
  enum class Direction { kEncrypt, kDecrypt };
  CipherSink(PkwareKeys& keys, Direction direction, Sink& next)
      : keys_(keys), direction_(direction), next_(next) {}
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override { return next_.Finish(); }

 private:
  PkwareKeys& keys_;
  Direction direction_;
  Sink& next_;
  ChunkBuffer buffer_;
};

// Raw Deflate (no zlib header or trailer), window bits 15, memory level 8,
// default strategy. Like a chunk buffer, it throws std::bad_alloc when
// zlib cannot have the memory it needs.
class DeflateSink : public Sink {
 public:
  DeflateSink(int level, Sink& next, Error* error);
  ~DeflateSink() override;
  DeflateSink(const DeflateSink&) = delete;
  DeflateSink& operator=(const DeflateSink&) = delete;
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override;

 private:
  bool Run(int flush);

  z_stream stream_{};
  Sink& next_;
  ChunkBuffer buffer_;
  Error* error_;
};

// Inflates a raw Deflate stream; data after the end of the stream, or a
// stream that does not end, make the entry damaged. Throws std::bad_alloc
// as DeflateSink does.
class InflateSink : public Sink {
 public:
  InflateSink(Sink& next, Error* error);
  ~InflateSink() override;
  InflateSink(const InflateSink&) = delete;
  InflateSink& operator=(const InflateSink&) = delete;
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override;

 private:
  z_stream stream_{};
  bool ended_ = false;
  Sink& next_;
  ChunkBuffer buffer_;
  Error* error_;
};

// Passes on exactly `size` bytes whose CRC-32 is `crc32`: one byte more
// stops the stream at once (so a small entry that inflates to a huge one
// cannot fill a disk), and Finish checks the count and the CRC (unless
// `checkCrc` is false: an entry that stores none). `next` may be null to
// check only.
class CheckSink : public Sink {
 public:
  CheckSink(uint64_t size, uint32_t crc32, Sink* next, Error* error, bool checkCrc = true)
      : expectedSize_(size), expectedCrc_(crc32), checkCrc_(checkCrc), next_(next), error_(error) {}
  bool Put(const uint8_t* data, size_t size) override;
  bool Finish() override;

 private:
  uint64_t expectedSize_;
  uint32_t expectedCrc_;
  bool checkCrc_;
  uint64_t seen_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  Sink* next_;
  Error* error_;
};

}  // namespace zip
