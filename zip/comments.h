// How comments are stored. A file comment follows its entry's name: with
// the entry's UTF-8 flag set (bit 11 covers the name and the comment) it is
// UTF-8; otherwise it is in the OEM code page when that holds every letter
// of it, and else the comment field holds it with "?" for each letter
// beyond ASCII and the Info-ZIP Unicode comment extra field (0x6375)
// carries it in UTF-8, so that tools that know the field show it whole and
// the entry's name keeps its stored form. The archive comment has no flag
// and no extra field: it is OEM only.
#pragma once

#include <string>

#include "platform/platform.h"
#include "zip/directory.h"

namespace zip {

// The Info-ZIP Unicode comment extra field's id.
constexpr uint16_t kUnicodeCommentField = 0x6375;

// The comment of an entry in UTF-8: from the Unicode comment field when one
// belongs to the comment field as it stands (its CRC-32 matches), else from
// the field in the entry's own encoding.
std::string EntryCommentText(Platform& platform, const EntryRecord& entry);

// Gives *field and *extra the entry's stored comment and its central extra
// field with the Unicode comment field put in or taken out as the comment
// needs; false when either would pass 65,535 bytes.
bool StoreEntryComment(Platform& platform, const EntryRecord& entry, const std::string& comment,
                       std::string* field, std::string* extra);

// The archive comment in UTF-8, and its stored form: false when the OEM code
// page lacks a letter of it, it passes 65,535 bytes, or it holds the end
// record's signature, which a reader searching back from the end of the
// file would take for the end record.
std::string ArchiveCommentText(Platform& platform, const std::string& stored);
bool StoreArchiveComment(Platform& platform, const std::string& comment, std::string* stored);

}  // namespace zip
