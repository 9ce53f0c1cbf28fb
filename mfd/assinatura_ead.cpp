// EAD signing with mbed TLS. The key lives only in the RSA context and in the key file's
// stdio buffer, which is ours and wiped; it is never logged or copied elsewhere.
#include "mfd/assinatura_ead.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/rsa.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "link/driver_log.h"
#include "platform/paths.h"
#include "platform/trust.h"

namespace kestro::mfd {
namespace {

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

struct Rsa {
  mbedtls_rsa_context ctx;
  Rsa() { mbedtls_rsa_init(&ctx, MBEDTLS_RSA_PKCS_V15, 0); }
  ~Rsa() { mbedtls_rsa_free(&ctx); }
};

struct Aleatorio {
  mbedtls_entropy_context entropia;
  mbedtls_ctr_drbg_context drbg;
  Aleatorio() {
    mbedtls_entropy_init(&entropia);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~Aleatorio() {
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropia);
  }
};

// A key file is the user's own or it signs nothing: another user's key, or one that others
// may write, would sign this user's files with whatever key they chose. A key that others
// may read is a key others may sign with: said, and still used. Each is said once per key
// file, in the driver log and on the standard error.
bool ChaveDoUsuario(const std::string& caminho, std::FILE* f) {
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0) return false;
  const bool recusada = st.st_uid != ::geteuid() || platform::OthersMayChange(::fileno(f));
  if (!recusada && (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return true;
  static std::mutex mutex;
  static std::set<std::string> avisados;
  std::error_code ec;
  const std::string nome = std::filesystem::absolute(caminho, ec).lexically_normal().string();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!avisados.insert(nome).second) return !recusada;
  }
  const unsigned modo = st.st_mode & 07777;
  char texto[900];
  if (st.st_uid != ::geteuid()) {
    std::snprintf(texto, sizeof texto,
                  "ATENCAO: a chave de assinatura %s pertence a %s, nao a %s: assinatura recusada; "
                  "use uma chave do proprio usuario (chmod 600)",
                  nome.c_str(), platform::UserName(st.st_uid).c_str(), platform::UserName(::geteuid()).c_str());
  } else if (recusada) {
    std::snprintf(texto, sizeof texto,
                  "ATENCAO: a chave de assinatura %s pode ser alterada por outros usuarios (modo %04o): "
                  "assinatura recusada; restrinja-a ao dono (chmod 600 %s)",
                  nome.c_str(), modo, nome.c_str());
  } else {
    std::snprintf(texto, sizeof texto,
                  "ATENCAO: a chave de assinatura %s pode ser lida por outros usuarios (modo %04o); "
                  "restrinja-a ao dono (chmod 600)",
                  nome.c_str(), modo);
  }
  if (LogAtivo()) Kestro_Util_Log(texto);
  std::fprintf(stderr, "%s\n", texto);
  return !recusada;
}

// N, E, D, P, Q, DP, DQ, QP, one number a line.
bool LeChave(const char* arquivoChave, Rsa& rsa) {
  std::array<char, BUFSIZ> buffer;
  bool ok = false;
  {
    const std::string caminho = platform::ResolvePath(arquivoChave);
    Arquivo f(std::fopen(caminho.c_str(), "rb"));
    if (!f || !ChaveDoUsuario(caminho, f.get())) return false;
    std::setvbuf(f.get(), buffer.data(), _IOFBF, buffer.size());
    mbedtls_mpi* numeros[] = {&rsa.ctx.N, &rsa.ctx.E,  &rsa.ctx.D,  &rsa.ctx.P,
                              &rsa.ctx.Q, &rsa.ctx.DP, &rsa.ctx.DQ, &rsa.ctx.QP};
    ok = true;
    for (mbedtls_mpi* numero : numeros) {
      const int ret = mbedtls_mpi_read_file(numero, 16, f.get());
      if (ret != 0) {
        std::printf(" failed\n  ! mpi_read_file returned %d\n\n", ret);
        std::fflush(stdout);
        ok = false;
        break;
      }
    }
  }
  mbedtls_platform_zeroize(buffer.data(), buffer.size());
  if (ok) rsa.ctx.len = mbedtls_mpi_size(&rsa.ctx.N);
  return ok;
}

bool Md5DoArquivo(const char* arquivo, unsigned char digest[16]) {
  Arquivo f(std::fopen(platform::ResolvePath(arquivo).c_str(), "rb"));
  if (!f) return false;
  mbedtls_md5_context md5;
  mbedtls_md5_init(&md5);
  bool ok = mbedtls_md5_starts_ret(&md5) == 0;
  std::array<unsigned char, 65536> bloco;
  while (ok) {
    const size_t n = std::fread(bloco.data(), 1, bloco.size(), f.get());
    if (n > 0) ok = mbedtls_md5_update_ret(&md5, bloco.data(), n) == 0;
    if (n < bloco.size()) {
      ok = ok && std::ferror(f.get()) == 0;
      break;
    }
  }
  ok = ok && mbedtls_md5_finish_ret(&md5, digest) == 0;
  mbedtls_md5_free(&md5);
  return ok;
}

}  // namespace

int Kestro_MFD_AssinaArquivo(unsigned char* assinatura, size_t capacidade,
                             const char* arquivoChave, const char* arquivo) {
  if (assinatura == nullptr || arquivoChave == nullptr || arquivo == nullptr) return 0;
  Rsa rsa;
  if (!LeChave(arquivoChave, rsa)) return 0;
  const size_t tamanho = rsa.ctx.len;
  if (tamanho == 0 || tamanho > capacidade) return 0;
  unsigned char digest[16];
  if (!Md5DoArquivo(arquivo, digest)) return 0;
  // Blinding of the private-key operation needs a random source.
  Aleatorio aleatorio;
  static const unsigned char kPersonalizacao[] = "kestro-ead";
  if (mbedtls_ctr_drbg_seed(&aleatorio.drbg, mbedtls_entropy_func, &aleatorio.entropia,
                            kPersonalizacao, sizeof kPersonalizacao - 1) != 0) {
    return 0;
  }
  if (mbedtls_rsa_pkcs1_sign(&rsa.ctx, mbedtls_ctr_drbg_random, &aleatorio.drbg,
                             MBEDTLS_RSA_PRIVATE, MBEDTLS_MD_MD5, 0, digest, assinatura) != 0) {
    return 0;
  }
  return static_cast<int>(tamanho);
}

}  // namespace kestro::mfd

KESTRO_EXPORT unsigned char Kestro_MFD_Decoder_GetEAD(const char* arquivo, const char* arquivoChave,
                                                      char* saida) {
  constexpr int kBytes = 128;  // a 1024-bit key
  if (saida == nullptr) return 0;
  std::array<unsigned char, MBEDTLS_MPI_MAX_SIZE> assinatura{};
  if (kestro::mfd::Kestro_MFD_AssinaArquivo(assinatura.data(), assinatura.size(), arquivoChave,
                                            arquivo) != kBytes) {
    return 0;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < kBytes; ++i) {
    saida[2 * i] = kHex[assinatura[i] >> 4];
    saida[2 * i + 1] = kHex[assinatura[i] & 0x0F];
  }
  return 1;
}
