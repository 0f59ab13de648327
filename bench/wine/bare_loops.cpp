/*
 * Measures zlib and Win32 calls with no archive format around them. PipelineAll sends whole files
 * through one reused deflate stream into a temporary file, Decryption::Run is the step
 * InflateToFile takes before it inflates each piece, and Deflated makes raw Deflate data in
 * memory.
 */
#include "bench/wine/bare_loops.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "bench/wine/measure.h"

namespace bench {

// `*ok` is only ever cleared, so the caller sets it to true beforehand. The folder `work` must
// exist. Setup and cleanup stay outside the measured seconds.
double PipelineAll(const std::vector<std::string>& files, int level, bool* ok) {
  std::unique_ptr<uint8_t[]> input(new uint8_t[kOutputChunk]), output(new uint8_t[kOutputChunk]);
  z_stream stream{};
  HANDLE archive = CreateFileA("work\\pipeline.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (archive == INVALID_HANDLE_VALUE ||
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    *ok = false;
    return 0;
  }
  const double start = Now();
  for (const std::string& file : files) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    HANDLE source = GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)
                        ? CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                        : INVALID_HANDLE_VALUE;
    if (source == INVALID_HANDLE_VALUE) {
      *ok = false;
      continue;
    }
    deflateReset(&stream);
    uLong crc = crc32(0, nullptr, 0);
    DWORD got = kOutputChunk;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
      if (!ReadFile(source, input.get(), kOutputChunk, &got, nullptr)) *ok = false;
      crc = crc32(crc, input.get(), got);
      stream.next_in = input.get();
      stream.avail_in = got;
      // A short read marks the end of the file. A file of exactly 65,535 bytes needs a second
      // read, which gets 0 bytes and finishes the stream without input.
      const int flush = got < kOutputChunk ? Z_FINISH : Z_NO_FLUSH;
      // A full buffer may mean more output is waiting; room left over means deflate has taken all
      // the input.
      do {
        stream.next_out = output.get();
        stream.avail_out = kOutputChunk;
        result = deflate(&stream, flush);
        DWORD written = 0;
        WriteFile(archive, output.get(), kOutputChunk - stream.avail_out, &written, nullptr);
      } while (stream.avail_out == 0);
      if (flush == Z_NO_FLUSH) continue;
      if (result != Z_STREAM_END) *ok = false;
      break;
    }
    CloseHandle(source);
  }
  const double seconds = Now() - start;
  deflateEnd(&stream);
  CloseHandle(archive);
  DeleteFileA("work\\pipeline.bin");
  return seconds;
}

// Chunks must come in order and once each, as the keys carry on from the previous one. The next
// call overwrites the returned bytes.
const uint8_t* Decryption::Run(const uint8_t* data, size_t size) {
  const double start = Now();
  keys.Decrypt(data, scratch, size);
  seconds += Now() - start;
  return scratch;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& input, int level) {
  // Room for the whole result, so that one Z_FINISH call can end the stream.
  uLongf size = compressBound(static_cast<uLong>(input.size())) + 64;
  std::vector<uint8_t> output(size);
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  deflate(&stream, Z_FINISH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

}  // namespace bench
