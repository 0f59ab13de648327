// A file system held in memory, with the sharing rules of the Win32 one, a
// small stand-in for the OEM and ANSI code pages and a seeded random
// source. Tests and fuzzing run the archive layer on it, deterministically.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/native_names.h"
#include "platform/platform.h"

namespace zip {

class MemoryPlatform : public Platform {
 public:
  // 2001-02-03 04:05:06 in MS-DOS form.
  static constexpr uint32_t kDefaultDosTime =
      (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;

  struct Node {
    bool isDirectory = false;
    std::string data;
    // What a power loss leaves of data: its content at the last flush.
    std::string durable;
    uint64_t id = 0;      // the file's identity on its volume
    uint32_t volume = 1;  // 2 below the second volume's folder
    uint32_t attributes = 0;
    uint32_t dosTime = kDefaultDosTime;
    // Open handles, as the sharing rules need them.
    int openCount = 0;
    int writers = 0;
    int writeDeniers = 0;
    bool operator==(const Node& o) const {
      return isDirectory == o.isDirectory && data == o.data && attributes == o.attributes &&
             dosTime == o.dosTime;
    }
  };
  using Snapshot = std::map<std::string, Node>;
  // For test failure messages.
  friend void PrintTo(const Node& node, std::ostream* out) {
    *out << (node.isDirectory ? "folder" : "file of " + std::to_string(node.data.size()) + " bytes")
         << ", attributes " << node.attributes << ", time " << node.dosTime;
  }

  // Set-up and inspection. Paths are normalised: "\" becomes "/", and
  // repeated or trailing separators go. The root ("") always exists; Put
  // creates missing folders above the path. What Put makes is durable.
  void PutFile(const std::string& path, const std::string& data, uint32_t dosTime = kDefaultDosTime,
               uint32_t attributes = kAttributeArchive);
  void PutFolder(const std::string& path, uint32_t dosTime = kDefaultDosTime,
                 uint32_t attributes = kAttributeDirectory);
  const Node* Find(const std::string& path) const;
  std::string Contents(const std::string& path) const;  // empty when there is no such file
  Snapshot TakeSnapshot() const;
  // The same without the file at path: everything around a file that a
  // test lets change.
  Snapshot TakeSnapshotWithout(const std::string& path) const;
  // Writes and truncations through any open file so far.
  uint64_t Mutations() const { return mutations_; }
  // Flushes of any file so far.
  uint64_t Flushes() const { return flushes_; }

  // A power loss: every file's content goes back to what it held at its
  // own last flush (empty if it never was), and the files and folders that
  // exist are those of the moment of the last flush of any file, or, with
  // kKeepNames, those of now (a system that wrote its directories through).
  // Times and attributes are taken as written through. Files open before
  // it stay usable but no longer reach the file system.
  //
  // With a non-zero seed the loss is torn: of each 512-byte sector written
  // since the file's last flush, the new or the old content survives, as
  // the seed decides, and so does the new or the old size, as a disk that
  // reorders and tears unflushed writes would leave them.
  enum class Names { kAsOfLastFlush, kKeepNames };
  void PowerLoss(Names names = Names::kAsOfLastFlush, uint64_t tearSeed = 0);

  // Everything made below folder from now on lies on a second volume: its
  // identities name that volume, and a file is not renamed across the
  // border (a copy is a new file there, as on a real system).
  void SetSecondVolume(const std::string& folder) { secondVolume_ = Normalize(folder); }

  void SetRandomSeed(uint64_t seed) { random_ = seed ? seed : 1; }
  // Off: files open for writing can be opened by anyone (to let a test
  // read a file while it is written, as POSIX allows).
  void SetEnforceSharing(bool on) { enforceSharing_ = on; }

  std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                                 SystemError* systemError) override;
  bool GetInfo(const std::string& path, FileInfo* info) override;
  bool ListFolder(const std::string& path, std::vector<FolderItem>* items) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  // A file at `to` that is open somewhere gives a sharing violation.
  bool ReplaceFile(const std::string& from, const std::string& to) override;
  SystemError LastReplaceError() const override { return replaceError_; }
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override;
  // A few letters of code page 1252 map to their code page 437 places
  // (é <-> 0x82 and the like); a name with other bytes above 0x7f is stored
  // as UTF-8 (those bytes taken as Latin-1), and so read back.
  std::string ToStoredName(const std::string& name, bool* utf8) override;
  std::string FromStoredName(const std::string& stored, bool utf8) override;
  // Bytes above 0x7f taken as Latin-1.
  // The clock stands still at what SetNow gave it, kDefaultDosTime at first.
  uint32_t DosTimeNow() override { return now_; }
  void SetNow(uint32_t dosTime) { now_ = dosTime; }
  void RandomBytes(uint8_t* out, size_t count) override;
  Crypto& Cryptography() override;
  // Code page 1252 stands in for the ANSI code page, as in the names.
  std::string AnsiToUtf8(const std::string& text) override;
  // No current directory: a path is full once its "." and ".." parts are
  // resolved.
  bool FullPath(const std::string& path, std::string* full) override;
  std::string NameKey(const std::string& name) override { return Latin1NameKey(name); }
  bool SameName(const std::string& a, const std::string& b) override {
    return SameLatin1Name(a, b);
  }

  static std::string Normalize(const std::string& path);

 private:
  class MemoryFile;
  uint32_t now_ = kDefaultDosTime;
  bool ParentIsFolder(const std::string& normalized) const;
  void PutParents(const std::string& normalized);
  std::shared_ptr<Node> NewNode(const std::string& normalized);
  uint32_t VolumeOf(const std::string& normalized) const;

  // The files and folders as of the last flush of any file.
  std::map<std::string, std::shared_ptr<Node>> durableNodes_;
  uint64_t flushes_ = 0;
  uint64_t nextId_ = 1;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  uint64_t mutations_ = 0;
  uint64_t random_ = 0x9e3779b97f4a7c15ull;
  bool enforceSharing_ = true;
  SystemError replaceError_;
  std::string secondVolume_;
};

}  // namespace zip
