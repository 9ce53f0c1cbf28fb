// A run interrupted at a chosen point, for a program run in a test: loaded with LD_PRELOAD,
// it stops the program (SIGSTOP, for the test to send what it likes and wake it) or kills it
// (SIGKILL) the first time it has opened for writing a file whose name holds the text of
// KESTRO_INTERROMPE ("text" or "text:KILL"), or is about to give that name to a file. With
// KESTRO_SO_NOMEADOS=1 unnamed files (O_TMPFILE) are refused, as on a file system that has
// none, so the program's files in progress carry names.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Regra {
  std::string texto;
  int sinal = SIGSTOP;
  bool soNomeados = false;
};

const Regra& RegraAtual() {
  static const Regra regra = [] {
    Regra r;
    if (const char* v = std::getenv("KESTRO_INTERROMPE")) {
      r.texto = v;
      const size_t dois = r.texto.rfind(':');
      if (dois != std::string::npos && r.texto.substr(dois + 1) == "KILL") {
        r.sinal = SIGKILL;
        r.texto.resize(dois);
      }
    }
    const char* nomeados = std::getenv("KESTRO_SO_NOMEADOS");
    r.soNomeados = nomeados != nullptr && std::strcmp(nomeados, "1") == 0;
    return r;
  }();
  return regra;
}

std::atomic<bool> feito{false};

void Talvez(const char* caminho) {
  const Regra& r = RegraAtual();
  if (r.texto.empty() || caminho == nullptr) return;
  const char* barra = std::strrchr(caminho, '/');
  const char* nome = barra != nullptr ? barra + 1 : caminho;
  if (std::strstr(nome, r.texto.c_str()) == nullptr || feito.exchange(true)) return;
  ::raise(r.sinal);
}

template <class F>
F Proxima(const char* nome) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

bool Recusa(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !RegraAtual().soNomeados) return false;
  errno = EOPNOTSUPP;
  return true;
}

mode_t Modo(int flags, va_list& args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

}  // namespace

#define INTERPOE __attribute__((visibility("default")))

extern "C" {

#define ABERTURA(nome, parametros, argumentos)                     \
  INTERPOE int nome parametros {                                   \
    va_list args;                                                  \
    va_start(args, flags);                                         \
    const mode_t modo = Modo(flags, args);                         \
    va_end(args);                                                  \
    static auto f = Proxima<decltype(&nome)>(#nome);               \
    if (Recusa(flags)) return -1;                                  \
    const int fd = f argumentos;                                   \
    if (fd >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0) Talvez(caminho); \
    return fd;                                                     \
  }

ABERTURA(open, (const char* caminho, int flags, ...), (caminho, flags, modo))
ABERTURA(open64, (const char* caminho, int flags, ...), (caminho, flags, modo))
ABERTURA(openat, (int dirfd, const char* caminho, int flags, ...), (dirfd, caminho, flags, modo))
ABERTURA(openat64, (int dirfd, const char* caminho, int flags, ...), (dirfd, caminho, flags, modo))

INTERPOE int linkat(int de, const char* origem, int para, const char* destino, int flags) {
  static auto f = Proxima<int (*)(int, const char*, int, const char*, int)>("linkat");
  Talvez(destino);
  return f(de, origem, para, destino, flags);
}

}  // extern "C"
