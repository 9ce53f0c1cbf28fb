// Check of a fiscal-memory image's size and fabrication number.
#include "main/imagem_mf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace kestro {
namespace {

constexpr off_t kFabricacao = 144;
constexpr size_t kLarguraFabricacao = 20;

// Blank: nothing but spaces, zero bytes and the 0xFF of memory never written.
bool Valida(const unsigned char* f, size_t n) {
  bool algum = false;
  for (size_t i = 0; i < n; ++i) {
    if (f[i] == ' ' || f[i] == 0 || f[i] == 0xFF) continue;
    if (f[i] < 0x21 || f[i] > 0x7E) return false;
    algum = true;
  }
  return algum;
}

}  // namespace

ImagemMF VerificaImagemMF(const std::string& caminho) {
  ImagemMF r;
  const int fd = ::open(platform::ResolvePath(caminho).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    r.defeito = ImagemMF::kLeitura;
    r.erro = errno;
    if (fd >= 0) ::close(fd);
    return r;
  }
  r.tamanho = static_cast<uint64_t>(st.st_size);
  unsigned char fabricacao[kLarguraFabricacao];
  const ssize_t lidos = r.tamanho == kTamanhoImagemMF ? ::pread(fd, fabricacao, sizeof fabricacao, kFabricacao) : 0;
  if (r.tamanho != kTamanhoImagemMF) {
    r.defeito = ImagemMF::kTamanho;
  } else if (lidos != static_cast<ssize_t>(sizeof fabricacao)) {
    r.defeito = ImagemMF::kLeitura;
    r.erro = lidos < 0 ? errno : EIO;
  } else if (!Valida(fabricacao, sizeof fabricacao)) {
    r.defeito = ImagemMF::kFabricacao;
  }
  ::close(fd);
  return r;
}

}  // namespace kestro
