/*
 * Supplies the clock, the order in which competing actions run, and the JSON lines the figures
 * leave behind. A Record builds its text as calls are chained, and Results appends the finished
 * object to the file as one line.
 */
#include "bench/wine/measure.h"

#include <windows.h>

namespace bench {
namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters are dropped, which keeps a record on one line.
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

double Now() {
  // The counter's frequency is read once, on the first call.
  static const double tick = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * tick;
}

void Rounds(int rounds, const std::vector<std::function<void()>>& actions) {
  for (int round = 0; round < rounds; ++round) {
    // With three actions the rounds run 0 1 2, then 1 2 0, then 2 0 1.
    for (size_t k = 0; k < actions.size(); ++k) actions[(k + round) % actions.size()]();
  }
}

// The object stays open here and json() adds the closing brace to a copy. As the id always comes
// first, Key can put a comma before every later key.
Record::Record(const std::string& id) : body_("{\"id\":" + Quoted(id)) {}

void Record::Key(const std::string& key) {
  body_ += "," + Quoted(key) + ":";
}

Record& Record::Samples(const std::string& key, const std::vector<double>& values) {
  Key(key);
  body_ += "[";
  for (size_t i = 0; i < values.size(); ++i) body_ += (i ? "," : "") + NumberText(values[i]);
  body_ += "]";
  return *this;
}

Record& Record::Number(const std::string& key, double value) {
  Key(key);
  body_ += NumberText(value);
  return *this;
}

Record& Record::Text(const std::string& key, const std::string& value) {
  Key(key);
  body_ += Quoted(value);
  return *this;
}

Record& Record::Errors(const std::vector<int>& codes) {
  if (codes.empty()) return *this;
  std::vector<double> values(codes.begin(), codes.end());
  return Samples("errors", values);
}

Results::Results(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {}

Results::~Results() {
  if (file_) std::fclose(file_);
}

void Results::Write(const Record& record) {
  if (!file_) return;
  std::fprintf(file_, "%s\n", record.json().c_str());
  // Flushing each record hands it to the system at once, so it is kept if a later figure ends the
  // process.
  std::fflush(file_);
}

}  // namespace bench
