// The memory reader library Tornel: its five exports and the capture's life. One capture at
// a time runs on a worker thread while the caller waits inside DLL_ReadMFDBin; an abort
// fires the capture's cancel token, which ends every wait of the worker at once, and the
// library's unload aborts a running capture first. An abort made from inside the callback
// runs on the worker itself: it only fires the token, and the worker ends the capture. A
// caller that ends its process from inside the callback unloads the library on the worker
// while its own thread still waits in DLL_ReadMFDBin: the capture's state then stays.
#include "reader/tornel.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sync.h"
#include "reader/reading_worker.h"

namespace {

using tornel::CallbackLeitura;

constexpr int kAbortada = 50;
constexpr int kPortaOcupada = 7;
constexpr auto kEsperaDescarga = std::chrono::seconds(5);
constexpr auto kSaidaChamada = std::chrono::milliseconds(20);

struct Capture {
  std::mutex mutex;
  std::condition_variable idle;
  std::atomic<CallbackLeitura> callback{nullptr};
  std::atomic<int> options{0};
  std::string name;        // guarded by mutex
  bool running = false;    // guarded
  bool aborting = false;   // guarded
  bool selfAbort = false;  // guarded: the abort came from the worker (its callback)
  int inside = 0;          // DLL_ReadMFDBin calls under way, guarded
  std::thread worker;
  std::thread::id workerId;  // guarded: the running worker's
  platform::CancelToken cancel;
  platform::Event done{true, false};       // the worker has ended
  platform::Event completion{true, true};  // an abort has finished its clean-up
  std::atomic<int> result{0};
  std::atomic<bool> endedByAbort{false};  // the worker unwound with the abort (its result 50)
};

// Built at load; destroyed at unload only when no call uses it any more (its events cannot
// be destroyed under a waiting call, nor its thread while it runs).
union CaptureStorage {
  Capture capture;
  CaptureStorage() : capture() {}
  ~CaptureStorage() {}
};
CaptureStorage gStorage;
Capture& gCapture = gStorage.capture;

tornel::Options OptionsOf(int bits) {
  tornel::Options o;
  o.keepSpeed = (bits & 1) != 0;
  o.skipMF = (bits & 2) != 0;
  o.crzInterval = (bits & 4) != 0;
  o.singleBlocks = (bits & 8) != 0;
  return o;
}

std::string Text(const char* p) { return p != nullptr ? std::string(p) : std::string(); }

// A message sent outside a capture's session: what the callback throws stays on this side.
void Notify(CallbackLeitura callback, int kind, const char* text) noexcept {
  if (callback == nullptr) return;
  try {
    callback(kind, text);
  } catch (...) {
  }
}

int RunWorker(CallbackLeitura callback, const tornel::Options& options, const std::string& port,
              const std::string& start, const std::string& end) {
  const tornel::Session session(callback, gCapture.cancel, tornel::CurrentTimings(), options);
  const auto aborted = [] {
    gCapture.endedByAbort = true;
    return kAbortada;
  };
  // A fault of our own (memory, file system, anything thrown) still ends the capture as a
  // failure, never the worker's thread and the process with it.
  const auto failed = [&](const std::string& text) {
    try {
      session.Send(tornel::kErro, text);
    } catch (const tornel::Aborted&) {
      return aborted();
    }
    return 1;
  };
  try {
    return tornel::ReadingWorker(session, port, start, end, [](const std::string& name) {
      std::lock_guard lock(gCapture.mutex);
      gCapture.name = name;
    });
  } catch (const tornel::Aborted&) {
    return aborted();
  } catch (const tornel::CallbackFailed& e) {
    return failed(e.known() ? std::string("Erro na leitura: ") + e.what() : std::string("Erro na leitura!"));
  } catch (const std::exception& e) {
    return failed(std::string("Erro na leitura: ") + e.what());
  } catch (...) {
    return failed("Erro na leitura!");
  }
}

bool OnWorker(const Capture& c) { return c.workerId == std::this_thread::get_id(); }

void AbortCapture() {
  Capture& c = gCapture;
  {
    std::lock_guard lock(c.mutex);
    if (!c.running || c.aborting) return;
    c.aborting = true;
    if (OnWorker(c)) {
      // The worker cannot wait for itself: it unwinds at its next wait or message.
      c.selfAbort = true;
      c.cancel.Cancel();
      return;
    }
    c.completion.Reset();
  }
  c.cancel.Cancel();
  c.done.Wait();  // the worker closes the port as it unwinds and sends nothing more
  // A capture whose set was written before the abort came has ended as it would have.
  if (c.endedByAbort) Notify(c.callback, tornel::kMensagem, "Leitura abortada!");
  c.completion.Set();
}

// Ends a capture's life on unload: abort it and let the waiting call return before the code goes.
struct Unload {
  ~Unload();
};
Unload gUnload;

}  // namespace

KESTRO_EXPORT CallbackLeitura DLL_SetCallbackFuncion(CallbackLeitura callback) {
  gCapture.callback = callback;
  return callback;
}

KESTRO_EXPORT unsigned char DLL_ConfigParameters(int bits) {
  gCapture.options = bits & 0xF;
  return static_cast<unsigned char>((bits >> 3) & 1);
}

KESTRO_EXPORT int DLL_ReadMFDBin(const char* port, const char* start, const char* end) {
  Capture& c = gCapture;
  const CallbackLeitura callback = c.callback;
  {
    std::unique_lock lock(c.mutex);
    if (c.running) {
      // One capture at a time: the port belongs to the one running. The callback may call
      // the library again (from inside a capture's own callback): never under the lock.
      lock.unlock();
      Notify(callback, tornel::kErro, "Erro ao abrir porta serial!");
      return kPortaOcupada;
    }
    c.running = true;
    c.aborting = false;
    c.selfAbort = false;
    c.endedByAbort = false;
    ++c.inside;
    c.cancel.Reset();
    c.done.Reset();
    c.completion.Set();
    c.worker = std::thread([callback, options = OptionsOf(c.options), p = Text(port), a = Text(start),
                            b = Text(end)] {
      gCapture.result = RunWorker(callback, options, p, a, b);
      bool selfAbort = false;
      {
        std::lock_guard lock(gCapture.mutex);
        selfAbort = gCapture.selfAbort;
      }
      if (selfAbort && gCapture.endedByAbort) Notify(callback, tornel::kMensagem, "Leitura abortada!");
      gCapture.done.Set();
    });
    c.workerId = c.worker.get_id();
  }
  c.done.Wait();  // the worker always ends: each of its waits is bounded or ended by the abort
  c.worker.join();
  std::unique_lock lock(c.mutex);
  // The worker's result: 50 when the abort ended it, the set's when it came too late for that.
  const int result = c.result;
  if (c.aborting) {
    lock.unlock();
    c.completion.Wait();  // the abort sends its message, then sets it
    lock.lock();
  }
  c.running = false;
  c.workerId = {};
  --c.inside;
  c.idle.notify_all();
  return result;
}

KESTRO_EXPORT void DLL_AbortReadMFDBin() { AbortCapture(); }

KESTRO_EXPORT int DLL_GetMFDFileName(char* buffer, unsigned int size) {
  std::lock_guard lock(gCapture.mutex);
  const std::string& name = gCapture.name;
  if (buffer == nullptr || size < name.size() + 1) return 51;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

namespace {

Unload::~Unload() {
  // The process ends from inside the callback: the printer is put back before the end.
  if (OnWorker(gCapture)) tornel::PutBackOnExit();
  AbortCapture();
  std::unique_lock lock(gCapture.mutex);
  // Unloaded from the worker (the process ends inside the callback): nothing to wait for there.
  const bool onWorker = OnWorker(gCapture);
  const bool waited = gCapture.inside > 0 && !onWorker;
  if (waited) gCapture.idle.wait_for(lock, kEsperaDescarga, [] { return gCapture.inside == 0; });
  // A call still inside (its process ends from the callback, or it outlived the bound) keeps
  // the state it waits on; the process's end takes it.
  const bool inUse = gCapture.inside > 0 || onWorker;
  lock.unlock();
  // The waiting call has left the lock; let it leave the library's code too.
  if (waited) std::this_thread::sleep_for(kSaidaChamada);
  if (!inUse) std::destroy_at(&gCapture);
}

}  // namespace
