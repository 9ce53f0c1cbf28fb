// Writes runs of bytes on a thread of its own while the caller reads and prepares the next
// ones: copying a large file that way costs about its write alone instead of its read and
// its write one after the other. Header only: the join and the merge live in different
// libraries.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class BlockWriter {
 public:
  // write(data, size): true when every byte went out.
  explicit BlockWriter(std::function<bool(const char*, std::size_t)> write) : write_(std::move(write)) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: each batch is written as it is handed over.
    }
  }
  ~BlockWriter() { Finish(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Adds a run to the next batch. Its bytes stay the caller's to keep, untouched, until the
  // Flush after the one that hands the batch over, or Wait, returns.
  void Add(const char* data, std::size_t size) {
    if (size != 0) next_.emplace_back(data, size);
  }

  // Waits for the batch in flight, then hands over the next. After a failed write nothing more
  // is written: false then, and the batch is dropped.
  bool Flush() {
    if (!Wait()) {
      next_.clear();
      return false;
    }
    if (!thread_.joinable()) {
      ok_ = WriteAll(next_);
      next_.clear();
      return ok_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(inFlight_, next_);
    next_.clear();
    busy_ = true;
    changed_.notify_all();
    return true;
  }

  // Waits for the batch in flight; false once a write failed.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return ok_;
  }

  // Writes what was added, ends the thread; the target is the caller's again.
  bool Finish() {
    Flush();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return ok_;
  }

 private:
  using Runs = std::vector<std::pair<const char*, std::size_t>>;

  bool WriteAll(const Runs& runs) {
    for (const auto& [data, size] : runs)
      if (!write_(data, size)) return false;
    return true;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      const bool ok = WriteAll(inFlight_);
      lock.lock();
      ok_ = ok_ && ok;
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::function<bool(const char*, std::size_t)> write_;
  Runs next_;      // the caller's
  Runs inFlight_;  // the thread's while busy_
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stop_ = false;
  bool ok_ = true;
  std::thread thread_;
};

}  // namespace platform
