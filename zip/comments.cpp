/*
 * Converts comments between UTF-8 text and the bytes an archive stores. Reading and storing an
 * entry's comment both walk its extra field with the same helper: one takes the Unicode comment
 * out to use it, the other drops the old one before it may append a new one. The checksum ties
 * that field to the stored comment, so text left behind by a changed comment is passed over.
 * Archive comments go through the platform's conversion alone.
 */
#include "zip/comments.h"

#include <zlib.h>

#include <cstdint>

#include "zip/records.h"

namespace zip {
namespace {

constexpr size_t kMaxField = 0xffff;
constexpr uint8_t kUnicodeCommentVersion = 1;
constexpr size_t kFieldHeader = 4;    // id and size
constexpr size_t kUnicodeHeader = 5;  // version and the CRC-32 of the comment field

uint32_t Crc32Of(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
                                     reinterpret_cast<const Bytef*>(bytes.data()),
                                     static_cast<uInt>(bytes.size())));
}

// The extra field without its Unicode comment fields; *unicode gets the
// data of the last one found. A field whose size runs past the end is kept
// as it is, with the rest behind it.
std::string WithoutUnicodeComment(const std::string& extra, std::string* unicode) {
  std::string kept;
  size_t at = 0;
  while (at + kFieldHeader <= extra.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data() + at);
    const uint16_t id = Load16(p);
    const size_t size = Load16(p + 2);
    if (at + kFieldHeader + size > extra.size()) break;
    if (id == kUnicodeCommentField) {
      if (unicode) unicode->assign(extra, at + kFieldHeader, size);
    } else {
      kept.append(extra, at, kFieldHeader + size);
    }
    at += kFieldHeader + size;
  }
  // Carries over what the loop left: one to three bytes too few for a header, or the field that
  // overran with all behind it. The loop never moves past the end, so this position is valid even
  // when nothing remains.
  kept.append(extra, at, std::string::npos);
  return kept;
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string EntryCommentText(Platform& platform, const EntryRecord& entry) {
  // An empty comment wins over any Unicode field still in the extra data.
  if (entry.comment.empty()) return std::string();
  const bool utf8 = (entry.record.flags & kFlagUtf8Name) != 0;
  if (!utf8) {
    std::string unicode;
    WithoutUnicodeComment(entry.extra, &unicode);
    // The length test must come first: the version and checksum take bytes 0 to 4.
    if (unicode.size() >= kUnicodeHeader &&
        static_cast<uint8_t>(unicode[0]) == kUnicodeCommentVersion &&
        Load32(reinterpret_cast<const uint8_t*>(unicode.data()) + 1) == Crc32Of(entry.comment))
      return platform.FromStoredName(unicode.substr(kUnicodeHeader), true);
  }
  return platform.FromStoredName(entry.comment, utf8);
}

bool StoreEntryComment(Platform& platform, const EntryRecord& entry, const std::string& comment,
                       std::string* field, std::string* extra) {
  *extra = WithoutUnicodeComment(entry.extra, nullptr);
  if (entry.record.flags & kFlagUtf8Name) {
    *field = comment;
  } else {
    bool needsUtf8 = false;
    *field = platform.ToStoredName(comment, &needsUtf8);
    if (needsUtf8 && !IsAscii(comment)) {
      // The field gets what every reader can show, a "?" for each letter
      // beyond ASCII; the extra field the rest.
      field->clear();
      for (char c : comment) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b < 0x80) {
          // One "?" per letter, not per byte: "é" is C3 A9, where C3 gives the "?" and A9, a
          // continuation byte, is skipped.
          field->push_back(c);
        } else if ((b & 0xC0) != 0x80) {
          field->push_back('?');
        }
      }
      const std::string& text = comment;
      // Leaves at most 65,530 bytes of text, so the 16-bit size below cannot wrap.
      if (kUnicodeHeader + text.size() > kMaxField) return false;
      uint8_t header[kFieldHeader + kUnicodeHeader];
      Store16(header, kUnicodeCommentField);
      Store16(header + 2, static_cast<uint16_t>(kUnicodeHeader + text.size()));
      header[4] = kUnicodeCommentVersion;
      // Taken over the finished "?" form, since that is what a reader finds in the comment field
      // and checks against.
      Store32(header + 5, Crc32Of(*field));
      extra->append(reinterpret_cast<const char*>(header), sizeof header);
      extra->append(text);
    }
  }
  // Other extra fields count towards the limit too. On false the outputs may already be changed.
  return field->size() <= kMaxField && extra->size() <= kMaxField;
}

std::string ArchiveCommentText(Platform& platform, const std::string& stored) {
  return platform.FromStoredName(stored, false);
}

bool StoreArchiveComment(Platform& platform, const std::string& comment, std::string* stored) {
  bool needsUtf8 = false;
  *stored = platform.ToStoredName(comment, &needsUtf8);
  if (needsUtf8 || stored->size() > kMaxField) return false;
  uint8_t signature[4];
  Store32(signature, kEndRecordSignature);
  return stored->find(std::string(reinterpret_cast<const char*>(signature), 4)) ==
         std::string::npos;
}

}  // namespace zip
