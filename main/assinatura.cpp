// File signing with the appended EAD line.
#include "main/assinatura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/trust.h"
#include "platform/whole_file.h"

namespace kestro {

bool AnexaLinhaEAD(const std::string& arquivo, const char* assinatura256) {
  // Added to the file signed only: a link at its name, symbolic or hard, is refused.
  const int fd = platform::OpenKeptFile(arquivo, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  struct stat antes {};
  const std::string linha = "EAD" + std::string(assinatura256, 256) + "\r\n";
  if (::fstat(fd, &antes) != 0) {
    ::close(fd);
    return false;
  }
  bool escrito = true;
  int causa = 0;
  for (size_t feito = 0; escrito && feito < linha.size();) {
    const ssize_t n = ::write(fd, linha.data() + feito, linha.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    escrito = n > 0;
    if (escrito) feito += static_cast<size_t>(n);
    else causa = n < 0 ? errno : ENOSPC;  // a write that takes nothing: the disk is full
  }
  // Half a signature line would make the file neither signed nor whole.
  if (!escrito) (void)::ftruncate(fd, antes.st_size);
  if (::close(fd) != 0 && escrito) return false;
  if (!escrito) errno = causa;
  return escrito;
}

std::string RecusaDaChave(const std::string& chave, bool acentos) {
  const std::string caminho = platform::ResolvePath(chave);
  std::error_code ec;
  const std::string nome = std::filesystem::absolute(caminho, ec).lexically_normal().string();
  const std::string inicio = "Assinatura recusada: a chave de assinatura " + nome;
  const char* nao = acentos ? "não" : "nao";
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return inicio + ": " + std::strerror(errno);
  struct stat st {};
  std::string texto;
  // The signer's own rule: the user's key, that no one else may change.
  if (::fstat(fd, &st) != 0) {
    texto = inicio + ": " + std::strerror(errno);
  } else if (st.st_uid != ::geteuid()) {
    texto = inicio + " pertence a " + platform::UserName(st.st_uid) + ", " + nao + " a " +
            platform::UserName(::geteuid()) + "; use uma chave do proprio usuario (chmod 600)";
  } else if (platform::OthersMayChange(fd)) {
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    texto = inicio + " pode ser alterada por outros " + (acentos ? "usuários" : "usuarios") + " (modo " + modo +
            "); restrinja-a ao dono (chmod 600 " + nome + ")";
  } else {
    texto = inicio + (acentos ? " não assinou: não contém" : " nao assinou: nao contem") + " uma chave RSA de 1024 bits";
  }
  ::close(fd);
  return texto;
}

std::optional<std::string> AssinaEPoeNoLugar(platform::WholeFile& saida, const Assinador& assina) {
  // A file whose signature could not be written is not put in place.
  const std::optional<std::string> status = assina ? assina(saida.tempPath()) : std::string();
  if (!status) return std::nullopt;
  if (!saida.Commit()) {
    errno = saida.lastError();
    return std::nullopt;
  }
  return status;
}

std::optional<std::string> EntregaCopia(const std::string& origem, const std::string& destino,
                                        const Assinador& assina) {
  platform::WholeFile saida;
  int erro = 0;
  if (!saida.Open(destino)) {
    errno = saida.lastError();
    return std::nullopt;
  }
  if (!platform::CopyInto(origem, saida, &erro)) {
    errno = erro;
    return std::nullopt;
  }
  return AssinaEPoeNoLugar(saida, assina);
}

}  // namespace kestro

namespace kestro::ordalix {
namespace {
bool Legivel(const std::string& arquivo) {
  return std::ifstream(platform::ResolvePath(arquivo), std::ios::binary).is_open();
}
}  // namespace

int AssinaArquivo(Driver& driver, const std::string& arquivo) {
  if (!Legivel(arquivo)) return 10;
  // Only a key that is not there lets the files go unsigned; one there that cannot be read
  // is the driver's to refuse.
  if (!platform::FileExists(kArquivoChave)) return 1;
  char assinatura[256];
  try {
    if (!driver.GetEAD(arquivo.c_str(), kArquivoChave, assinatura)) return 2;
  } catch (...) {
    return 2;
  }
  return AnexaLinhaEAD(arquivo, assinatura) ? 0 : 3;
}

std::optional<std::string> StatusAssinatura(Driver& driver, bool assinar, const std::string& arquivo) {
  if (!assinar) return "Não Assinado";
  errno = 0;
  const int r = AssinaArquivo(driver, arquivo);
  if (r == 0) return "Assinado";
  if (r == 1) return "Erro 1";
  // A file that must be signed and cannot be is a failed write of that file.
  if (r == 2) errno = kAssinaturaRecusada;
  else if (errno == 0) errno = EIO;
  return std::nullopt;
}

}  // namespace kestro::ordalix
