// Adding and extracting the whole corpus, against what zlib and the system
// do with the same bytes in the same process.

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "bench/wine/bare_loops.h"
#include "bench/wine/bench_files.h"
#include "bench/wine/figures.h"
#include "blocks/zip/pkware_crypto.h"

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
double AddAll(const Context& context, int level, const char* key, bool* ok) {
  const Commands& run = context.host.commands();
  run.createFileBlock(kBlock, kAddBlock);
  run.setFileBlockCompression(kBlock, level);
  if (key) run.setFileBlockKey(kBlock, key);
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
          [&] {
            RemoveTree("work\\out_dll");
            const double start = Now();
            for (const std::string& file : context.files)
              run.extractFileFromBlock(kBlock, file.c_str(), "work\\out_dll");
            ours.push_back(Now() - start);
          }});
  run.closeFileBlock(kBlock);
  inflateEnd(&stream);
  for (const std::string& file : context.files) {
    if (FileSize("work\\out_dll\\" + file) != FileSize(file)) ok = false;
  }
  Record record(key ? "extract_keyed" : "extract");
  record.Samples("ours", ours).Samples("peer", limit).Number("bytes", static_cast<double>(bytes));
  if (key) record.Samples("decrypting", decrypting);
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
  DeleteFileA(kAddBlock);
}

}  // namespace bench
