// The groups of figures the bench program measures under Wine. Each writes
// its records to the results; the driver script turns them into ratios.
#pragma once

#include <string>
#include <vector>

#include "bench/wine/bench_host.h"
#include "bench/wine/measure.h"

namespace bench {

struct Context {
  BenchHost& host;
  Results& results;
  int repetitions;  // samples per figure; the driver takes their median
  bool quick;
  std::vector<std::string> files;  // the corpus files of the add and extract figures
  std::string hugeFile;            // the file of the remove and memory figures
};

// ADD at levels 1, 6 and 9 against zlib alone, level 0 against CopyFileA,
// a key against none, EXTRACT against zlib's inflate and writing the files,
// and with a key against the layer's decryption before the same.
void MeasureThroughput(Context& context);
// The extraction figures of MeasureThroughput alone.
void MeasureExtractions(Context& context);
// The n-th ADD, GET FILE BLOCK DATA EXISTS and EXTRACT at 65,535 entries
// against the same at 1,000.
void MeasureScale(Context& context);
// REMOVE of the first entry in front of the huge file against copying it.
void MeasureRemove(Context& context);
// Peak working set of adding and extracting the huge file. Run it in a
// process of its own: the peak of any earlier figure would hide it.
void MeasureMemory(Context& context);
// GET and SET FILE MAP DWORD against the bare mutex and copy.
void MeasureFileMap(Context& context);
// CopyFileA of the small files and of the large ones, for the driver to set
// beside a native copy of the same trees.
void MeasureHandicap(Context& context);
// ADD FOLDER at levels 1, 6 and 9 and EXTRACT ALL of the corpus on every
// processor against one thread and against their bare loops; a plain
// create-and-write loop on every processor against one thread; the peak
// working set of the two commands. Run it in a process of its own.
void MeasureFolders(Context& context);
// The EXTRACT ALL and create-and-write figures of MeasureFolders alone.
void MeasureFolderExtract(Context& context);

}  // namespace bench
