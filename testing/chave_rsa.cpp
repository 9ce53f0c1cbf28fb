/*
 * Holds an RSA key pair made with mbedtls for tests. The constructor generates the pair, Grava
 * writes its numbers as hexadecimal text lines, and Verifica checks a hex PKCS#1 v1.5 MD5
 * signature against the public half. ConfereEAD uses Verifica to check the signature line that
 * closes an output file against the data before it.
 */
#include "testing/chave_rsa.h"

#include <gtest/gtest.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md5.h>
#include <mbedtls/rsa.h>

#include <cstring>
#include <regex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/whole_file.h"
#include "testing/files.h"

namespace testkit {

struct ChaveRsa::Impl {
  mbedtls_rsa_context rsa;
};

// Key generation runs only if the DRBG seeds. Both random contexts are freed whichever step
// failed, and failure throws, so a constructed object holds a generated key with public exponent
// 65537.
ChaveRsa::ChaveRsa(unsigned bits) : impl_(std::make_unique<Impl>()) {
  mbedtls_entropy_context entropia;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_entropy_init(&entropia);
  mbedtls_ctr_drbg_init(&drbg);
  mbedtls_rsa_init(&impl_->rsa, MBEDTLS_RSA_PKCS_V15, 0);
  const bool ok = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropia, nullptr, 0) == 0 &&
                  mbedtls_rsa_gen_key(&impl_->rsa, mbedtls_ctr_drbg_random, &drbg, bits, 65537) == 0;
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropia);
  if (!ok) throw std::runtime_error("RSA key generation failed");
}

ChaveRsa::~ChaveRsa() { mbedtls_rsa_free(&impl_->rsa); }

void ChaveRsa::Grava(const std::string& nome, int linhas) const {
  const mbedtls_rsa_context& rsa = impl_->rsa;
  const std::pair<const char*, const mbedtls_mpi*> numeros[] = {
      {"N", &rsa.N}, {"E", &rsa.E}, {"D", &rsa.D}, {"P", &rsa.P},
      {"Q", &rsa.Q}, {"DP", &rsa.DP}, {"DQ", &rsa.DQ}, {"QP", &rsa.QP}};
  std::string texto;
  // At most the first eight numbers are written, in the order N, E, D, P, Q, DP, DQ, QP. A linhas
  // of 2 gives only the public N and E lines.
  for (int i = 0; i < linhas && i < 8; ++i) {
    char hex[2048];
    size_t n = 0;
    if (mbedtls_mpi_write_string(numeros[i].second, 16, hex, sizeof hex, &n) != 0)
      throw std::runtime_error("RSA key too large to write");
    texto += std::string(numeros[i].first) + " = " + hex + "\r\n";
  }
  // Readable by its owner only, and whole or absent: never a key cut short in its place.
  platform::WholeFile arquivo;
  if (!arquivo.Open(nome, 0600) || !arquivo.Write(texto) || !arquivo.Commit())
    throw std::runtime_error("cannot write " + nome + ": " + std::strerror(arquivo.lastError()));
}

bool ChaveRsa::Verifica(const std::string& dados, const std::string& hex) const {
  std::vector<unsigned char> assinatura;
  // Each pair of hex digits becomes one byte, and an odd trailing digit is dropped. The later
  // length check against the modulus rejects a signature of the wrong size.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    assinatura.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  unsigned char digest[16];
  mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), digest);
  mbedtls_rsa_context publica;
  mbedtls_rsa_init(&publica, MBEDTLS_RSA_PKCS_V15, 0);
  // This builds a public-only context from N and E. mbedtls_rsa_complete then fills in its length,
  // which the signature must match.
  mbedtls_rsa_import(&publica, &impl_->rsa.N, nullptr, nullptr, nullptr, &impl_->rsa.E);
  mbedtls_rsa_complete(&publica);
  const bool ok = assinatura.size() == publica.len &&
                  mbedtls_rsa_pkcs1_verify(&publica, nullptr, nullptr, MBEDTLS_RSA_PUBLIC, MBEDTLS_MD_MD5, 0,
                                           digest, assinatura.data()) == 0;
  mbedtls_rsa_free(&publica);
  return ok;
}

void ConfereEAD(const ChaveRsa& chave, const std::string& arquivo) {
  const std::string conteudo = ReadFile(arquivo);
  ASSERT_GT(conteudo.size(), 261u) << arquivo;
  // The last 261 bytes form the line: "EAD", 256 hex digits (a 128-byte signature) and CRLF, so 3
  // + 256 + 2. The signature covers everything before that line.
  const std::string linha = conteudo.substr(conteudo.size() - 261);
  EXPECT_TRUE(std::regex_match(linha, std::regex("EAD[0-9A-F]{256}\r\n"))) << arquivo;
  EXPECT_TRUE(chave.Verifica(conteudo.substr(0, conteudo.size() - 261), linha.substr(3, 256))) << arquivo;
}

}  // namespace testkit
