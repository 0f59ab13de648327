#include "zip/worker_pool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace zip {

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

WorkerPool::WorkerPool(unsigned workers) {
  try {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++live_;
      }
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        --live_;
        throw;
      }
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started do the work.
  } catch (const std::bad_alloc&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (PoolJob* job : queue_) job->state_ = PoolJob::State::kGivenBack;
    queue_.clear();
  }
  queued_.notify_all();
  finished_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::Workers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

bool WorkerPool::Submit(PoolJob* job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_ == 0 || stopping_) return false;
    try {
      queue_.push_back(job);
    } catch (const std::bad_alloc&) {
      return false;  // no room in the queue: the caller runs the job itself
    }
    job->state_ = PoolJob::State::kQueued;
  }
  return true;
}

void WorkerPool::Wake() {
  queued_.notify_all();
}

bool WorkerPool::Finished(const PoolJob* job) {
  const PoolJob::State state = job->state_;
  return state == PoolJob::State::kIdle || state == PoolJob::State::kDone ||
         state == PoolJob::State::kGivenBack;
}

bool WorkerPool::TakeResult(PoolJob* job) {
  const bool ran = job->state_ == PoolJob::State::kDone;
  job->state_ = PoolJob::State::kIdle;
  return ran;
}

bool WorkerPool::Wait(PoolJob* job) {
  if (Finished(job)) return TakeResult(job);
  std::unique_lock<std::mutex> lock(mutex_);
  if (job->state_ == PoolJob::State::kQueued) queued_.notify_all();
  finished_.wait(lock, [job] { return Finished(job); });
  return TakeResult(job);
}

bool WorkerPool::WaitHelping(PoolJob* job, uint64_t helpBytes, const std::function<bool()>& feed) {
  if (Finished(job)) return TakeResult(job);
  std::unique_lock<std::mutex> lock(mutex_);
  if (job->state_ == PoolJob::State::kQueued) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    job->state_ = PoolJob::State::kIdle;
    return false;
  }
  const auto finished = [job] { return Finished(job); };
  bool feeding = static_cast<bool>(feed);
  while (!finished()) {
    if (feeding && queue_.size() < live_) {
      lock.unlock();
      feeding = feed();
      lock.lock();
      continue;
    }
    if (queue_.empty() || queue_.front()->bytes > helpBytes) {
      finished_.wait(lock, [&] {
        return finished() || (!queue_.empty() && queue_.front()->bytes <= helpBytes);
      });
      continue;
    }
    PoolJob* other = queue_.front();
    queue_.pop_front();
    // A job the caller cannot have memory for goes back to its owner, the
    // caller itself, which redoes it in its turn; the workers go on.
    RunTaken(other, lock);
  }
  return TakeResult(job);
}

bool WorkerPool::RunTaken(PoolJob* job, std::unique_lock<std::mutex>& lock) {
  job->state_ = PoolJob::State::kRunning;
  lock.unlock();
  bool ran = true;
  try {
    job->Run();
  } catch (...) {
    ran = false;
  }
  lock.lock();
  job->state_ = ran ? PoolJob::State::kDone : PoolJob::State::kGivenBack;
  return ran;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    PoolJob* job = queue_.front();
    queue_.pop_front();
    // Out of memory (or worse): this thread gives up, the caller redoes
    // the job on its own thread, where any failure takes its usual road.
    const bool ran = RunTaken(job, lock);
    if (!ran) {
      --live_;
      if (live_ == 0) {
        // Nobody is left to run what is queued.
        for (PoolJob* waiting : queue_) waiting->state_ = PoolJob::State::kGivenBack;
        queue_.clear();
      }
      finished_.notify_all();
      return;
    }
    finished_.notify_all();
  }
  --live_;
}

}  // namespace zip
