// The engine's thread.
#include "main/thread_motor.h"

namespace kestro::ordalix {

ThreadMotor::ThreadMotor() : thread_([this] { Laco(); }) {}

ThreadMotor::~ThreadMotor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so Laco's wait sees it; join then waits for any work under way, since
    // Laco checks fim_ only between pieces of work.
    fim_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ThreadMotor::Laco() {
  platform::SetThreadPump(&bomba_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return fim_ || (trabalho_ != nullptr && !feito_); });
    // Pending work is run before fim_ is honoured, so a waiting caller is not left unanswered.
    if (trabalho_ == nullptr || feito_) return;
    const std::function<void()>* trabalho = trabalho_;
    lock.unlock();
    // Exceptions are swallowed so that feito_ is still set and Executa's caller is not left
    // waiting forever.
    try {
      (*trabalho)();
    } catch (...) {
    }
    bomba_.Clear();
    lock.lock();
    feito_ = true;
    cv_.notify_all();
  }
}

void ThreadMotor::Executa(const std::function<void()>& trabalho, std::chrono::milliseconds intervalo,
                          const std::function<void()>& pulso) {
  // On the engine thread itself the work runs inline: waiting for its own loop would never end.
  if (NaThread()) {
    trabalho();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // One piece of work at a time: a second caller waits for the first to be taken back.
  cv_.wait(lock, [this] { return trabalho_ == nullptr; });
  trabalho_ = &trabalho;
  feito_ = false;
  cv_.notify_all();
  while (!feito_) {
    if (pulso && intervalo.count() > 0) {
      // While waiting, pulso runs once per intervalo with the lock released, so it never holds up
      // the engine thread setting feito_.
      if (!cv_.wait_for(lock, intervalo, [this] { return feito_; })) {
        lock.unlock();
        pulso();
        lock.lock();
      }
    } else {
      cv_.wait(lock, [this] { return feito_; });
    }
  }
  // Frees the slot and wakes the next caller waiting at the first wait.
  trabalho_ = nullptr;
  cv_.notify_all();
}

void ThreadMotor::Posta(std::function<void()> tarefa) { bomba_.Post(std::move(tarefa)); }

}  // namespace kestro::ordalix
