// EAD signatures with keys generated here by mbed TLS, checked with the public key.
#include "mfd/assinatura_ead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/chave_rsa.h"
#include "testing/files.h"
#include "testing/other_user.h"

namespace {

// Fills a 300-byte buffer with '#' before the call, so the returned string shows exactly which
// bytes the function wrote: 256 hexadecimal characters for a signature, and none when it returns
// 0.
std::string Ead(const char* arquivo, const char* chave, unsigned char* resultado) {
  char saida[300];
  std::memset(saida, '#', sizeof saida);
  *resultado = Kestro_MFD_Decoder_GetEAD(arquivo, chave, saida);
  return std::string(saida, sizeof saida);
}

// A 1024-bit key signs both a large file of 20000 CRLF lines and an empty file. Each result must
// be exactly 256 upper-case hexadecimal digits with nothing written after them, must verify
// against the public key, and must come out the same on a second call.
TEST(AssinaturaEAD, SignsWholeFilesWithA1024BitKey) {
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  std::string grande;
  for (int i = 0; i < 20000; ++i) grande += "E14 linha " + std::to_string(i) + "\r\n";
  testkit::WriteFile("Ato.txt", grande);
  testkit::WriteFile("vazio.txt", "");
  for (const char* arquivo : {"Ato.txt", "vazio.txt"}) {
    unsigned char r = 0;
    // The key is named with a ".\\" prefix, and the call must still find rsa_priv.txt in the
    // working directory.
    const std::string saida = Ead(arquivo, ".\\rsa_priv.txt", &r);
    ASSERT_EQ(1, r) << arquivo;
    const std::string hex = saida.substr(0, 256);
    // Characters 256 to 299 are the 44 fill bytes, which must stay '#': no NUL or other byte
    // follows the signature.
    EXPECT_EQ(std::string(44, '#'), saida.substr(256)) << "nothing after the 256 characters";
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));
    EXPECT_TRUE(chave.Verifica(testkit::ReadFile(arquivo), hex)) << arquivo;
    // PKCS#1 v1.5 signing with the same key and file gives the same bytes, so the whole buffer
    // repeats.
    EXPECT_EQ(saida, Ead(arquivo, ".\\rsa_priv.txt", &r));  // deterministic
  }
}

TEST(AssinaturaEAD, OtherKeySizesAndBadInputsGiveNoSignature) {
  testkit::WriteFile("Ato.txt", "E01\r\n");
  const std::string intocado(300, '#');
  // r starts at 9 so that each later check for 0 shows the call really wrote it.
  unsigned char r = 9;

  // A 2048-bit key gives GetEAD nothing to write: it returns 0 and leaves all 300 bytes untouched.
  // Kestro_MFD_AssinaArquivo still signs with that key, returning 256 bytes when given 512 bytes
  // of room, and returns 0 when given only 128.
  const testkit::ChaveRsa grande(2048);
  grande.Grava("rsa_2048.txt");
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_2048.txt", &r));
  EXPECT_EQ(0, r);
  unsigned char bytes[512];
  EXPECT_EQ(256, kestro::mfd::Kestro_MFD_AssinaArquivo(bytes, sizeof bytes, "rsa_2048.txt", "Ato.txt"));
  EXPECT_EQ(0, kestro::mfd::Kestro_MFD_AssinaArquivo(bytes, 128, "rsa_2048.txt", "Ato.txt"));

  // A 512-bit key is refused as well: the size must be exactly 1024 bits, not merely at least
  // that.
  const testkit::ChaveRsa pequena(512);
  pequena.Grava("rsa_512.txt");
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_512.txt", &r));
  EXPECT_EQ(0, r);

  const testkit::ChaveRsa chave(1024);
  // A key file written with the count 7 cannot be read by the loader, which prints on stdout a
  // message that starts with the mpi_read_file failure and ends with two line feeds.
  chave.Grava("rsa_7.txt", 7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(intocado, Ead("Ato.txt", "rsa_7.txt", &r));
  const std::string mensagem = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, r);
  EXPECT_EQ(0u, mensagem.find(" failed\n  ! mpi_read_file returned -"));
  EXPECT_EQ("\n\n", mensagem.substr(mensagem.size() - 2));

  chave.Grava("rsa_priv.txt");
  // A missing file to sign and a missing key file both give 0.
  Ead("nao_existe.txt", "rsa_priv.txt", &r);
  EXPECT_EQ(0, r);
  Ead("Ato.txt", "nao_existe.txt", &r);
  EXPECT_EQ(0, r);
}

// The key tool writes the key for its owner only; a key others may read still signs, and the
// loader names it once.
TEST(AssinaturaEAD, TheKeyIsPrivateAndAnExposedKeyIsNamed) {
  // An earlier key file readable by others is replaced, and Grava must leave it at mode 0600
  // whatever mode it had before.
  testkit::WriteFile("rsa_priv.txt", "an older key");
  ::chmod("rsa_priv.txt", 0644);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  struct stat st {};
  ASSERT_EQ(::stat("rsa_priv.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  testkit::WriteFile("Ato.txt", "E01\r\n");
  unsigned char r = 0;
  // A key that only its owner can read signs without printing anything on stderr.
  testing::internal::CaptureStderr();
  Ead("Ato.txt", "rsa_priv.txt", &r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r, 1);

  ::chmod("rsa_priv.txt", 0640);
  // At mode 0640 the key still signs. Two calls print a single warning that gives the absolute
  // path (the working directory plus "/rsa_priv.txt", with the ".\\" prefix resolved) and the
  // mode.
  testing::internal::CaptureStderr();
  Ead("Ato.txt", ".\\rsa_priv.txt", &r);
  Ead("Ato.txt", ".\\rsa_priv.txt", &r);
  const std::string aviso = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  const std::string nome = std::filesystem::current_path().string() + "/rsa_priv.txt";
  EXPECT_EQ(aviso, "ATENCAO: a chave de assinatura " + nome +
                       " pode ser lida por outros usuarios (modo 0640); restrinja-a ao dono (chmod 600)\n");

  // Two exposed keys used in turn: each is named once.
  std::filesystem::copy_file("rsa_priv.txt", "outra.txt");
  ::chmod("outra.txt", 0644);
  testing::internal::CaptureStderr();
  // rsa_priv.txt was already named earlier in this test, so across these four uses only outra.txt
  // gets its single warning.
  for (const char* chave : {"outra.txt", "rsa_priv.txt", "outra.txt", "rsa_priv.txt"}) Ead("Ato.txt", chave, &r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ATENCAO: a chave de assinatura " + std::filesystem::current_path().string() +
                "/outra.txt pode ser lida por outros usuarios (modo 0644); restrinja-a ao dono (chmod 600)\n");
}

// A key file signs only when it is the user's own and no one else may write it: another
// user's key (also through the user's own link), or one others may write, would sign the
// user's files with a key of their choosing. Refused, named once with its owner or mode.
TEST(AssinaturaEAD, AKeyOfAnotherUserOrOneOthersMayWriteSignsNothing) {
  const testkit::ChaveRsa chave(1024);
  chave.Grava("aberta.txt");
  ::chmod("aberta.txt", 0666);
  testkit::WriteFile("Ato.txt", "E01\r\n");
  const std::string intocado(300, '#');
  const std::string pasta = std::filesystem::current_path().string();
  unsigned char r = 9;
  testing::internal::CaptureStderr();
  // Mode 0666 lets others write the key, so signing is refused on both calls with a single
  // message. The message gives the absolute path twice, once in the warning and once in the chmod
  // advice.
  EXPECT_EQ(intocado, Ead("Ato.txt", "aberta.txt", &r));
  EXPECT_EQ(intocado, Ead("Ato.txt", "aberta.txt", &r));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ATENCAO: a chave de assinatura " + pasta + "/aberta.txt pode ser alterada por outros usuarios (modo 0666): "
            "assinatura recusada; restrinja-a ao dono (chmod 600 " + pasta + "/aberta.txt)\n");
  EXPECT_EQ(r, 0);

  // Making a file owned by another user needs root. The rest of the test therefore runs only as
  // root, which is why the messages compare the owner against root.
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  chave.Grava("alheia.txt");
  ASSERT_EQ(::chown("alheia.txt", testkit::kOtherUser, testkit::kOtherUser), 0);
  // A link owned by the user and pointing at the other user's key is refused too. It is named
  // under the link's own path, rsa_priv.txt, and the owner is shown by number.
  std::filesystem::create_symlink(pasta + "/alheia.txt", "rsa_priv.txt");
  testing::internal::CaptureStderr();
  for (const char* arquivo : {"alheia.txt", ".\\rsa_priv.txt"}) {
    EXPECT_EQ(intocado, Ead("Ato.txt", arquivo, &r)) << arquivo;
    EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ATENCAO: a chave de assinatura " + pasta + "/alheia.txt pertence a 12345, nao a root: assinatura "
            "recusada; use uma chave do proprio usuario (chmod 600)\n"
            "ATENCAO: a chave de assinatura " + pasta + "/rsa_priv.txt pertence a 12345, nao a root: assinatura "
            "recusada; use uma chave do proprio usuario (chmod 600)\n");
}

}  // namespace
