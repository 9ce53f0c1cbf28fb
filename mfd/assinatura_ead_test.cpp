// EAD signatures with keys generated here by mbed TLS, checked with the public key.
#include "mfd/assinatura_ead.h"

#include <gtest/gtest.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md5.h>
#include <mbedtls/rsa.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/files.h"

namespace {

struct Chave {
  mbedtls_rsa_context rsa;
  explicit Chave(unsigned bits) {
    mbedtls_entropy_context entropia;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_entropy_init(&entropia);
    mbedtls_ctr_drbg_init(&drbg);
    mbedtls_rsa_init(&rsa, MBEDTLS_RSA_PKCS_V15, 0);
    EXPECT_EQ(0, mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropia, nullptr, 0));
    EXPECT_EQ(0, mbedtls_rsa_gen_key(&rsa, mbedtls_ctr_drbg_random, &drbg, bits, 65537));
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropia);
  }
  ~Chave() { mbedtls_rsa_free(&rsa); }

  // The key file: N, E, D, P, Q, DP, DQ, QP; `linhas` of them, each with its label.
  void Grava(const std::string& nome, int linhas = 8) const {
    const std::pair<const char*, const mbedtls_mpi*> numeros[] = {
        {"N", &rsa.N},  {"E", &rsa.E},   {"D", &rsa.D},   {"P", &rsa.P},
        {"Q", &rsa.Q},  {"DP", &rsa.DP}, {"DQ", &rsa.DQ}, {"QP", &rsa.QP}};
    std::string texto;
    for (int i = 0; i < linhas; ++i) {
      char hex[2048];
      size_t n = 0;
      EXPECT_EQ(0, mbedtls_mpi_write_string(numeros[i].second, 16, hex, sizeof hex, &n));
      texto += std::string(numeros[i].first) + " = " + hex + "\r\n";
    }
    testkit::WriteFile(nome, texto);
  }

  bool Verifica(const std::string& arquivo, const std::string& hex) const {
    std::vector<unsigned char> assinatura;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      assinatura.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    unsigned char digest[16];
    const std::string dados = testkit::ReadFile(arquivo);
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), digest);
    mbedtls_rsa_context publica;
    mbedtls_rsa_init(&publica, MBEDTLS_RSA_PKCS_V15, 0);
    mbedtls_rsa_import(&publica, &rsa.N, nullptr, nullptr, nullptr, &rsa.E);
    mbedtls_rsa_complete(&publica);
    const bool ok = assinatura.size() == publica.len &&
                    mbedtls_rsa_pkcs1_verify(&publica, nullptr, nullptr, MBEDTLS_RSA_PUBLIC,
                                             MBEDTLS_MD_MD5, 0, digest, assinatura.data()) == 0;
    mbedtls_rsa_free(&publica);
    return ok;
  }
};

std::string Ead(const char* arquivo, const char* chave, unsigned char* resultado) {
  char saida[300];
  std::memset(saida, '#', sizeof saida);
  *resultado = Kestro_MFD_Decoder_GetEAD(arquivo, chave, saida);
  return std::string(saida, sizeof saida);
}

TEST(AssinaturaEAD, SignsWholeFilesWithA1024BitKey) {
  const Chave chave(1024);
  chave.Grava("rsa_priv.txt");
  std::string grande;
  for (int i = 0; i < 20000; ++i) grande += "E14 linha " + std::to_string(i) + "\r\n";
  testkit::WriteFile("Ato.txt", grande);
  testkit::WriteFile("vazio.txt", "");
  for (const char* arquivo : {"Ato.txt", "vazio.txt"}) {
    unsigned char r = 0;
    const std::string saida = Ead(arquivo, ".\\rsa_priv.txt", &r);
    ASSERT_EQ(1, r) << arquivo;
    const std::string hex = saida.substr(0, 256);
    EXPECT_EQ(std::string(44, '#'), saida.substr(256)) << "nothing after the 256 characters";
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));
    EXPECT_TRUE(chave.Verifica(arquivo, hex)) << arquivo;
    EXPECT_EQ(saida, Ead(arquivo, ".\\rsa_priv.txt", &r));  // deterministic
  }
}

TEST(AssinaturaEAD, OtherKeySizesAndBadInputsGiveNoSignature) {
  testkit::WriteFile("Ato.txt", "E01\r\n");
  const std::string intocado(300, '#');
  unsigned char r = 9;

  const Chave grande(2048);
  grande.Grava("rsa_2048.txt");
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_2048.txt", &r));
  EXPECT_EQ(0, r);
  unsigned char bytes[512];
  EXPECT_EQ(256, kestro::mfd::Kestro_MFD_AssinaArquivo(bytes, sizeof bytes, "rsa_2048.txt", "Ato.txt"));
  EXPECT_EQ(0, kestro::mfd::Kestro_MFD_AssinaArquivo(bytes, 128, "rsa_2048.txt", "Ato.txt"));

  const Chave pequena(512);
  pequena.Grava("rsa_512.txt");
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_512.txt", &r));
  EXPECT_EQ(0, r);

  const Chave chave(1024);
  chave.Grava("rsa_7.txt", 7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_7.txt", &r));
  const std::string mensagem = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, r);
  EXPECT_EQ(0u, mensagem.find(" failed\n  ! mpi_read_file returned -"));
  EXPECT_EQ("\n\n", mensagem.substr(mensagem.size() - 2));

  chave.Grava("rsa_priv.txt");
  Ead("nao_existe.txt", "rsa_priv.txt", &r);
  EXPECT_EQ(0, r);
  Ead("Ato.txt", "nao_existe.txt", &r);
  EXPECT_EQ(0, r);
}

}  // namespace
