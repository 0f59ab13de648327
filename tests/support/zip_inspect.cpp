/*
 * Parses a ZIP from its end: the end record leads to the central directory, each central record to
 * a local header, and that to the data and any descriptor. Central and local copies of a field are
 * stored side by side without being compared, which is left to the caller. The first structural
 * problem found stops the walk with a reason.
 */
#include "tests/support/zip_inspect.h"

#include "tests/support/scratch.h"

namespace testing_support {
namespace {

// Low byte first: 0x34 0x12 gives 0x1234. Without the uint8_t casts a negative char would spread
// ones into the high byte.
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

}  // namespace

InspectedArchive InspectZip(const std::string& b) {
  InspectedArchive archive;
  archive.fileSize = b.size();
  // The result keeps what was read before the problem, so entries can be filled although valid is
  // false.
  const auto fail = [&](const std::string& why) {
    archive.valid = false;
    archive.problem = why;
    return archive;
  };
  if (b.size() < 22) return fail("shorter than an end record");
  size_t end = std::string::npos;
  for (size_t at = b.size() - 22;; --at) {
    // The signature could also occur inside the comment, so the record must end exactly where the
    // file does: in 100 bytes with a 10-byte comment it stands at 68, as 68 + 22 + 10 = 100.
    if (U32(b, at) == 0x06054b50 && at + 22 + U16(b, at + 20) == b.size()) {
      end = at;
      break;
    }
    // A comment length has 16 bits, so no end record starts farther back. The stop at 0 keeps the
    // unsigned position from wrapping.
    if (at == 0 || b.size() - at > 22 + 65535) break;
  }
  if (end == std::string::npos) return fail("no end record");
  const uint16_t count = U16(b, end + 10);
  if (U16(b, end + 8) != count) return fail("entry counts disagree");
  archive.directorySize = U32(b, end + 12);
  archive.directoryOffset = U32(b, end + 16);
  archive.comment = b.substr(end + 22);
  // Widened to 64 bits, since two 32-bit fields could wrap round to a matching sum.
  if (static_cast<uint64_t>(archive.directoryOffset) + archive.directorySize != end) {
    return fail("the directory does not end at the end record");
  }
  size_t at = archive.directoryOffset;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + 46 > end || U32(b, at) != 0x02014b50) return fail("bad central record");
    InspectedEntry e;
    e.versionMadeBy = U16(b, at + 4);
    e.versionNeeded = U16(b, at + 6);
    e.flags = U16(b, at + 8);
    e.method = U16(b, at + 10);
    e.time = U16(b, at + 12);
    e.date = U16(b, at + 14);
    e.crc = U32(b, at + 16);
    e.compressedSize = U32(b, at + 20);
    e.size = U32(b, at + 24);
    const uint16_t nameLength = U16(b, at + 28), extraLength = U16(b, at + 30),
                   commentLength = U16(b, at + 32);
    e.internalAttributes = U16(b, at + 36);
    e.externalAttributes = U32(b, at + 38);
    e.localOffset = U32(b, at + 42);
    // Checked before the cuts below, as substr shortens a piece that runs past the end of the
    // string without a word.
    if (at + 46 + nameLength + extraLength + commentLength > end) return fail("record too long");
    e.name = b.substr(at + 46, nameLength);
    e.extra = b.substr(at + 46 + nameLength, extraLength);
    e.comment = b.substr(at + 46 + nameLength + extraLength, commentLength);
    at += 46 + nameLength + extraLength + commentLength;

    const size_t local = e.localOffset;
    if (local + 30 > b.size() || U32(b, local) != 0x04034b50) return fail("bad local header");
    e.localVersionNeeded = U16(b, local + 4);
    e.localFlags = U16(b, local + 6);
    e.localMethod = U16(b, local + 8);
    e.localTime = U16(b, local + 10);
    e.localDate = U16(b, local + 12);
    e.localCrc = U32(b, local + 14);
    e.localCompressedSize = U32(b, local + 18);
    e.localSize = U32(b, local + 22);
    const uint16_t localName = U16(b, local + 26), localExtra = U16(b, local + 28);
    e.localName = b.substr(local + 30, localName);
    e.localExtra = b.substr(local + 30 + localName, localExtra);
    const size_t data = local + 30 + localName + localExtra;
    // The size is the central record's: a local header may hold 0 when a descriptor follows the
    // data.
    if (data + e.compressedSize > b.size()) return fail("data past the file");
    e.data = b.substr(data, e.compressedSize);
    if (e.flags & 8) {
      size_t d = data + e.compressedSize;
      if (d + 12 > b.size()) return fail("descriptor past the file");
      e.hasDescriptor = true;
      // The signature is optional: without it the three fields start at d, with it 4 bytes later.
      if (U32(b, d) == 0x08074b50) {
        e.descriptorSigned = true;
        d += 4;
      }
      e.descriptorCrc = U32(b, d);
      e.descriptorCompressedSize = U32(b, d + 4);
      e.descriptorSize = U32(b, d + 8);
    }
    archive.entries.push_back(e);
  }
  archive.valid = true;
  return archive;
}

InspectedArchive InspectZipFile(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) {
    InspectedArchive missing;
    missing.problem = "cannot read " + path;
    return missing;
  }
  return InspectZip(bytes);
}

}  // namespace testing_support
