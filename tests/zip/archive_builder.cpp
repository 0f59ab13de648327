/*
 * Lays out a ZIP archive in one growing string: each entry's local header and data, then the
 * central directory, then the end records. BuildArchive notes where each part starts while
 * appending, and later parts use those notes, so the order of the steps is the order of the file.
 * Sizes and names are taken as given without a consistency check, which lets an entry contradict
 * itself. Tests read or overwrite fields of the finished bytes through the U and Put helpers at
 * the returned offsets. The Deflate helpers make and check entry data separately from the layout.
 */
#include "archive_builder.h"

#include <zlib.h>

namespace ziptest {

// Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise spread
// its sign bits into the high byte. The at() calls throw when either byte lies past the end.
uint16_t U16(const std::string& b, size_t o) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(o)) |
                               (static_cast<uint8_t>(b.at(o + 1)) << 8));
}
uint32_t U32(const std::string& b, size_t o) {
  return U16(b, o) | (uint32_t{U16(b, o + 2)} << 16);
}
// Overwrites bytes that already exist and never lengthens the string; the Append helpers do the
// growing.
void Put16(std::string* b, size_t o, uint16_t v) {
  b->at(o) = static_cast<char>(v);
  b->at(o + 1) = static_cast<char>(v >> 8);
}
void Put32(std::string* b, size_t o, uint32_t v) {
  Put16(b, o, static_cast<uint16_t>(v));
  Put16(b, o + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string* b, size_t o, uint64_t v) {
  Put32(b, o, static_cast<uint32_t>(v));
  Put32(b, o + 4, static_cast<uint32_t>(v >> 32));
}

namespace {

void Append16(std::string* b, uint16_t v) {
  b->push_back(static_cast<char>(v));
  b->push_back(static_cast<char>(v >> 8));
}
void Append32(std::string* b, uint32_t v) {
  Append16(b, static_cast<uint16_t>(v));
  Append16(b, static_cast<uint16_t>(v >> 16));
}
void Append64(std::string* b, uint64_t v) {
  Append32(b, static_cast<uint32_t>(v));
  Append32(b, static_cast<uint32_t>(v >> 32));
}

// A Zip64 extended-information block holding `values`.
std::string Zip64Block(const std::vector<uint64_t>& values) {
  std::string block;
  // The tag and the length take four bytes, so the first value starts four bytes into the block.
  // Two values give a length of 16.
  Append16(&block, 0x0001);
  Append16(&block, static_cast<uint16_t>(8 * values.size()));
  for (uint64_t v : values) Append64(&block, v);
  return block;
}

// All ones tell a reader to look for the value in the Zip64 block; otherwise the low 32 bits are
// stored.
uint32_t Field(bool inZip64, uint64_t value) {
  return inZip64 ? 0xffffffff : static_cast<uint32_t>(value);
}

}  // namespace

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

BuiltArchive BuildArchive(const std::vector<RawEntry>& entries, const std::string& comment,
                          const Zip64End& zip64) {
  BuiltArchive out;
  std::string& b = out.bytes;
  for (const RawEntry& e : entries) {
    const std::string& plain = e.plain.empty() ? e.data : e.plain;
    out.localOffsets.push_back(b.size());
    std::string extra = e.localExtra;
    // Uncompressed size comes first here, the reverse of the two 32-bit size fields in the header
    // below.
    if (e.localZip64) extra += Zip64Block({plain.size(), e.data.size()});
    Append32(&b, 0x04034b50);
    Append16(&b, e.localZip64 ? 45 : 20);
    Append16(&b, e.flags);
    Append16(&b, e.method);
    Append16(&b, e.dosTime);
    Append16(&b, e.dosDate);
    // The CRC covers the uncompressed bytes, so an entry whose data and plain disagree yields a
    // damaged archive.
    Append32(&b, Crc(plain));
    Append32(&b, Field(e.localZip64, e.data.size()));
    Append32(&b, Field(e.localZip64, plain.size()));
    Append16(&b, static_cast<uint16_t>(e.name.size()));
    Append16(&b, static_cast<uint16_t>(extra.size()));
    b += e.name;
    // At this point b ends after the name. For a first entry "x.txt" without other extra fields
    // that is 30 + 5, plus 4 for the tag and length: 39.
    out.localZip64Values.push_back(e.localZip64 ? b.size() + e.localExtra.size() + 4 : 0);
    b += extra + e.data;
  }
  out.directoryOffset = b.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    const std::string& plain = e.plain.empty() ? e.data : e.plain;
    const unsigned z = e.centralZip64;
    std::vector<uint64_t> values;
    // Only the flagged values go in, so their positions shift: with the offset alone flagged, it
    // is the block's first value.
    if (z & kZip64UncompressedSize) values.push_back(plain.size());
    if (z & kZip64CompressedSize) values.push_back(e.data.size());
    if (z & kZip64Offset) values.push_back(out.localOffsets[i]);
    const std::string extra = e.centralExtra + (z ? Zip64Block(values) : "");
    out.centralOffsets.push_back(b.size());
    Append32(&b, 0x02014b50);
    Append16(&b, e.madeBy);
    Append16(&b, z ? 45 : 20);
    Append16(&b, e.flags);
    Append16(&b, e.method);
    Append16(&b, e.dosTime);
    Append16(&b, e.dosDate);
    Append32(&b, Crc(plain));
    Append32(&b, Field(z & kZip64CompressedSize, e.data.size()));
    Append32(&b, Field(z & kZip64UncompressedSize, plain.size()));
    Append16(&b, static_cast<uint16_t>(e.name.size()));
    Append16(&b, static_cast<uint16_t>(extra.size()));
    Append16(&b, static_cast<uint16_t>(e.comment.size()));
    Append16(&b, 0);
    Append16(&b, 0);
    Append32(&b, e.externalAttributes);
    Append32(&b, Field(z & kZip64Offset, out.localOffsets[i]));
    b += e.name;
    out.centralZip64Values.push_back(z ? b.size() + e.centralExtra.size() + 4 : 0);
    b += extra + e.comment;
  }
  // Measured before any end record is appended, or those bytes would count as directory.
  const size_t directorySize = b.size() - out.directoryOffset;
  if (zip64.present) {
    out.zip64EndOffset = b.size();
    Append32(&b, 0x06064b50);
    // The record's size leaves out its own signature and this 8-byte field: 2 + 2 + 4 + 4 + 4 * 8
    // = 44.
    Append64(&b, 44 + zip64.extensible.size());
    Append16(&b, 45);
    Append16(&b, 45);
    Append32(&b, 0);
    Append32(&b, 0);
    Append64(&b, entries.size());
    Append64(&b, entries.size());
    Append64(&b, directorySize);
    Append64(&b, out.directoryOffset);
    b += zip64.extensible;
    out.locatorOffset = b.size();
    Append32(&b, 0x07064b50);
    Append32(&b, 0);
    Append64(&b, out.zip64EndOffset);
    Append32(&b, 1);
  }
  // Marking takes effect only with a Zip64 end record there to hold the real values.
  const bool marked = zip64.present && zip64.marked;
  const uint16_t count = marked ? 0xffff : static_cast<uint16_t>(entries.size());
  out.endOffset = b.size();
  Append32(&b, 0x06054b50);
  Append16(&b, 0);
  Append16(&b, 0);
  Append16(&b, count);
  Append16(&b, count);
  Append32(&b, Field(marked, directorySize));
  Append32(&b, Field(marked, out.directoryOffset));
  Append16(&b, static_cast<uint16_t>(comment.size()));
  b += comment;
  return out;
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream s{};
  // Negative window bits select a raw stream with no zlib header or trailer, the form ZIP entries
  // hold.
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound needs the initialised stream. A buffer this large lets a single Z_FINISH call
  // complete.
  std::string out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

bool RawInflate(const std::string& compressed, std::string* out) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  s.avail_in = static_cast<uInt>(compressed.size());
  out->clear();
  char buffer[4096];
  int result = Z_OK;
  // Truncated input ends the loop too: once inflate can make no progress it returns Z_BUF_ERROR,
  // giving false. Whatever was decoded before a failure stays in out.
  while (result == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    result = inflate(&s, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - s.avail_out);
  }
  inflateEnd(&s);
  return result == Z_STREAM_END;
}

std::string TextBytes(size_t size) {
  static const char kWords[] =
      "the quick brown fox jumps over the lazy dog while blocks keep data ";
  std::string out;
  out.reserve(size);
  for (size_t i = 0; out.size() < size; ++i) {
    out += kWords;
    // The changing number keeps the text from being one repeated phrase; the last round may
    // overshoot, and resize cuts it to the exact size.
    out += std::to_string(i % 97);
  }
  out.resize(size);
  return out;
}

}  // namespace ziptest
