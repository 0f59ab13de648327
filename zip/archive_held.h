// The archive's own helpers for entry data held in memory, shared by its
// reads ahead of adds and of extractions: read whole from a file, then run
// through a pipeline on any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "zip/buffer_file.h"
#include "zip/error.h"
#include "zip/stream_stages.h"

namespace zip {

// Reads `size` bytes from the file's position in chunks, as the pipeline
// reads them, into `data`; stops at the end of the file or at a read that
// fails, noting it.
inline void ReadAll(File& file, uint64_t size, std::vector<uint8_t>* data, bool* failed,
                    SystemError* systemError) {
  data->resize(static_cast<size_t>(size));
  uint64_t total = 0;
  while (total < size) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(size - total, kChunkSize));
    uint32_t got = 0;
    if (!file.Read(data->data() + total, want, &got)) {
      *failed = true;
      *systemError = file.LastSystemError();
      break;
    }
    if (got > want) got = want;
    total += got;
    if (got < want) break;
  }
  data->resize(static_cast<size_t>(total));
}

// Runs a pipeline from held data into an output buffer, on any thread: the
// data go, the output stays. Should memory run out, both are as they were
// (the output emptied) for whoever tries next.
template <typename Pipeline>
Error RunHeld(std::vector<uint8_t>* data, bool readFailed, SystemError readError,
              std::vector<uint8_t>* output, Pipeline run) {
  BufferFile source(std::move(*data));
  if (readFailed) source.FailReadsFrom(source.bytes().size(), readError);
  BufferFile out(std::move(*output));
  Error failure;
  try {
    run(source, out, &failure);
  } catch (...) {
    *data = std::move(source.bytes());
    *output = std::move(out.bytes());
    output->clear();
    throw;
  }
  *output = std::move(out.bytes());
  std::vector<uint8_t>().swap(source.bytes());
  return failure;
}

}  // namespace zip
