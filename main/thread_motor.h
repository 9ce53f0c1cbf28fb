// The engine's own thread. KestroD keeps its settings, open databases and lists per calling
// thread, so every engine call of the process goes through this one thread, the one that
// called SetupDecoder. Other threads hand it work and wait for it (as the window's thread
// once ran the engine for the run's thread), or post short tasks (progress, abort) that it
// runs between two decoded items through its task pump.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/pump.h"

namespace kestro::ordalix {

class ThreadMotor {
 public:
  ThreadMotor();
  ~ThreadMotor();  // ends and joins the thread
  ThreadMotor(const ThreadMotor&) = delete;
  ThreadMotor& operator=(const ThreadMotor&) = delete;

  // Runs `trabalho` on the engine thread and returns when it has run (at once on the engine
  // thread itself). While it runs, `pulso` runs on the waiting thread every `intervalo`.
  void Executa(const std::function<void()>& trabalho, std::chrono::milliseconds intervalo = {},
               const std::function<void()>& pulso = {});
  // A task for the engine call under way, run between two of its items; dropped when the
  // call ends before it ran.
  void Posta(std::function<void()> tarefa);
  // Drops the tasks no call has run yet (a new run starts clean).
  void Descarta() { bomba_.Clear(); }
  bool NaThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Laco();

  std::mutex mutex_;
  std::condition_variable cv_;
  const std::function<void()>* trabalho_ = nullptr;
  bool feito_ = false;
  bool fim_ = false;
  platform::TaskPump bomba_;
  std::thread thread_;
};

}  // namespace kestro::ordalix
