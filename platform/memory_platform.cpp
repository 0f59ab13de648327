/*
 * Keeps a whole file system as a map from normalised path to shared node, with a second map of the
 * names that would survive a power loss. Opening a path yields a handle that shares the node and
 * counts itself there, and those counts decide later opens, removals and replaces. Writes change
 * only a node's current data; a flush copies that file's data to its durable copy and the current
 * names to the durable map. PowerLoss rebuilds both maps from what was made durable.
 */
#include "platform/memory_platform.h"

#include "platform/system_crypto.h"
#include "platform/win32_error_numbers.h"

#include <algorithm>
#include <cstring>

namespace zip {
namespace {

// Win32 error codes, so that tests see the same kind of number.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorFileExists = 80;

// One letter in both code pages. The ansi value is also the letter's code point, so it can be
// compared with decoded UTF-8 directly.
struct CodePagePair {
  uint8_t ansi;
  uint8_t oem;
};
// No value repeats within either column, so a letter comes back as itself: 0xE9 is stored as 0x82,
// and 0x82 is read as 0xE9.
constexpr CodePagePair kCodePages[] = {
    {0xE9, 0x82}, {0xFC, 0x81}, {0xE4, 0x84}, {0xF6, 0x94}, {0xC4, 0x8E}, {0xD6, 0x99},
    {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE8, 0x8A}, {0xF1, 0xA4},
};

}  // namespace

// An open handle with its own position. It holds the node itself and not its path, so it keeps
// working when the maps stop pointing at that node, as after PowerLoss or a second PutFile.
class MemoryPlatform::MemoryFile : public File {
 public:
  MemoryFile(MemoryPlatform& owner, std::shared_ptr<Node> node, bool write, bool denyWrite)
      : owner_(owner), node_(std::move(node)), write_(write), denyWrite_(denyWrite) {
    // The counts rise here and fall by the same flags in the destructor, so the sharing state is
    // right only while each handle is destroyed exactly once.
    ++node_->openCount;
    if (write_) ++node_->writers;
    if (denyWrite_) ++node_->writeDeniers;
  }
  ~MemoryFile() override {
    --node_->openCount;
    if (write_) --node_->writers;
    if (denyWrite_) --node_->writeDeniers;
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    const std::string& data = node_->data;
    // A position past the end leaves nothing to read instead of wrapping below zero. With 10 bytes
    // of data and position 8, a read of 5 gives 2. The end of the file is a success with *got at
    // 0.
    uint64_t available = position_ < data.size() ? data.size() - position_ : 0;
    *got = static_cast<uint32_t>(std::min<uint64_t>(size, available));
    if (*got) std::memcpy(buffer, data.data() + position_, *got);
    position_ += *got;
    return true;
  }
  bool Write(const void* buffer, uint32_t size) override {
    if (!write_) return false;
    ++owner_.mutations_;
    std::string& data = node_->data;
    // Writing past the end fills the gap with zeros: 4 bytes of data, position 10 and a write of 3
    // give 13 bytes, of which 4 to 9 are zero.
    if (data.size() < position_ + size) data.resize(position_ + size, '\0');
    if (size) std::memcpy(&data[position_], buffer, size);
    position_ += size;
    return true;
  }
  bool Seek(uint64_t offset) override {
    // Positions past the end are allowed, since Write and Truncate fill up to them. The limit of
    // 2^40 keeps an absurd offset from turning into a huge allocation request.
    if (offset > (uint64_t{1} << 40)) return false;
    position_ = offset;
    return true;
  }
  bool Truncate() override {
    if (!write_) return false;
    ++owner_.mutations_;
    // Cuts or grows the file to the current position, so callers seek to the wanted size first.
    node_->data.resize(position_, '\0');
    return true;
  }
  bool Size(uint64_t* size) override {
    *size = node_->data.size();
    return true;
  }
  bool Flush() override {
    if (!write_) return false;
    node_->durable = node_->data;
    // Copies names and node pointers, not contents. Another file with unflushed data thus gets its
    // name made durable here, while its durable content stays that of its own last flush.
    owner_.durableNodes_ = owner_.nodes_;
    ++owner_.flushes_;
    return true;
  }
  bool Identity(FileIdentity* identity) override {
    identity->volume = node_->volume;
    identity->file = node_->id;
    return true;
  }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    // Needs a handle open for writing, but does not count as a mutation.
    if (!write_) return false;
    node_->dosTime = dosTime;
    node_->attributes = attributes;
    return true;
  }

 private:
  // The platform must outlive its open files, because Write, Truncate and Flush change its
  // counters and maps.
  MemoryPlatform& owner_;
  std::shared_ptr<Node> node_;
  bool write_;
  bool denyWrite_;
  uint64_t position_ = 0;
};

// Gives the form used as a map key: "a\b//c/" becomes "a/b/c", and "/" becomes the empty root. A
// leading separator stays, and "." and ".." are not resolved.
std::string MemoryPlatform::Normalize(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

uint32_t MemoryPlatform::VolumeOf(const std::string& normalized) const {
  // The character after the prefix must be a separator or the end. With "mnt" as second volume,
  // "mnt/x" lies on it and "mnt2/x" does not.
  const bool below =
      !secondVolume_.empty() && normalized.compare(0, secondVolume_.size(), secondVolume_) == 0 &&
      (normalized.size() == secondVolume_.size() || normalized[secondVolume_.size()] == '/');
  return below ? 2 : 1;
}

std::shared_ptr<MemoryPlatform::Node> MemoryPlatform::NewNode(const std::string& normalized) {
  auto node = std::make_shared<Node>();
  // One counter serves both volumes, so no two nodes made here share an id.
  node->id = nextId_++;
  node->volume = VolumeOf(normalized);
  return node;
}

namespace {

// What a torn power loss leaves of a file: sector by sector the old or the
// new bytes.
std::string Torn(const std::string& now, const std::string& durable, uint64_t* seed) {
  constexpr size_t kSector = 512;
  // One xorshift step per toss, with the lowest bit as the result. The state must not start at
  // zero, as it would stay there and each toss would pick the durable side; PowerLoss calls Torn
  // only with a non-zero seed.
  auto coin = [seed] {
    *seed ^= *seed << 13;
    *seed ^= *seed >> 7;
    *seed ^= *seed << 17;
    return (*seed & 1) != 0;
  };
  // The first toss settles the size, and one more per sector settles the content. Say now has 1000
  // bytes and durable 600: if the size of now wins and the second sector comes from durable, bytes
  // 512 to 599 are old and 600 to 999 are zero.
  std::string out = coin() ? now : durable;
  const size_t size = out.size();
  for (size_t at = 0; at < size; at += kSector) {
    const std::string& from = coin() ? now : durable;
    for (size_t i = at; i < std::min(at + kSector, size); ++i)
      out[i] = i < from.size() ? from[i] : 0;
  }
  return out;
}

}  // namespace

void MemoryPlatform::PowerLoss(Names names, uint64_t tearSeed) {
  const auto& kept = names == Names::kAsOfLastFlush ? durableNodes_ : nodes_;
  // The result is gathered in a map of its own, because kept refers to one of the two maps
  // replaced at the end.
  std::map<std::string, std::shared_ptr<Node>> after;
  uint64_t seed = tearSeed;
  for (const auto& [path, node] : kept) {
    // A copy, so handles opened earlier go on changing the old node and cannot reach the new one.
    auto fresh = std::make_shared<Node>(*node);
    // The seed's state runs on from file to file in the map's path order, so the same files and
    // seed tear the same way again.
    fresh->data = tearSeed != 0 && !node->isDirectory ? Torn(node->data, node->durable, &seed)
                                                      : node->durable;
    fresh->durable = fresh->data;
    // No handle points at the new node yet; counts carried over would block opens and removals for
    // good.
    fresh->openCount = fresh->writers = fresh->writeDeniers = 0;
    after[path] = fresh;
  }
  nodes_ = after;
  durableNodes_ = std::move(after);
}

// The path is resolved by its text alone, whether or not it exists: "a/../b" gives "b". One that
// climbs above its start, such as "../b", fails, though *full is written all the same.
bool MemoryPlatform::FullPath(const std::string& path, std::string* full) {
  *full = LexicalPath(Normalize(path));
  return !full->empty() && full->compare(0, 2, "..") != 0;
}

bool MemoryPlatform::ParentIsFolder(const std::string& normalized) const {
  size_t slash = normalized.rfind('/');
  // "a" and "/a" both sit directly below the root, which has no node to look up.
  if (slash == std::string::npos || slash == 0) return true;  // the root
  const Node* parent = Find(normalized.substr(0, slash));
  return parent && parent->isDirectory;
}

void MemoryPlatform::PutParents(const std::string& normalized) {
  // The search starts at 1 so that a leading separator does not make a folder with an empty name.
  // "a/b/c" creates "a" and "a/b" where missing.
  for (size_t slash = normalized.find('/', 1); slash != std::string::npos;
       slash = normalized.find('/', slash + 1)) {
    auto& node = nodes_[normalized.substr(0, slash)];
    if (!node) {
      node = NewNode(normalized.substr(0, slash));
      node->isDirectory = true;
      node->attributes = kAttributeDirectory;
      durableNodes_[normalized.substr(0, slash)] = node;
    }
  }
}

// Always makes a new node with a new id, even over an existing file. Handles open on the earlier
// one keep it and do not see the new data.
void MemoryPlatform::PutFile(const std::string& path, const std::string& data, uint32_t dosTime,
                             uint32_t attributes) {
  PutParents(Normalize(path));
  auto node = NewNode(Normalize(path));
  node->data = data;
  node->durable = data;
  node->dosTime = dosTime;
  node->attributes = attributes;
  nodes_[Normalize(path)] = node;
  durableNodes_[Normalize(path)] = node;
}

void MemoryPlatform::PutFolder(const std::string& path, uint32_t dosTime, uint32_t attributes) {
  PutParents(Normalize(path));
  auto node = NewNode(Normalize(path));
  node->isDirectory = true;
  node->dosTime = dosTime;
  node->attributes = attributes | kAttributeDirectory;
  nodes_[Normalize(path)] = node;
  durableNodes_[Normalize(path)] = node;
}

// The pointer is borrowed and lasts only while something still holds the node, so do not keep it
// across calls that remove or replace files.
const MemoryPlatform::Node* MemoryPlatform::Find(const std::string& path) const {
  auto it = nodes_.find(Normalize(path));
  return it == nodes_.end() ? nullptr : it->second.get();
}

std::string MemoryPlatform::Contents(const std::string& path) const {
  const Node* node = Find(path);
  return node && !node->isDirectory ? node->data : std::string();
}

MemoryPlatform::Snapshot MemoryPlatform::TakeSnapshot() const {
  Snapshot snapshot;
  // Copies the nodes by value, so later writes do not change a snapshot. Comparing snapshots
  // ignores ids, durable content and open counts.
  for (const auto& [path, node] : nodes_) snapshot[path] = *node;
  return snapshot;
}

MemoryPlatform::Snapshot MemoryPlatform::TakeSnapshotWithout(const std::string& path) const {
  Snapshot snapshot = TakeSnapshot();
  snapshot.erase(Normalize(path));
  return snapshot;
}

std::unique_ptr<File> MemoryPlatform::OpenFile(const std::string& path, Access access,
                                               SystemError* systemError) {
  const std::string key = Normalize(path);
  const bool shared = access == Access::SharedRead;
  // Every access other than the two reading ones opens for writing.
  const bool write = access != Access::SourceRead && !shared;
  const bool create = access == Access::ArchiveCreate || access == Access::ExtractWrite ||
                      access == Access::ExtractNew || access == Access::JournalNew;
  auto fail = [&](uint32_t code) {
    if (systemError) *systemError = FromWin32Number(code);
    return std::unique_ptr<File>();
  };
  auto it = nodes_.find(key);
  std::shared_ptr<Node> node = it == nodes_.end() ? nullptr : it->second;
  if (!node) {
    if (!create) return fail(kErrorFileNotFound);
    if (key.empty() || !ParentIsFolder(key)) return fail(kErrorPathNotFound);
    node = NewNode(key);
    // The name enters only the current map, so a power loss before the next flush of any file
    // takes the new file away.
    node->attributes = kAttributeArchive;
    nodes_[key] = node;
  } else {
    // Comes before the folder check, so these two accesses report an existing folder as "file
    // exists" and not as "access denied".
    if (access == Access::ExtractNew || access == Access::JournalNew) return fail(kErrorFileExists);
    if (node->isDirectory) return fail(kErrorAccessDenied);
    if (write && (node->attributes & kAttributeReadOnly)) return fail(kErrorAccessDenied);
    // A writer is refused while any handle denies writing, a plain reader while any handle writes.
    // Since each non-shared handle denies writing, two writers exclude each other. SharedRead
    // skips the test and is not counted as a denier.
    if (enforceSharing_ && !shared && (write ? node->writeDeniers > 0 : node->writers > 0))
      return fail(kErrorSharingViolation);
    // An existing file is emptied but its durable copy stays, so a power loss before the flush
    // brings the old content back.
    if (create) {
      node->data.clear();
      ++mutations_;
    }
  }
  return std::make_unique<MemoryFile>(*this, node, write, !shared);
}

bool MemoryPlatform::GetInfo(const std::string& path, FileInfo* info) {
  const Node* node = Find(path);
  if (!node) return false;
  info->isDirectory = node->isDirectory;
  info->attributes = node->attributes;
  info->dosTime = node->dosTime;
  info->size = node->data.size();
  return true;
}

bool MemoryPlatform::ListFolder(const std::string& path, std::vector<FolderItem>* items) {
  const std::string key = Normalize(path);
  // The root has no node, so it is listed without a lookup and with an empty prefix.
  const Node* folder = key.empty() ? nullptr : Find(key);
  if (!key.empty() && (!folder || !folder->isDirectory)) return false;
  const std::string prefix = key.empty() ? std::string() : key + "/";
  // The map is sorted, so all paths below the folder stand together and the loop can stop at the
  // first without the prefix. Deeper ones are skipped: for "a", "a/b" is listed and "a/b/c" is
  // not. Items are appended to what the caller's vector holds.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = it->first.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string::npos) continue;
    FolderItem item;
    item.name = rest;
    item.isDirectory = it->second->isDirectory;
    items->push_back(std::move(item));
  }
  return true;
}

bool MemoryPlatform::CreateFolder(const std::string& path) {
  const std::string key = Normalize(path);
  if (key.empty() || nodes_.count(key) || !ParentIsFolder(key)) return false;
  auto node = NewNode(key);
  node->isDirectory = true;
  node->attributes = kAttributeDirectory;
  nodes_[key] = node;
  return true;
}

bool MemoryPlatform::RemoveFolder(const std::string& path) {
  const std::string key = Normalize(path);
  auto it = nodes_.find(key);
  if (it == nodes_.end() || !it->second->isDirectory) return false;
  // Looking from "a/" on passes over siblings such as "a-b", which sort between "a" and "a/b" and
  // would hide the child.
  auto child = nodes_.lower_bound(key + "/");
  if (child != nodes_.end() && child->first.compare(0, key.size() + 1, key + "/") == 0)
    return false;
  nodes_.erase(it);
  return true;
}

bool MemoryPlatform::RemoveFile(const std::string& path) {
  auto it = nodes_.find(Normalize(path));
  if (it == nodes_.end() || it->second->isDirectory || it->second->openCount > 0 ||
      (it->second->attributes & kAttributeReadOnly))
    return false;
  // The durable map keeps its entry until the next flush, so a power loss can bring the removed
  // file back.
  nodes_.erase(it);
  return true;
}

bool MemoryPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  const std::string source = Normalize(from);
  const std::string target = Normalize(to);
  auto it = nodes_.find(source);
  if (it == nodes_.end() || it->second->isDirectory || it->second->openCount > 0) return false;
  // Volumes are compared by path, so a target that does not exist yet can be judged too.
  if (!ParentIsFolder(target) || VolumeOf(source) != VolumeOf(target)) return false;
  auto old = nodes_.find(target);
  if (old != nodes_.end() && old->second->openCount > 0) {
    // Only an open target records an error here; the other refusals leave replaceError_ as it was.
    replaceError_ = FromWin32Number(kErrorSharingViolation);
    return false;
  }
  if (old != nodes_.end() &&
      (old->second->isDirectory || (old->second->attributes & kAttributeReadOnly)))
    return false;
  // Holds the node while its old name is erased. Just the name moves: id, content and times go
  // with it, and the replaced file's node is dropped from the map.
  std::shared_ptr<Node> node = it->second;
  nodes_.erase(it);
  nodes_[target] = node;
  return true;
}

bool MemoryPlatform::SetAttributes(const std::string& path, uint32_t attributes) {
  auto it = nodes_.find(Normalize(path));
  if (it == nodes_.end()) return false;
  it->second->attributes = attributes;
  return true;
}

bool MemoryPlatform::SetModificationTime(const std::string& path, uint32_t dosTime) {
  auto it = nodes_.find(Normalize(path));
  if (it == nodes_.end()) return false;
  it->second->dosTime = dosTime;
  return true;
}

// Names are UTF-8. The modelled OEM code page holds ASCII and the letters
// of kCodePages (through their code page 1252 values, which are their code
// points); a name with any other letter is stored as UTF-8.
std::string MemoryPlatform::ToStoredName(const std::string& name, bool* utf8) {
  *utf8 = false;
  std::vector<uint32_t> codePoints;
  // A name that is not valid UTF-8 is stored byte for byte, with *utf8 left false.
  if (!DecodeUtf8(name, &codePoints)) return name;
  std::string out;
  for (uint32_t cp : codePoints) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    auto pair = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                             [cp](const CodePagePair& p) { return p.ansi == cp; });
    // One letter outside the table switches the whole name to UTF-8, as the flag covers the entire
    // name; the bytes converted so far are thrown away.
    if (pair == std::end(kCodePages)) {
      *utf8 = true;
      return name;
    }
    out.push_back(static_cast<char>(pair->oem));
  }
  return out;
}

std::string MemoryPlatform::FromStoredName(const std::string& stored, bool utf8) {
  std::vector<uint32_t> codePoints;
  // A name flagged as UTF-8 that does not decode is read as OEM bytes instead, where a high byte
  // missing from the table becomes "_".
  if (utf8 && DecodeUtf8(stored, &codePoints)) return stored;
  std::string out;
  for (char c : stored) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
      continue;
    }
    auto pair = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                             [b](const CodePagePair& p) { return p.oem == b; });
    AppendUtf8(pair != std::end(kCodePages) ? pair->ansi : '_', &out);
  }
  return out;
}

void MemoryPlatform::RandomBytes(uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // xorshift64*: fixed by the seed, so written bytes repeat run to run.
    random_ ^= random_ >> 12;
    // The state must never be zero, or all later bytes would be zero; SetRandomSeed turns a seed
    // of 0 into 1. It carries over between calls, so the bytes depend on how many were drawn
    // before.
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    out[i] = static_cast<uint8_t>((random_ * 0x2545f4914f6cdd1dull) >> 56);
  }
}

Crypto& MemoryPlatform::Cryptography() {
  return SystemCrypto();
}

std::string MemoryPlatform::AnsiToUtf8(const std::string& text) {
  return Cp1252ToUtf8(text);
}

}  // namespace zip
