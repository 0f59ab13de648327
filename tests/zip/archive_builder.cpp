#include "archive_builder.h"

#include <zlib.h>

namespace ziptest {

uint16_t U16(const std::string& b, size_t o) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(o)) |
                               (static_cast<uint8_t>(b.at(o + 1)) << 8));
}
uint32_t U32(const std::string& b, size_t o) {
  return U16(b, o) | (uint32_t{U16(b, o + 2)} << 16);
}
void Put16(std::string* b, size_t o, uint16_t v) {
  b->at(o) = static_cast<char>(v);
  b->at(o + 1) = static_cast<char>(v >> 8);
}
void Put32(std::string* b, size_t o, uint32_t v) {
  Put16(b, o, static_cast<uint16_t>(v));
  Put16(b, o + 2, static_cast<uint16_t>(v >> 16));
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

}  // namespace

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

BuiltArchive BuildArchive(const std::vector<RawEntry>& entries, const std::string& comment) {
  BuiltArchive out;
  std::string& b = out.bytes;
  for (const RawEntry& e : entries) {
    const std::string& plain = e.plain.empty() ? e.data : e.plain;
    out.localOffsets.push_back(b.size());
    Append32(&b, 0x04034b50);
    Append16(&b, 20);
    Append16(&b, e.flags);
    Append16(&b, e.method);
    Append16(&b, e.dosTime);
    Append16(&b, e.dosDate);
    Append32(&b, Crc(plain));
    Append32(&b, static_cast<uint32_t>(e.data.size()));
    Append32(&b, static_cast<uint32_t>(plain.size()));
    Append16(&b, static_cast<uint16_t>(e.name.size()));
    Append16(&b, static_cast<uint16_t>(e.localExtra.size()));
    b += e.name + e.localExtra + e.data;
  }
  out.directoryOffset = b.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    const std::string& plain = e.plain.empty() ? e.data : e.plain;
    out.centralOffsets.push_back(b.size());
    Append32(&b, 0x02014b50);
    Append16(&b, e.madeBy);
    Append16(&b, 20);
    Append16(&b, e.flags);
    Append16(&b, e.method);
    Append16(&b, e.dosTime);
    Append16(&b, e.dosDate);
    Append32(&b, Crc(plain));
    Append32(&b, static_cast<uint32_t>(e.data.size()));
    Append32(&b, static_cast<uint32_t>(plain.size()));
    Append16(&b, static_cast<uint16_t>(e.name.size()));
    Append16(&b, static_cast<uint16_t>(e.centralExtra.size()));
    Append16(&b, static_cast<uint16_t>(e.comment.size()));
    Append16(&b, 0);
    Append16(&b, 0);
    Append32(&b, e.externalAttributes);
    Append32(&b, static_cast<uint32_t>(out.localOffsets[i]));
    b += e.name + e.centralExtra + e.comment;
  }
  out.endOffset = b.size();
  Append32(&b, 0x06054b50);
  Append16(&b, 0);
  Append16(&b, 0);
  Append16(&b, static_cast<uint16_t>(entries.size()));
  Append16(&b, static_cast<uint16_t>(entries.size()));
  Append32(&b, static_cast<uint32_t>(out.endOffset - out.directoryOffset));
  Append32(&b, static_cast<uint32_t>(out.directoryOffset));
  Append16(&b, static_cast<uint16_t>(comment.size()));
  b += comment;
  return out;
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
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
  while (result == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    result = inflate(&s, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - s.avail_out);
  }
  inflateEnd(&s);
  return result == Z_STREAM_END;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string TextBytes(size_t size) {
  static const char kWords[] =
      "the quick brown fox jumps over the lazy dog while blocks keep data ";
  std::string out;
  out.reserve(size);
  for (size_t i = 0; out.size() < size; ++i) {
    out += kWords;
    out += std::to_string(i % 97);
  }
  out.resize(size);
  return out;
}

}  // namespace ziptest
