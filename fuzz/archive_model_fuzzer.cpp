// A block driven through a sequence of operations decoded from the input,
// beside a model of what it must hold: create, add generated files and
// folders at any level with or without a key, remove, extract, save and
// reopen, drop unsaved, cap the file size, and fail one operation (on a file
// or on a path) of the next command. After every step the open archive lists
// the model's names; after every save and reopen each entry extracts to the
// model's bytes and the layer's own check passes; a failed command leaves
// the model as it was (a failed removal may have taken its entry), a failed
// extraction writes nothing (but what a failed clean-up leaves), and a file
// reopened after unsaved changes or a failed save holds nothing but one of
// the states it was ever closed with.
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/memory_platform.h"
#include "tests/zip/fault_injecting_platform.h"
#include "zip/archive.h"
#include "zip/plain_names.h"

namespace {

using fuzzing::InputBytes;
using fuzzing::Outside;

constexpr char kBlock[] = "block.zip";
constexpr size_t kMaxSteps = 48;
constexpr size_t kMaxGeneratedBytes = 1 << 20;  // per run, to keep runs quick

struct Entry {
  std::string name;  // in-memory form
  bool folder = false;
  std::string data;
  std::string key;  // the password it was added under; empty: not encrypted
  // Spoilt by a failed command whose changes were then dropped unsaved: it
  // may fail to extract, but never gives other bytes.
  bool damaged = false;
};

// Names drawn from letters that survive the trip to the stored form and
// back.
std::string MakeName(InputBytes& in) {
  // In UTF-8: e acute and u umlaut, which the OEM code page holds, and a
  // letter it lacks, stored as UTF-8.
  static const char* const kLetters[] = {"a", "b",  "c", "x",        "y",        "z",       "A",
                                         "B", "C",  "0", "1",        "9",        "_",       ".",
                                         "-", "\\", "/", "\xC3\xA9", "\xC3\xBC", "\xC5\x82"};
  std::string name;
  const uint32_t length = 1 + in.Below(10);
  for (uint32_t i = 0; i < length; ++i)
    name += kLetters[in.Below(static_cast<uint32_t>(std::size(kLetters)))];
  // A file path never ends in a separator; a folder's name is given without one.
  if (name.back() == '\\' || name.back() == '/') name.back() = 'z';
  return name;
}

size_t MakeSize(InputBytes& in) {
  switch (in.Below(8)) {
    case 0: return 0;
    case 1:
    case 2:
    case 3: return in.Below(200);
    case 4:
    case 5: return in.Below(5000);
    case 6: return 65534 + in.Below(3);  // around one chunk
    default: return 70000 + in.Below(70000);
  }
}

// How an entry's name reads back from the file: made plain, and a folder's
// with the trailing separator it is stored with.
std::string ReadForm(const Entry& entry) {
  std::string name = entry.name;
  if (entry.folder && (name.empty() || name.back() != '\\')) name.push_back('\\');
  return zip::PlainName(name);
}

class Run {
 public:
  explicit Run(InputBytes& in) : in_(in) { platform_.PutFolder("out"); }

  void Step();
  bool done() const { return in_.empty() || steps_ >= kMaxSteps; }

 private:
  enum Op {
    kCreate,
    kAddFile,
    kAddFolder,
    kRemove,
    kPassword,
    kExtract,
    kSaveAndReopen,
    kClose,
    kDropAndReopen,
    kCapSize,
    kFaultNext,
    kOpCount
  };

  void Create();
  void Add(bool folder);
  void Remove();
  void Extract();
  void SaveAndReopen();
  void Close();
  void DropAndReopen();
  void Reopen();
  void CheckListing();
  bool Holds(const std::vector<Entry>& entries, bool strict, std::vector<Entry>* found);

  InputBytes& in_;
  zip::MemoryPlatform platform_;
  ziptest::FaultInjectingPlatform faulty_{platform_};
  std::unique_ptr<zip::ZipArchive> archive_ = std::make_unique<zip::ZipArchive>(faulty_);
  std::vector<Entry> live_;  // what the archive holds now
  // What the file may hold: the state of the last successful close, and
  // that of every close since that failed (it may have got to its end).
  std::vector<std::vector<Entry>> possible_;
  bool intact_ = false;  // the file holds possible_.back(), complete
  bool open_ = false;
  bool capped_ = false;
  bool faulting_ = false;  // one file operation of this step fails
  std::string password_;
  size_t steps_ = 0;
  size_t generated_ = 0;
  int sources_ = 0;
};

void Run::Step() {
  ++steps_;
  const uint32_t op = in_.Below(kOpCount);
  static const char* const kOpNames[] = {
      "create",          "add file", "add folder",      "remove",   "key",       "extract",
      "save and reopen", "close",    "drop and reopen", "cap size", "fault next"};
  fuzzing::Trace("step %zu: %s (open %d, %zu entries, intact %d)", steps_, kOpNames[op], open_,
                 live_.size(), intact_);
  if (op == kFaultNext) {
    // Armed for the next step only.
    const uint32_t n = 1 + in_.Below(96);
    fuzzing::Trace("  at file operation %u", n);
    faulty_.FailAt(n);
    faulting_ = true;
    return;
  }
  switch (op) {
    case kCreate: Create(); break;
    case kAddFile: Add(false); break;
    case kAddFolder: Add(true); break;
    case kRemove: Remove(); break;
    case kPassword: {
      static const char* const kKeys[] = {"", "alpha", "beta"};
      password_ = kKeys[in_.Below(3)];
      archive_->SetPassword(password_);
      // "beta" adds AES entries, "alpha" traditional ones: both ciphers in
      // one block, with the input's bytes read as they always were.
      archive_->SetCipher(password_ == "beta" ? zip::Cipher::kAes256 : zip::Cipher::kTraditional);
      break;
    }
    case kExtract: Extract(); break;
    case kSaveAndReopen: SaveAndReopen(); break;
    case kClose: Close(); break;
    case kDropAndReopen: DropAndReopen(); break;
    case kCapSize:
      capped_ = !capped_;
      archive_->SetMaximumFileSize(capped_ ? archive_->DataEnd() + in_.Below(4000) : UINT32_MAX);
      break;
  }
  faulty_.FailAt(0);
  faulting_ = false;
  CheckListing();
}

void Run::CheckListing() {
  FUZZ_CHECK(archive_->IsOpen() == open_);
  FUZZ_CHECK(archive_->EntryCount() == (open_ ? live_.size() : 0));
  if (!open_) return;
  for (size_t i = 0; i < live_.size(); ++i) {
    FUZZ_CHECK(archive_->EntryName(i) == live_[i].name);
    FUZZ_CHECK(archive_->IsDirectory(i) == live_[i].folder);
  }
}

// Whether the open archive lists these entries in their read form and each
// extracts to their bytes under its own key. Not strict: an entry may fail
// to extract (it is then marked damaged in *found). With every entry whole
// and one key in use at most, the layer's own check must pass as well.
bool Run::Holds(const std::vector<Entry>& entries, bool strict, std::vector<Entry>* found) {
  if (archive_->EntryCount() != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (archive_->EntryName(i) != ReadForm(entries[i]) ||
        archive_->IsDirectory(i) != entries[i].folder)
      return false;
  }
  *found = entries;
  std::set<std::string> keys;
  bool whole = true;
  bool same = true;
  for (size_t i = 0; i < entries.size() && same; ++i) {
    Entry& e = (*found)[i];
    if (!e.folder && !e.key.empty()) keys.insert(e.key);
    archive_->SetPassword(e.key);
    if (!archive_->ExtractEntry(i, "out/check")) {
      same = !strict || e.damaged;
      e.damaged = true;
      whole = false;
      continue;
    }
    const zip::MemoryPlatform::Node* node = platform_.Find("out/check");
    FUZZ_CHECK(node != nullptr);
    same = node->isDirectory == e.folder && node->data == e.data;
    FUZZ_CHECK(e.folder ? platform_.RemoveFolder("out/check") : platform_.RemoveFile("out/check"));
  }
  if (same && whole && keys.size() <= 1) {
    archive_->SetPassword(keys.empty() ? password_ : *keys.begin());
    FUZZ_CHECK(archive_->Verify());
  }
  archive_->SetPassword(password_);
  return same;
}

void Run::Create() {
  FUZZ_CHECK(archive_->Create(kBlock));
  open_ = true;
  intact_ = false;  // the file is empty until the next close
  possible_.clear();
  live_.clear();
  password_.clear();  // a new archive has no password
}

void Run::Add(bool folder) {
  Entry entry;
  entry.name = MakeName(in_);
  entry.folder = folder;
  const std::string source = "src/" + std::to_string(++sources_);
  if (folder) {
    platform_.PutFolder(source);
  } else {
    const size_t size = MakeSize(in_);
    const uint32_t seed = in_.Word();
    const bool text = (seed & 1) != 0;
    if (generated_ + size > kMaxGeneratedBytes) return;
    generated_ += size;
    entry.data = fuzzing::GeneratedBytes(size, seed, text);
    entry.key = password_;
    platform_.PutFile(source, entry.data);
  }
  const int level = static_cast<int>(in_.Below(13)) - 2;
  const bool added = archive_->AddFile(source, entry.name, level);
  fuzzing::Trace("  %s %s, %zu bytes, level %d, key '%s': %d (error %d)",
                 folder ? "folder" : "file", entry.name.c_str(), entry.data.size(), level,
                 entry.key.c_str(), added, static_cast<int>(archive_->LastError().code));
  if (!faulting_ && !capped_) FUZZ_CHECK(added == open_);
  if (!open_) FUZZ_CHECK(!added);
  if (open_) intact_ = false;
  // An added folder's in-memory name closes with a separator.
  if (folder) entry.name.push_back('\\');
  if (added) live_.push_back(entry);
  // Sources are not needed again, and snapshots stay small without them.
  folder ? platform_.RemoveFolder(source) : platform_.RemoveFile(source);
}

void Run::Remove() {
  const size_t index = in_.Below(static_cast<uint32_t>(live_.size()) + 1);
  const bool removed = archive_->RemoveEntry(index);
  fuzzing::Trace("  entry %zu: %d", index, removed);
  const bool valid = open_ && index < live_.size();
  if (!faulting_) FUZZ_CHECK(removed == valid);
  if (!valid) {
    FUZZ_CHECK(!removed);
    return;
  }
  intact_ = false;
  // A removal that failed halfway may have taken its entry, never another.
  if (removed || archive_->EntryCount() < live_.size())
    live_.erase(live_.begin() + static_cast<ptrdiff_t>(index));
}

void Run::Extract() {
  const size_t index = in_.Below(static_cast<uint32_t>(live_.size()) + 1);
  const auto before = Outside(platform_, kBlock);
  const bool extracted = archive_->ExtractEntry(index, "out/x");
  if (!open_ || index >= live_.size()) {
    FUZZ_CHECK(!extracted);
    FUZZ_CHECK(Outside(platform_, kBlock) == before);
    return;
  }
  const Entry& e = live_[index];
  const bool readable = !e.damaged && (e.folder || e.key.empty() || e.key == password_);
  if (!faulting_ && readable) FUZZ_CHECK(extracted);
  if (!extracted) {
    // An entry that cannot be read fails on its own; the fault may then
    // hit the removal of what it had written, which stays behind.
    if (faulting_ && !readable && Outside(platform_, kBlock) != before) {
      FUZZ_CHECK(platform_.RemoveFile("out/x"));
    }
    FUZZ_CHECK(Outside(platform_, kBlock) == before);
    return;
  }
  // A wrong key that passes the one-byte check by chance still fails the
  // CRC, unless the entry is empty: then what it gives is right anyway.
  const zip::MemoryPlatform::Node* node = platform_.Find("out/x");
  FUZZ_CHECK(node != nullptr);
  FUZZ_CHECK(node->isDirectory == e.folder);
  FUZZ_CHECK(node->data == e.data);
  FUZZ_CHECK(e.folder ? platform_.RemoveFolder("out/x") : platform_.RemoveFile("out/x"));
}

void Run::Close() {
  const bool closed = archive_->Close();
  fuzzing::Trace("  close: %d", closed);
  if (!faulting_) FUZZ_CHECK(closed);
  if (!closed) {
    FUZZ_CHECK(open_);  // a closed archive always closes
    // Still open, so that a later close completes the file; what the file
    // holds meanwhile depends on where the close stopped.
    possible_.push_back(live_);
    intact_ = false;
    return;
  }
  if (open_) {
    possible_.assign(1, live_);
    intact_ = true;
  }
  open_ = false;
}

void Run::Reopen() {
  const std::string file = platform_.Contents(kBlock);
  bool opened = archive_->Open(kBlock);
  fuzzing::Trace("  open: %d (error %d)", opened, static_cast<int>(archive_->LastError().code));
  if (!opened && faulting_) {
    FUZZ_CHECK(platform_.Contents(kBlock) == file);
    faulty_.FailAt(0);
    opened = archive_->Open(kBlock);
  }
  FUZZ_CHECK(platform_.Contents(kBlock) == file);  // opening writes nothing
  FUZZ_CHECK(archive_->IsOpen() == opened);
  if (intact_) FUZZ_CHECK(opened);
  open_ = opened;
  if (!opened) {
    possible_.clear();  // incomplete: it stays so until the next create
    intact_ = false;
    return;
  }
  faulty_.FailAt(0);  // the checks below read without faults
  // The newest state first: after a failed close that got to its end, the
  // file holds the later one. A file closed complete and untouched since
  // holds its state whole; after changes dropped unsaved, a failed command
  // may have spoilt an entry's bytes in it.
  for (auto it = possible_.rbegin(); it != possible_.rend(); ++it) {
    std::vector<Entry> found;
    if (!Holds(*it, intact_, &found)) continue;
    live_ = found;
    for (Entry& e : live_) e.name = ReadForm(e);
    possible_.assign(1, live_);
    intact_ = true;
    return;
  }
  FUZZ_CHECK(!"the reopened file holds a state it was never closed with");
}

void Run::SaveAndReopen() {
  Close();
  if (open_) return;  // the close failed
  Reopen();
}

void Run::DropAndReopen() {
  // Unsaved changes are lost; the file may then be incomplete.
  archive_ = std::make_unique<zip::ZipArchive>(faulty_);
  open_ = false;
  capped_ = false;
  password_.clear();
  Reopen();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  Run run(in);
  while (!run.done()) run.Step();
  return 0;
}
