// Threads that run jobs for one command and are joined before it returns.
// A job touches no platform and no state but its own: the thread that made
// the pool does every file call, the workers only turn buffers into
// buffers. A worker that cannot have the memory a job needs gives the job
// back and ends, so the command goes on with fewer threads, down to none,
// and the caller then runs the jobs itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zip {

class PoolJob {
 public:
  virtual ~PoolJob() = default;
  // May throw std::bad_alloc; nothing else escapes the pool.
  virtual void Run() = 0;
  // The bytes the job works through, for WaitHelping's bound.
  uint64_t bytes = 0;

 private:
  friend class WorkerPool;
  enum class State { kIdle, kQueued, kRunning, kDone, kGivenBack };
  // Changed under the pool's lock; read without it only by the caller
  // that owns the job, to see it finished without taking the lock.
  std::atomic<State> state_{State::kIdle};
};

class WorkerPool {
 public:
  // Starts up to `workers` threads: fewer when the system will not start more.
  explicit WorkerPool(unsigned workers);
  // Jobs still queued are given back unrun; running ones finish first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Workers();
  // Queues the job; false, and nothing queued, when no worker is left or
  // the queue cannot have the memory for it.
  // Sleeping workers are not woken for it until Wake or a Wait: each
  // wake-up is a round trip to the system (under Wine to its server, the
  // one that also opens every file), so jobs go out in batches.
  bool Submit(PoolJob* job);
  void Wake();
  // Waits until a worker has run the job or given it back: true when it
  // ran, false when the caller is to run it itself. A job never submitted
  // is the caller's too.
  bool Wait(PoolJob* job);
  // As Wait, without sitting idle: a job no worker has started yet is taken
  // back for the caller to run at once (false), and while a worker runs it
  // the caller runs queued jobs that work through at most `helpBytes`
  // (oldest first, each then done as if a worker had run it). A small
  // bound keeps the caller from being long away from its own work.
  // `feed`, when given, is called first whenever fewer jobs are queued than
  // there are workers, without the lock, so that the caller can queue more
  // before any worker runs dry; it returns false once it has nothing more
  // to queue for now, and is not called again in this wait.
  bool WaitHelping(PoolJob* job, uint64_t helpBytes, const std::function<bool()>& feed = {});

 private:
  void Work();
  // Runs a job taken from the queue, the lock released meanwhile; false
  // when it could not have its memory (the job is given back).
  bool RunTaken(PoolJob* job, std::unique_lock<std::mutex>& lock);
  static bool Finished(const PoolJob* job);
  // Once finished the job is its caller's alone: the result is taken
  // without the lock, which under Wine may cost a round trip to its server
  // whenever a worker holds it.
  static bool TakeResult(PoolJob* job);

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<PoolJob*> queue_;
  std::vector<std::thread> threads_;
  unsigned live_ = 0;
  bool stopping_ = false;
};

// The threads a command works with when nothing caps them: the processor
// count as the system reports it, at least one.
unsigned ProcessorCount();

}  // namespace zip
