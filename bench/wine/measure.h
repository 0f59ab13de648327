// Clock and result records of the bench program. Each figure is written as
// one JSON object a line; the driver script takes the medians and ratios.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Seconds from the performance counter.
double Now();

// Runs each action once a round, for `rounds` rounds, starting each round
// one action further on, so that no action always finds the caches as the
// same other one left them.
void Rounds(int rounds, const std::vector<std::function<void()>>& actions);

class Record {
 public:
  explicit Record(const std::string& id);
  Record& Samples(const std::string& key, const std::vector<double>& values);
  Record& Number(const std::string& key, double value);
  Record& Text(const std::string& key, const std::string& value);
  Record& Errors(const std::vector<int>& codes);  // adds nothing when empty
  std::string json() const { return body_ + "}"; }

 private:
  void Key(const std::string& key);
  std::string body_;
};

class Results {
 public:
  explicit Results(const std::string& path);
  ~Results();
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
  bool ok() const { return file_ != nullptr; }
  void Write(const Record& record);

 private:
  std::FILE* file_;
};

}  // namespace bench
