// Reads the records of a ZIP file as the format lays them out, so that a
// test can check the fields the plug-in writes, independently of the
// plug-in's own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct InspectedEntry {
  // Central directory record.
  uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, compressedSize = 0, size = 0, externalAttributes = 0, localOffset = 0;
  uint16_t internalAttributes = 0;
  std::string name, extra, comment;
  // Local header.
  uint16_t localVersionNeeded = 0, localFlags = 0, localMethod = 0, localTime = 0, localDate = 0;
  uint32_t localCrc = 0, localCompressedSize = 0, localSize = 0;
  std::string localName, localExtra;
  // Data descriptor after the data, when flag bit 3 is set.
  bool hasDescriptor = false, descriptorSigned = false;
  uint32_t descriptorCrc = 0, descriptorCompressedSize = 0, descriptorSize = 0;
  std::string data;  // the compressed bytes (encryption header included)
};

struct InspectedArchive {
  bool valid = false;
  std::string problem;
  std::vector<InspectedEntry> entries;
  std::string comment;
  uint32_t directoryOffset = 0, directorySize = 0;
  uint64_t fileSize = 0;
};

InspectedArchive InspectZip(const std::string& bytes);
InspectedArchive InspectZipFile(const std::string& path);

}  // namespace testing_support
