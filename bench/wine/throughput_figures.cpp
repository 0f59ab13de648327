// Adding and extracting the whole corpus, against what zlib and the system
// do with the same bytes in the same process.

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "bench/wine/bare_loops.h"
#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"
#include "platform/system_crypto.h"
#include "zip/aes_crypto.h"
#include "zip/pkware_crypto.h"

namespace bench {
namespace {

constexpr int32_t kBlock = 1;
const char kAddBlock[] = "work\\add.blk";
const char kExtractBlock[] = "work\\extract.blk";
const char kKey[] = "bench key";

uint64_t TotalSize(const std::vector<std::string>& files) {
  uint64_t total = 0;
  for (const std::string& file : files) total += FileSize(file);
  return total;
}

// zlib's raw Deflate of each file, read beforehand: only the compression is
// timed. The stream settings are the plug-in's; one stream, reset for each
// file, so that zlib's own cost is all there is.
double DeflateAll(const std::vector<std::string>& files, int level, bool* ok) {
  std::vector<uint8_t> input;
  std::unique_ptr<uint8_t[]> output(new uint8_t[kOutputChunk]);
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    *ok = false;
  double seconds = 0;
  for (const std::string& file : files) {
    if (!ReadWhole(file, &input)) *ok = false;
    const double start = Now();
    deflateReset(&stream);
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    while (result == Z_OK) {
      stream.next_out = output.get();
      stream.avail_out = kOutputChunk;
      result = deflate(&stream, Z_FINISH);
    }
    seconds += Now() - start;
    if (result != Z_STREAM_END) *ok = false;
  }
  deflateEnd(&stream);
  return seconds;
}

// What any add pays before its data reach zlib: the file's attributes, and
// opening, reading and closing it in the plug-in's chunks. Under Wine the
// open and close are round trips to the wine server, so this is the floor
// of an add's cost beside zlib's, and mostly a matter of the file count.
double ReadAll(const std::vector<std::string>& files, bool* ok) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kOutputChunk]);
  const double start = Now();
  for (const std::string& file : files) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    HANDLE handle = GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)
                        ? CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                        : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
      *ok = false;
      continue;
    }
    DWORD got = kOutputChunk;
    while (got == kOutputChunk && ReadFile(handle, buffer.get(), kOutputChunk, &got, nullptr)) {
    }
    CloseHandle(handle);
  }
  return Now() - start;
}

// ADD FILE TO BLOCK of every file into a new block; only the adds are timed.
// `aes`: the key's cipher is AES-256.
double AddAll(const Context& context, int level, const char* key, bool* ok, bool aes = false) {
  const Commands& run = context.host.commands();
  run.createFileBlock(kBlock, kAddBlock);
  run.setFileBlockCompression(kBlock, level);
  if (key) run.setFileBlockKey(kBlock, key);
  if (aes) run.setFileBlockCipher(kBlock, 2);
  const double start = Now();
  for (const std::string& file : context.files) run.addFileToBlock(kBlock, file.c_str());
  const double seconds = Now() - start;
  if (run.getFileBlockCount(kBlock) != static_cast<int32_t>(context.files.size())) *ok = false;
  run.closeFileBlock(kBlock);
  return seconds;
}

// CopyFileA of every file into an empty folder.
double CopyAll(const std::vector<std::string>& files, bool* ok) {
  RemoveTree("work\\copy");
  MakeFolders("work\\copy");
  char target[64];
  const double start = Now();
  for (size_t i = 0; i < files.size(); ++i) {
    std::snprintf(target, sizeof target, "work\\copy\\f%05u", static_cast<unsigned>(i));
    if (!CopyFileA(files[i].c_str(), target, FALSE)) *ok = false;
  }
  return Now() - start;
}

// An entry's data as a keyed block holds them: the 12-byte encryption
// header, then the deflated bytes, all encrypted with the layer's cipher.
// What the header holds is the layer's business; any bytes do here.
std::vector<uint8_t> Encrypted(const std::vector<uint8_t>& deflated, const char* key) {
  std::vector<uint8_t> data(zip::kEncryptionHeaderSize + deflated.size(), 0x5a);
  std::copy(deflated.begin(), deflated.end(), data.begin() + zip::kEncryptionHeaderSize);
  zip::PkwareKeys keys(key);
  keys.Encrypt(data.data(), data.size());
  return data;
}

// EXTRACT FILE FROM BLOCK of every entry of block 1 into an empty folder;
// its seconds.
double ExtractThroughPlugin(const Context& context) {
  const Commands& run = context.host.commands();
  RemoveTree("work\\out_dll");
  const double start = Now();
  for (const std::string& file : context.files)
    run.extractFileFromBlock(kBlock, file.c_str(), "work\\out_dll");
  return Now() - start;
}

// Whether the plug-in's extraction wrote every file at its size.
bool ExtractedWhole(const Context& context) {
  for (const std::string& file : context.files) {
    if (FileSize("work\\out_dll\\" + file) != FileSize(file)) return false;
  }
  return true;
}

void MeasureAdds(Context& context, uint64_t bytes) {
  for (int level : {1, 6, 9}) {
    std::vector<double> ours, zlib, keyed, reading, pipeline;
    bool ok = true;
    std::vector<std::function<void()>> actions = {
        [&] { zlib.push_back(DeflateAll(context.files, level, &ok)); },
        [&] { ours.push_back(AddAll(context, level, nullptr, &ok)); }};
    if (level == 1) {
      actions.push_back([&] { reading.push_back(ReadAll(context.files, &ok)); });
      actions.push_back([&] { pipeline.push_back(PipelineAll(context.files, level, &ok)); });
    }
    if (level == 6) actions.push_back([&] { keyed.push_back(AddAll(context, 6, kKey, &ok)); });
    Rounds(context.repetitions, actions);
    Record record("add_l" + std::to_string(level));
    record.Samples("ours", ours).Samples("peer", zlib).Number("bytes", static_cast<double>(bytes));
    if (level == 1) record.Samples("reading", reading).Samples("pipeline", pipeline);
    if (!ok) record.Text("failed", "add");
    context.results.Write(record.Errors(context.host.TakeErrors()));
    if (level == 6) {
      context.results.Write(Record("add_keyed")
                                .Samples("ours", keyed)
                                .Samples("peer", ours)
                                .Number("bytes", static_cast<double>(bytes)));
    }
  }

  std::vector<double> stored, copied;
  bool ok = true;
  Rounds(context.repetitions, {[&] { copied.push_back(CopyAll(context.files, &ok)); },
                               [&] { stored.push_back(AddAll(context, 0, nullptr, &ok)); }});
  Record record("add_l0");
  record.Samples("ours", stored)
      .Samples("peer", copied)
      .Number("bytes", static_cast<double>(bytes));
  if (!ok) record.Text("failed", "add or copy");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  RemoveTree("work\\copy");
}

// EXTRACT FILE FROM BLOCK of every entry, with or without a key (null).
// With a key the limit does the same work as a bare loop: the layer's
// cipher over each chunk of an entry's bytes, then the chunk's inflation
// and the write; the part of its time spent decrypting is recorded.
void MeasureExtract(Context& context, uint64_t bytes, const char* key) {
  const Commands& run = context.host.commands();
  bool ok = true;
  // The block to extract from, at the default level 6, and the same entries
  // in memory for the limit, deflated and, with a key, encrypted.
  AddAll(context, 6, key, &ok);
  MoveFileExA(kAddBlock, kExtractBlock, MOVEFILE_REPLACE_EXISTING);
  std::vector<std::vector<uint8_t>> stored;
  std::vector<uint8_t> input;
  for (const std::string& file : context.files) {
    if (!ReadWhole(file, &input)) ok = false;
    stored.push_back(key ? Encrypted(Deflated(input, 6), key) : Deflated(input, 6));
  }
  const size_t skipped = key ? zip::kEncryptionHeaderSize : 0;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kOutputChunk]), scratch(new uint8_t[kOutputChunk]);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) ok = false;
  run.openFileBlock(kExtractBlock, kBlock, key ? key : "");

  // Each round writes into an empty folder, as when a game unpacks its data;
  // the limit gets its folders made beforehand, the plug-in makes its own.
  std::vector<double> ours, limit, decrypting;
  Rounds(context.repetitions,
         {[&] {
            RemoveTree("work\\out_zlib");
            for (const std::string& file : context.files)
              MakeFolders("work\\out_zlib\\" + FolderOf(file));
            double decryptSeconds = 0;
            const double start = Now();
            for (size_t i = 0; i < context.files.size(); ++i) {
              const std::vector<uint8_t>& entry = stored[i];
              std::optional<Decryption> decryption;
              if (key) {
                decryption.emplace(key, scratch.get());
                decryption->Run(entry.data(), zip::kEncryptionHeaderSize);  // the header
              }
              if (!InflateToFile(stream, entry.data() + skipped, entry.size() - skipped,
                                 decryption ? &*decryption : nullptr,
                                 "work\\out_zlib\\" + context.files[i], buffer.get()))
                ok = false;
              if (decryption) decryptSeconds += decryption->seconds;
            }
            limit.push_back(Now() - start);
            decrypting.push_back(decryptSeconds);
          },
          [&] { ours.push_back(ExtractThroughPlugin(context)); }});
  run.closeFileBlock(kBlock);
  inflateEnd(&stream);
  if (!ExtractedWhole(context)) ok = false;
  Record record(key ? "extract_keyed" : "extract");
  record.Samples("ours", ours).Samples("peer", limit).Number("bytes", static_cast<double>(bytes));
  if (key) record.Samples("decrypting", decrypting);
  if (!ok) record.Text("failed", "extract");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  RemoveTree("work\\out_zlib");
  RemoveTree("work\\out_dll");
  DeleteFileA(kExtractBlock);
}

// The system's cryptography as an AES entry needs it, written as a bare
// loop over CNG: each entry's keys from its salt, then a chunk at a time the
// counter blocks encrypted in one call, the key stream laid over the bytes
// and the authentication code taken over the encrypted ones. `seconds`
// adds up its time.
class AesWork {
 public:
  explicit AesWork(uint8_t* scratch) : scratch_(scratch), counters_(kOutputChunk + 16) {}
  // A new entry: its keys from a salt.
  bool Start(const char* key) {
    const double start = Now();
    uint8_t salt[16] = {1, 2, 3};
    uint8_t derived[66];
    const bool ok =
        zip::SystemCrypto().Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(key), std::strlen(key),
                                           salt, sizeof salt, zip::kAesIterations, derived, 66);
    aes_ = zip::SystemCrypto().NewAes(derived, 32);
    mac_ = zip::SystemCrypto().NewHmacSha1(derived + 32, 32);
    counter_ = 0;
    deriving += Now() - start;
    seconds += Now() - start;
    return ok && aes_ && mac_;
  }
  // Encrypts (or decrypts) a chunk into the scratch buffer and takes the
  // code over the encrypted bytes; a chunk but the entry's last is a whole
  // number of blocks here, as the plug-in's chunks need not be.
  const uint8_t* Run(const uint8_t* data, size_t size) { return Apply(data, size, false); }
  const uint8_t* Encrypt(const uint8_t* data, size_t size) { return Apply(data, size, true); }
  const uint8_t* Apply(const uint8_t* data, size_t size, bool encrypt) {
    const double start = Now();
    if (!encrypt) mac_->Update(data, size);
    const size_t blocks = (size + 15) / 16;
    for (size_t b = 0; b < blocks; ++b) {
      ++counter_;
      for (int i = 0; i < 8; ++i) counters_[b * 16 + i] = static_cast<uint8_t>(counter_ >> (8 * i));
    }
    aes_->EncryptBlocks(counters_.data(), counters_.data(), blocks);
    for (size_t i = 0; i < size; ++i) scratch_[i] = static_cast<uint8_t>(data[i] ^ counters_[i]);
    if (encrypt) mac_->Update(scratch_, size);
    seconds += Now() - start;
    return scratch_;
  }
  bool Finish() {
    const double start = Now();
    uint8_t code[zip::kSha1Size];
    const bool ok = mac_->Finish(code);
    seconds += Now() - start;
    return ok;
  }

  double seconds = 0;
  double deriving = 0;

 private:
  uint8_t* scratch_;
  std::vector<uint8_t> counters_;  // the upper 8 bytes of each block stay 0
  std::unique_ptr<zip::BlockCipher> aes_;
  std::unique_ptr<zip::Mac> mac_;
  uint64_t counter_ = 0;
};

// ADD with an AES key at level 6 against its limit: the plug-in's ADD
// without a key (the deflate and the file I/O) plus the system's AES and
// HMAC over the deflated bytes of each file in the plug-in's chunks, with
// each entry's key derivation.
void MeasureAesAdd(Context& context, uint64_t bytes) {
  bool ok = true;
  std::vector<std::vector<uint8_t>> deflated;
  std::vector<uint8_t> input;
  for (const std::string& file : context.files) {
    if (!ReadWhole(file, &input)) ok = false;
    deflated.push_back(Deflated(input, 6));
  }
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[kOutputChunk]);
  std::vector<double> aes, plain, limit, crypto, deriving;
  Rounds(context.repetitions,
         {[&] { aes.push_back(AddAll(context, 6, kKey, &ok, true)); },
          [&] {
            plain.push_back(AddAll(context, 6, nullptr, &ok));
            AesWork work(scratch.get());
            for (const std::vector<uint8_t>& entry : deflated) {
              if (!work.Start(kKey)) ok = false;
              for (size_t at = 0; at < entry.size(); at += kOutputChunk)
                work.Encrypt(entry.data() + at, std::min<size_t>(kOutputChunk, entry.size() - at));
              if (!work.Finish()) ok = false;
            }
            crypto.push_back(work.seconds);
            deriving.push_back(work.deriving);
            limit.push_back(plain.back() + work.seconds);
          }});
  Record record("add_aes");
  record.Samples("ours", aes).Samples("peer", limit).Samples("unkeyed", plain);
  record.Samples("crypto", crypto).Samples("deriving", deriving);
  record.Number("bytes", static_cast<double>(bytes));
  if (!ok) record.Text("failed", "add or the system's cryptography");
  context.results.Write(record.Errors(context.host.TakeErrors()));
}

// EXTRACT of AES entries at level 6 against its limit: a bare loop that, per
// entry held in memory, derives the keys, then a chunk at a time takes the
// code, decrypts with the system's AES, inflates and writes the file.
void MeasureAesExtract(Context& context, uint64_t bytes) {
  const Commands& run = context.host.commands();
  bool ok = true;
  AddAll(context, 6, kKey, &ok, true);
  MoveFileExA(kAddBlock, kExtractBlock, MOVEFILE_REPLACE_EXISTING);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kOutputChunk]), scratch(new uint8_t[kOutputChunk]);
  std::vector<std::vector<uint8_t>> stored;
  std::vector<uint8_t> input;
  for (const std::string& file : context.files) {
    if (!ReadWhole(file, &input)) ok = false;
    // The limit's entries: deflated and encrypted as the plug-in holds them.
    std::vector<uint8_t> entry = Deflated(input, 6);
    AesWork work(scratch.get());
    if (!work.Start(kKey)) ok = false;
    for (size_t at = 0; at < entry.size(); at += kOutputChunk) {
      const size_t piece = std::min<size_t>(kOutputChunk, entry.size() - at);
      std::copy_n(work.Encrypt(entry.data() + at, piece), piece, entry.begin() + at);
    }
    stored.push_back(std::move(entry));
  }
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) ok = false;
  run.openFileBlock(kExtractBlock, kBlock, kKey);
  std::vector<double> ours, limit, crypto;
  Rounds(context.repetitions,
         {[&] {
            RemoveTree("work\\out_zlib");
            for (const std::string& file : context.files)
              MakeFolders("work\\out_zlib\\" + FolderOf(file));
            double cryptoSeconds = 0;
            const double start = Now();
            for (size_t i = 0; i < context.files.size(); ++i) {
              AesWork work(scratch.get());
              if (!work.Start(kKey)) ok = false;
              if (!InflateToFile(stream, stored[i].data(), stored[i].size(), &work,
                                 "work\\out_zlib\\" + context.files[i], buffer.get()) ||
                  !work.Finish())
                ok = false;
              cryptoSeconds += work.seconds;
            }
            limit.push_back(Now() - start);
            crypto.push_back(cryptoSeconds);
          },
          [&] { ours.push_back(ExtractThroughPlugin(context)); }});
  run.closeFileBlock(kBlock);
  inflateEnd(&stream);
  if (!ExtractedWhole(context)) ok = false;
  Record record("extract_aes");
  record.Samples("ours", ours).Samples("peer", limit).Samples("crypto", crypto);
  record.Number("bytes", static_cast<double>(bytes));
  if (!ok) record.Text("failed", "extract");
  context.results.Write(record.Errors(context.host.TakeErrors()));
  RemoveTree("work\\out_zlib");
  RemoveTree("work\\out_dll");
  DeleteFileA(kExtractBlock);
}

}  // namespace

void MeasureThroughput(Context& context) {
  const uint64_t bytes = TotalSize(context.files);
  MeasureAdds(context, bytes);
  MeasureExtract(context, bytes, nullptr);
  MeasureExtract(context, bytes, kKey);
  MeasureAesAdd(context, bytes);
  MeasureAesExtract(context, bytes);
  DeleteFileA(kAddBlock);
}

void MeasureExtractions(Context& context) {
  const uint64_t bytes = TotalSize(context.files);
  MeasureExtract(context, bytes, nullptr);
  MeasureExtract(context, bytes, kKey);
  MeasureAesExtract(context, bytes);
  DeleteFileA(kAddBlock);
}

}  // namespace bench
