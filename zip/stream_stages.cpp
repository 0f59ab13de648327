/*
 * Moves an entry's data through stacked stages by nested calls: a Put returns only once the output
 * it produced has gone through the stages below. A false return travels back up the same chain,
 * the stage that found the failure having set its Error. Finish must follow the last Put, because
 * deflate holds back output until then and a short or truncated entry shows only there. Damage can
 * surface after earlier bytes were passed on, so output counts as good only once Finish has
 * returned true.
 */
#include "zip/stream_stages.h"

#include <algorithm>
#include <new>

#include "zip/pkware_crypto.h"

namespace zip {
namespace {}  // namespace

bool FileSink::Put(const uint8_t* data, size_t size) {
  // written_ never exceeds limit_, so the subtraction cannot wrap, as adding size to written_
  // could. With limit 100 and 90 written, a Put of 11 is refused before any of it reaches the
  // file.
  if (size > limit_ - written_) return error_->Set(ErrorCode::ArchiveFull);
  while (size > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(size, kChunkSize));
    if (!file_.Write(data, piece)) return error_->SetFromWrite(file_.LastSystemError());
    written_ += piece;
    data += piece;
    size -= piece;
  }
  return true;
}

// The cipher's keys change with every byte, so pieces must go through in stream order, and a Put
// cannot be repeated with the same keys.
bool CipherSink::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t piece = std::min<size_t>(size, buffer_.size());
    if (direction_ == Direction::kEncrypt)
      keys_.Encrypt(data, buffer_.data(), piece);
    else
      keys_.Decrypt(data, buffer_.data(), piece);
    if (!next_.Put(buffer_.data(), piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

DeflateSink::DeflateSink(int level, Sink& next, Error* error) : next_(next), error_(error) {
  stream_.zalloc = ZlibAllocate;
  stream_.zfree = ZlibFree;
  // With a level in range, zlib fails to start only for want of memory.
  if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
}

DeflateSink::~DeflateSink() {
  deflateEnd(&stream_);
}

bool DeflateSink::Run(int flush) {
  for (;;) {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    int result = deflate(&stream_, flush);
    // Only a stream in a broken state answers so; nothing more is written.
    if (result == Z_STREAM_ERROR) return error_->Set(ErrorCode::WriteFailed);
    size_t produced = buffer_.size() - stream_.avail_out;
    if (produced > 0 && !next_.Put(buffer_.data(), produced)) return false;
    // When finishing, only Z_STREAM_END proves the tail is out. Otherwise the input must be used
    // up and room left in the buffer: an exactly full buffer may hide pending output, so deflate
    // runs again, and a Z_BUF_ERROR from that extra call just means there was none.
    if (flush == Z_FINISH ? result == Z_STREAM_END
                          : (stream_.avail_in == 0 && stream_.avail_out != 0))
      return true;
  }
}

bool DeflateSink::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    uInt piece = static_cast<uInt>(std::min<size_t>(size, kChunkSize));
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = piece;
    if (!Run(Z_NO_FLUSH)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

bool DeflateSink::Finish() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  return Run(Z_FINISH) && next_.Finish();
}

InflateSink::InflateSink(Sink& next, Error* error) : next_(next), error_(error) {
  stream_.zalloc = ZlibAllocate;
  stream_.zfree = ZlibFree;
  if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

InflateSink::~InflateSink() {
  inflateEnd(&stream_);
}

bool InflateSink::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (ended_) return error_->Set(ErrorCode::EntryDamaged);  // bytes after the stream's end
    uInt piece = static_cast<uInt>(std::min<size_t>(size, kChunkSize));
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = piece;
    for (;;) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_MEM_ERROR) throw std::bad_alloc();  // the window, taken at first use
      // Z_BUF_ERROR means only that no progress was possible without more input or room, so it is
      // not damage.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return error_->Set(ErrorCode::EntryDamaged);
      size_t produced = buffer_.size() - stream_.avail_out;
      if (produced > 0 && !next_.Put(buffer_.data(), produced)) return false;
      if (result == Z_STREAM_END) {
        ended_ = true;
        // If the stream ends 97 bytes into a 100-byte piece, avail_in is 3 and the entry fails
        // here; surplus arriving in a later piece is caught by ended_ above.
        if (stream_.avail_in != 0) return error_->Set(ErrorCode::EntryDamaged);
        break;
      }
      // A full output buffer may leave output pending inside zlib.
      if (stream_.avail_out != 0 && (stream_.avail_in == 0 || result == Z_BUF_ERROR)) break;
    }
    data += piece;
    size -= piece;
  }
  return true;
}

bool InflateSink::Finish() {
  // inflate reports no error for input that merely stops early, so truncation is detected here.
  if (!ended_) return error_->Set(ErrorCode::EntryDamaged);
  return next_.Finish();
}

bool CheckSink::Put(const uint8_t* data, size_t size) {
  // Checked before the CRC or the next stage sees the data: with 10 expected and 8 seen, a Put of
  // 3 is refused whole. seen_ stays within expectedSize_, which keeps the subtraction from
  // wrapping.
  if (size > expectedSize_ - seen_) return error_->Set(ErrorCode::EntryDamaged);
  seen_ += size;
  while (size > 0) {
    uInt piece = static_cast<uInt>(std::min<size_t>(size, kChunkSize));
    if (checkCrc_) crc_ = crc32(crc_, data, piece);
    if (next_ && !next_->Put(data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

bool CheckSink::Finish() {
  if (seen_ != expectedSize_) return error_->Set(ErrorCode::EntryDamaged);
  if (checkCrc_ && static_cast<uint32_t>(crc_) != expectedCrc_)
    return error_->Set(ErrorCode::EntryDamaged);
  return next_ ? next_->Finish() : true;
}

}  // namespace zip
