// The files of a program run in a test, under the test's control; loaded with LD_PRELOAD:
// - a disk that fills up: a file opened for writing whose name holds the text of
//   KESTRO_DISCO_CHEIO ("text:bytes") may take that many bytes; every write past them fails
//   with ENOSPC. Only the calls a program makes itself are seen (write, fwrite and
//   fwrite_unlocked; the C library's own inside them are not);
// - a sync that fails: fsync or fdatasync of a file whose name holds the text of
//   KESTRO_FALHA_SYNC fails with EIO;
// - a disk full for what is appended: every write to a file opened for appending (O_APPEND)
//   whose name holds the text of KESTRO_ANEXO_CHEIO fails with ENOSPC;
// - a file system without unnamed files (O_TMPFILE), with KESTRO_DISCO_CHEIO or with
//   KESTRO_SO_NOMEADOS=1: they are refused, so every file the program writes carries its
//   name from the start;
// - a sync that fails: fsync, fdatasync, syncfs and sync_file_range on a file or folder
//   whose last path component is the text of KESTRO_FALHA_SYNC fail with EIO, as a disk
//   that lost the writes would; with KESTRO_FALHA_SYNC_APOS=N only a folder's syncs fail,
//   after the first N of them (a run that fails at a later step of its own); with
//   KESTRO_FALHA_SYNCFS only syncfs on a descriptor whose last path component is its text
//   fails, the sync of a whole file system. There (and among the syncs counted with
//   KESTRO_FALHA_SYNC_APOS) a syncfs on the file system of a folder of that name the program
//   opened is a sync of that folder, whatever folder its descriptor is of (the program may
//   sync through another). Without KESTRO_FALHA_SYNC_APOS, a file opened
//   for writing whose last path component holds the text of KESTRO_FALHA_SYNC also fails
//   the next syncfs, whatever its descriptor: the writes lost are the file system's too;
// - a file system without hard links (KESTRO_SEM_LINK=1): link and linkat fail with EPERM;
// - a run stopped at a chosen file: the first time the program has opened for writing a
//   file whose name holds the text of KESTRO_INTERROMPE ("text", or "text:KILL"), or is
//   about to give that name to a file (linked or renamed), it stops itself (SIGSTOP, for
//   the test to send what it likes and wake it; the thread that stopped is named
//   "kestro-parada" meanwhile) or is killed (SIGKILL); "=text" stops only
//   at a file whose name is the text itself;
// - a file that cannot be created: an open with O_CREAT of a file whose last path component
//   holds the text of KESTRO_FALHA_CRIA ("text:errno", EACCES without the number) fails
//   with that errno;
// - a name that cannot be given: rename or linkat to a path whose last component begins with
//   the text of KESTRO_FALHA_NOME fails with EIO (hidden names, which begin with '.', go on);
// - a record of the files whose writeback the program starts: with KESTRO_REGISTRA_WRITEBACK
//   naming a file, each sync_file_range adds "<device> <inode>" of its file there.
// - a row the database refuses: with KESTRO_SQLITE_RECUSA ("text:n:code"), the n-th run of a
//   SQLite command whose text begins with `text` fails with SQLite's result code `code` (a
//   constraint, a full disk, an I/O error) without running, as the database would fail it.
//   With n 0 none fails; KESTRO_SQLITE_CONTA naming a file, the count of those runs so far is
//   written there after each (to find which run is a program's last of its kind).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kDescritores = 65536;
// Bytes each descriptor may still take, plus one; 0 for a descriptor not watched.
std::atomic<long long> restante[kDescritores];

struct Regra {
  std::string texto;
  long long bytes = 0;
  bool ativa = false;
};

const Regra& RegraAtual() {
  static const Regra regra = [] {
    Regra r;
    const char* v = std::getenv("KESTRO_DISCO_CHEIO");
    const char* dois = v != nullptr ? std::strrchr(v, ':') : nullptr;
    if (dois == nullptr) return r;
    r.texto.assign(v, dois);
    r.bytes = std::atoll(dois + 1);
    r.ativa = !r.texto.empty();
    return r;
  }();
  return regra;
}

template <class F>
F Proxima(const char* nome) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

// A file whose writes the disk lost (KESTRO_FALHA_SYNC) was written since the last syncfs.
std::atomic<bool> perdidoDesdeSyncfs{false};

void NotaPasta(int fd, const char* nome, int flags);

void Observa(int fd, const char* caminho, int flags) {
  if (fd < 0 || fd >= kDescritores) return;
  const Regra& r = RegraAtual();
  const bool escrita = (flags & (O_WRONLY | O_RDWR)) != 0;
  const char* barra = caminho != nullptr ? std::strrchr(caminho, '/') : nullptr;
  const char* nome = barra != nullptr ? barra + 1 : caminho;
  static const char* const perdido = std::getenv("KESTRO_FALHA_SYNC");
  // An unnamed file is opened through its folder: not a file of that name.
  if (escrita && (flags & O_TMPFILE) != O_TMPFILE && nome != nullptr && perdido != nullptr && *perdido != '\0' &&
      std::getenv("KESTRO_FALHA_SYNC_APOS") == nullptr && std::strstr(nome, perdido) != nullptr)
    perdidoDesdeSyncfs = true;
  NotaPasta(fd, nome, flags);
  restante[fd] = r.ativa && escrita && nome != nullptr && std::strstr(nome, r.texto.c_str()) != nullptr ? r.bytes + 1 : 0;
  static const char* const anexo = std::getenv("KESTRO_ANEXO_CHEIO");
  if (anexo != nullptr && *anexo != '\0' && (flags & O_APPEND) != 0 && nome != nullptr &&
      std::strstr(nome, anexo) != nullptr)
    restante[fd] = 1;  // no byte left
}

// How much of n bytes the descriptor may still take; -1 (errno ENOSPC) when none.
ssize_t Permite(int fd, size_t n) {
  if (fd < 0 || fd >= kDescritores) return static_cast<ssize_t>(n);
  long long r = restante[fd].load();
  if (r == 0) return static_cast<ssize_t>(n);
  const long long livre = r - 1;
  if (livre <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(static_cast<long long>(n) < livre ? static_cast<long long>(n) : livre);
}

void Consome(int fd, ssize_t n) {
  if (n > 0 && fd >= 0 && fd < kDescritores && restante[fd].load() > 0) restante[fd] -= n;
}

struct Parada {
  std::string texto;
  int sinal = SIGSTOP;
  bool soNomeados = false;
};

const Parada& ParadaAtual() {
  static const Parada parada = [] {
    Parada p;
    if (const char* v = std::getenv("KESTRO_INTERROMPE")) {
      p.texto = v;
      const size_t dois = p.texto.rfind(':');
      if (dois != std::string::npos && p.texto.compare(dois + 1, std::string::npos, "KILL") == 0) {
        p.sinal = SIGKILL;
        p.texto.resize(dois);
      }
    }
    const char* nomeados = std::getenv("KESTRO_SO_NOMEADOS");
    p.soNomeados = nomeados != nullptr && std::strcmp(nomeados, "1") == 0;
    return p;
  }();
  return parada;
}

std::atomic<bool> parou{false};
constexpr char kNomeParada[] = "kestro-parada";  // as testkit::SignalWhenStopped looks for it

void TalvezPare(const char* caminho) {
  const Parada& p = ParadaAtual();
  if (p.texto.empty() || caminho == nullptr) return;
  const char* barra = std::strrchr(caminho, '/');
  const char* nome = barra != nullptr ? barra + 1 : caminho;
  const bool exato = p.texto[0] == '=';
  if ((exato ? std::strcmp(nome, p.texto.c_str() + 1) != 0 : std::strstr(nome, p.texto.c_str()) == nullptr) ||
      parou.exchange(true))
    return;
  // The stopped thread is named so that the signal the test sends reaches this thread, which
  // handles it before it goes on (sent to the process, another thread may take it and handle
  // it only after this one went on).
  char antes[16] = {};
  ::prctl(PR_GET_NAME, antes);
  ::prctl(PR_SET_NAME, kNomeParada);
  ::raise(p.sinal);
  ::prctl(PR_SET_NAME, antes);
}

bool SemNome(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || (!RegraAtual().ativa && !ParadaAtual().soNomeados)) return false;
  errno = EOPNOTSUPP;
  return true;
}

// Whether the descriptor's file or folder has a name holding `texto` (none when it is empty).
bool NomeDoDescritorTem(int fd, const char* texto) {
  if (texto == nullptr || *texto == '\0') return false;
  char caminho[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), caminho, sizeof caminho - 1);
  if (n <= 0) return false;
  caminho[n] = '\0';
  const char* barra = std::strrchr(caminho, '/');
  return std::strstr(barra != nullptr ? barra + 1 : caminho, texto) != nullptr;
}

// The file systems of the folders named by KESTRO_FALHA_SYNC and KESTRO_FALHA_SYNCFS, once
// the program opened them (0 before): a sync of the whole file system is theirs too, through
// whatever descriptor there it is asked (a program may sync it through another folder).
std::atomic<unsigned long long> sistemaFalhaSync{0}, sistemaFalhaSyncfs{0};

// Notes the file system of a folder opened (or opened through, for an unnamed file) whose
// name holds the text of KESTRO_FALHA_SYNC or KESTRO_FALHA_SYNCFS.
void NotaPasta(int fd, const char* nome, int flags) {
  if (fd < 0 || nome == nullptr) return;
  static const char* const falha = std::getenv("KESTRO_FALHA_SYNC");
  static const char* const falhaFs = std::getenv("KESTRO_FALHA_SYNCFS");
  const bool comFalha = falha != nullptr && *falha != '\0' && std::strstr(nome, falha) != nullptr;
  const bool comFalhaFs = falhaFs != nullptr && *falhaFs != '\0' && std::strstr(nome, falhaFs) != nullptr;
  if (!comFalha && !comFalhaFs) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (!S_ISDIR(st.st_mode) && (flags & O_TMPFILE) != O_TMPFILE)) return;
  const unsigned long long dev = static_cast<unsigned long long>(st.st_dev) + 1;
  if (comFalha) sistemaFalhaSync = dev;
  if (comFalhaFs) sistemaFalhaSyncfs = dev;
}

// Whether the descriptor is on the file system noted in `sistema`.
bool NoSistema(int fd, const std::atomic<unsigned long long>& sistema) {
  const unsigned long long dev = sistema.load();
  struct stat st {};
  return dev != 0 && ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) + 1 == dev;
}

// Whether the descriptor's file or folder is one whose syncs must fail (errno EIO): its name
// holds the text of KESTRO_FALHA_SYNC; with KESTRO_FALHA_SYNC_APOS, a sync of the whole file
// system (`sistema`) on that folder's file system too.
bool SyncFalha(int fd, bool sistema = false) {
  static const char* const texto = std::getenv("KESTRO_FALHA_SYNC");
  const char* apos = std::getenv("KESTRO_FALHA_SYNC_APOS");
  // Counted among the folder's syncs; a folder's own sync that fails is another case.
  const bool doSistema = sistema && apos != nullptr && NoSistema(fd, sistemaFalhaSync);
  if (!doSistema && !NomeDoDescritorTem(fd, texto)) return false;
  if (apos != nullptr) {
    static std::atomic<long> pastas{0};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (!doSistema && !S_ISDIR(st.st_mode)) || ++pastas <= std::atol(apos)) return false;
  }
  errno = EIO;
  return true;
}

// Whether a sync of the whole file system through the descriptor must fail (KESTRO_FALHA_SYNCFS).
bool SyncfsFalha(int fd) {
  static const char* const texto = std::getenv("KESTRO_FALHA_SYNCFS");
  if (!NoSistema(fd, sistemaFalhaSyncfs) && !NomeDoDescritorTem(fd, texto)) return false;
  errno = EIO;
  return true;
}

mode_t Modo(int flags, va_list& args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

}  // namespace

// Whether the open of caminho must fail as a create refused (errno set).
bool CriaFalha(const char* caminho, int flags) {
  static const std::pair<std::string, int> regra = [] {
    std::pair<std::string, int> r{"", EACCES};
    if (const char* v = std::getenv("KESTRO_FALHA_CRIA")) {
      r.first = v;
      const size_t dois = r.first.rfind(':');
      if (dois != std::string::npos) {
        r.second = std::atoi(r.first.c_str() + dois + 1);
        r.first.resize(dois);
      }
    }
    return r;
  }();
  if (regra.first.empty() || caminho == nullptr || (flags & O_CREAT) == 0) return false;
  const char* barra = std::strrchr(caminho, '/');
  if (std::strstr(barra != nullptr ? barra + 1 : caminho, regra.first.c_str()) == nullptr) return false;
  errno = regra.second;
  return true;
}

#define INTERPOE __attribute__((visibility("default")))

extern "C" {

// The four ways a program opens a file, each watched the same way.
#define ABERTURA(nome, parametros, argumentos)                 \
  INTERPOE int nome parametros {                               \
    va_list args;                                              \
    va_start(args, flags);                                     \
    const mode_t modo = Modo(flags, args);                     \
    va_end(args);                                              \
    static auto f = Proxima<decltype(&nome)>(#nome);           \
    if (SemNome(flags) || CriaFalha(caminho, flags)) return -1; \
    const int fd = f argumentos;                               \
    Observa(fd, caminho, flags);                               \
    if (fd >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0) TalvezPare(caminho); \
    return fd;                                                 \
  }

ABERTURA(open, (const char* caminho, int flags, ...), (caminho, flags, modo))
ABERTURA(open64, (const char* caminho, int flags, ...), (caminho, flags, modo))
ABERTURA(openat, (int dirfd, const char* caminho, int flags, ...), (dirfd, caminho, flags, modo))
ABERTURA(openat64, (int dirfd, const char* caminho, int flags, ...), (dirfd, caminho, flags, modo))

INTERPOE ssize_t write(int fd, const void* dados, size_t n) {
  static auto f = Proxima<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t permitido = Permite(fd, n);
  if (permitido < 0) return -1;
  const ssize_t escrito = f(fd, dados, static_cast<size_t>(permitido));
  Consome(fd, escrito);
  return escrito;
}

// A file system without hard links (vfat, some network shares): KESTRO_SEM_LINK=1.
bool SemLink() {
  static const bool sem = [] {
    const char* v = std::getenv("KESTRO_SEM_LINK");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return sem;
}

static bool NomeFalha(const char* destino) {
  static const std::string texto = [] {
    const char* v = std::getenv("KESTRO_FALHA_NOME");
    return std::string(v != nullptr ? v : "");
  }();
  if (texto.empty() || destino == nullptr) return false;
  const char* barra = std::strrchr(destino, '/');
  if (std::strncmp(barra != nullptr ? barra + 1 : destino, texto.c_str(), texto.size()) != 0) return false;
  errno = EIO;
  return true;
}

INTERPOE int linkat(int de, const char* origem, int para, const char* destino, int flags) {
  static auto f = Proxima<int (*)(int, const char*, int, const char*, int)>("linkat");
  TalvezPare(destino);
  if (NomeFalha(destino)) return -1;
  if (SemLink()) {
    errno = EPERM;
    return -1;
  }
  return f(de, origem, para, destino, flags);
}

INTERPOE int link(const char* origem, const char* destino) {
  static auto f = Proxima<int (*)(const char*, const char*)>("link");
  if (SemLink()) {
    errno = EPERM;
    return -1;
  }
  return f(origem, destino);
}

INTERPOE int rename(const char* origem, const char* destino) {
  static auto f = Proxima<int (*)(const char*, const char*)>("rename");
  TalvezPare(destino);
  if (NomeFalha(destino)) return -1;
  return f(origem, destino);
}

// A stream's writes kept to its descriptor's budget: what does not fit is a full disk.
size_t EscreveFluxo(size_t (*f)(const void*, size_t, size_t, FILE*), const void* dados, size_t tamanho, size_t n,
                    FILE* fluxo) {
  const int fd = fluxo != nullptr ? fileno(fluxo) : -1;
  const size_t pedido = tamanho * n;
  const ssize_t permitido = Permite(fd, pedido);
  if (permitido < 0 || tamanho == 0) return 0;
  const size_t cabe = static_cast<size_t>(permitido) / tamanho;
  const size_t escritos = f(dados, tamanho, cabe, fluxo);
  Consome(fd, static_cast<ssize_t>(escritos * tamanho));
  if (escritos < n) errno = ENOSPC;
  return escritos;
}

INTERPOE size_t fwrite(const void* dados, size_t tamanho, size_t n, FILE* fluxo) {
  static auto f = Proxima<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  return EscreveFluxo(f, dados, tamanho, n, fluxo);
}

INTERPOE size_t fwrite_unlocked(const void* dados, size_t tamanho, size_t n, FILE* fluxo) {
  static auto f = Proxima<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite_unlocked");
  return EscreveFluxo(f, dados, tamanho, n, fluxo);
}

// Copies between files go through write, where the budget is kept.
INTERPOE ssize_t copy_file_range(int, off_t*, int, off_t*, size_t, unsigned int) {
  errno = EXDEV;
  return -1;
}

#define SINCRONIZA(nome, parametros, argumentos)      \
  INTERPOE int nome parametros {                      \
    static auto f = Proxima<decltype(&nome)>(#nome);  \
    if (SyncFalha(fd)) return -1;                     \
    return f argumentos;                              \
  }

SINCRONIZA(fsync, (int fd), (fd))
SINCRONIZA(fdatasync, (int fd), (fd))
INTERPOE int syncfs(int fd) {
  static auto f = Proxima<decltype(&syncfs)>("syncfs");
  if (SyncFalha(fd, true) || SyncfsFalha(fd)) return -1;
  if (perdidoDesdeSyncfs.exchange(false)) {
    errno = EIO;
    return -1;
  }
  return f(fd);
}
INTERPOE int sync_file_range(int fd, off64_t de, off64_t n, unsigned int flags) {
  static auto f = Proxima<decltype(&sync_file_range)>("sync_file_range");
  if (SyncFalha(fd)) return -1;
  static const char* const registro = std::getenv("KESTRO_REGISTRA_WRITEBACK");
  struct stat st {};
  if (registro != nullptr && ::fstat(fd, &st) == 0) {
    char linha[64];
    const int t = std::snprintf(linha, sizeof linha, "%llu %llu\n", static_cast<unsigned long long>(st.st_dev),
                                static_cast<unsigned long long>(st.st_ino));
    const int r = ::open(registro, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (r >= 0) {
      (void)!::write(r, linha, static_cast<size_t>(t));
      ::close(r);
    }
  }
  return f(fd, de, n, flags);
}

struct sqlite3_stmt;
INTERPOE int sqlite3_step(sqlite3_stmt* comando) {
  // The programs load SQLite with their libraries, out of the global scope.
  static void* const sqlite = dlopen("libsqlite3.so.0", RTLD_LAZY);
  static auto f = reinterpret_cast<int (*)(sqlite3_stmt*)>(dlsym(sqlite, "sqlite3_step"));
  static auto texto = reinterpret_cast<const char* (*)(sqlite3_stmt*)>(dlsym(sqlite, "sqlite3_sql"));
  static const struct Recusa {
    std::string inicio;
    long n = 0;
    int codigo = 0;
  } recusa = [] {
    Recusa r;
    const char* v = std::getenv("KESTRO_SQLITE_RECUSA");
    const char* dois = v != nullptr ? std::strrchr(v, ':') : nullptr;
    if (dois == nullptr) return r;
    const std::string resto(v, dois);
    const size_t um = resto.rfind(':');
    if (um == std::string::npos) return r;
    r.inicio = resto.substr(0, um);
    r.n = std::atol(resto.c_str() + um + 1);
    r.codigo = std::atoi(dois + 1);
    return r;
  }();
  static std::atomic<long> vistos{0};
  static const char* const conta = std::getenv("KESTRO_SQLITE_CONTA");
  if ((recusa.n > 0 || conta != nullptr) && !recusa.inicio.empty() && texto != nullptr) {
    const char* sql = texto(comando);
    if (sql != nullptr && std::strncmp(sql, recusa.inicio.c_str(), recusa.inicio.size()) == 0) {
      const long n = ++vistos;
      if (conta != nullptr) {
        const int fd = ::open(conta, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) {
          const std::string texto = std::to_string(n) + "\n";
          (void)!::write(fd, texto.data(), texto.size());
          ::close(fd);
        }
      }
      if (n == recusa.n) return recusa.codigo;
    }
  }
  return f(comando);
}

}  // extern "C"
