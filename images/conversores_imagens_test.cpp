// The older-model converters on images that are not whole (empty, cut inside a fiscal
// record, all zeros) or not the printer's (a random tail, a date or an amount that is no
// BCD, a date or time of BCD digits that is no day or time of day): every record export and
// listing refuses them with its failure value and a message,
// and leaves what an earlier good run wrote as it was. Also where the
// record files and the join go for an empty folder and an absolute output name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const std::string kDono = "CNPJ 12.345.678/0001-90 IE 123.456.789.110";

// The head the builder was given, then reductions of 10,00, 20,00 and 30,00 on three days.
template <class Reducao, class Imagem, class Valor>
std::string TresReducoes(Imagem img, Valor poeValor) {
  for (int crz = 1; crz <= 3; ++crz) {
    Reducao r;
    r.when = {crz, 2, 2005, 18, 0, 0};
    r.crz = crz;
    poeValor(r, 1000 * static_cast<uint64_t>(crz));
    img.AddReduction(r);
  }
  return img.bytes();
}

const auto kVendaBruta = [](auto& r, uint64_t valor) { r.gross = valor; };

std::string ImagemQM190() {
  testkit::Qm190Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser(kDono, "LOJA");
  return TresReducoes<testkit::Qm190Reduction>(img, kVendaBruta);
}

std::string ImagemQM4400() {
  testkit::Qm4400Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102", {1, 2, 2005, 8, 0, 0});
  img.AddUser({1, 2, 2005, 8, 0, 0}, 0, kDono, "LOJA");
  return TresReducoes<testkit::Qm4400Reduction>(img, kVendaBruta);
}

std::string ImagemQM270T() {
  testkit::Qm270tImage img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser({kDono, "LOJA"}, {});
  return TresReducoes<testkit::Qm270tReduction>(img, [](testkit::Qm270tReduction& r, uint64_t valor) {
    testkit::Qm270tBlock dono;
    dono.f = valor;
    r.blocks = {dono};
  });
}

std::string ImagemQM830() {
  testkit::Qm830Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser("CNPJ 12345678000190 IE 123456789110", "LOJA");
  return TresReducoes<testkit::Qm830Reduction>(img, kVendaBruta);
}

struct Modelo {
  const char* nome;
  std::string (*imagem)();
  size_t tamanhoRegistro;  // fiscal records from 8192
  size_t fimVendaBruta;    // the last byte of a reduction's gross sale
  std::function<int(const char* imagem)> registros;
  int falhaRegistros;
  int (*listagem)(const char*, const char*);
  int falhaListagem;
};

// Every file under the working folder but the damaged image, with its bytes.
std::map<std::string, std::string> Arquivos() {
  std::map<std::string, std::string> arquivos;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file() && e.path().filename() != "Dano.bin" && e.path().filename() != "KestroDec.log")
      arquivos[e.path().string()] = testkit::ReadFile(e.path().string());
  return arquivos;
}

// The image with its bytes from `de` on replaced by pseudo-random ones (a fixed seed).
std::string ComCauda(std::string imagem, size_t de) {
  std::mt19937 gerador(4406);
  for (size_t i = de; i < imagem.size(); ++i) imagem[i] = static_cast<char>(gerador() & 0xFF);
  return imagem;
}

std::string ComByte(std::string imagem, size_t onde, uint8_t byte) {
  imagem[onde] = static_cast<char>(byte);
  return imagem;
}

std::string Endereco(size_t offset) {
  return "Imagem danificada Dano.bin: registro fiscal invalido no endereco " +
         std::to_string(offset) + "\n";
}

using ConversoresImagensTest = AntigosTest;

TEST_F(ConversoresImagensTest, ImagesThatAreNotWholeAreRefusedAndChangeNothing) {
  const Modelo modelos[] = {
      {"QM190", ImagemQM190, 208, 21, [](const char* i) { return MontaRegistros_QM190(i, "MF.txt", "rec", 0, 0); },
       1, ConvertBin2Txt_QM190, 0},
      {"QM270R", ImagemQM190, 208, 21,
       [](const char* i) { return MontaRegistros_QM270R(i, "MF.txt", "rec", 0, 0); }, 1,
       ConvertBin2Txt_QM270R, 0},
      {"QM830", ImagemQM830, 128, 17, [](const char* i) { return MontaRegistros_QM830(i, "MF.txt", "rec", 0, 0); },
       1, ConvertBin2Txt_QM830, 0},
      {"QM4400", ImagemQM4400, 229, 20,
       [](const char* i) { return MontaRegistros_QM4400(i, "MF.txt", "rec", 0, 0); }, 1,
       ConvertBin2Txt_QM4400, 1},
      {"QM270T", ImagemQM270T, 640, 17, [](const char* i) { return MontaRegistros_QM270T(i, "MF.txt"); }, 0,
       ConvertBin2Txt_QM270T, 0},
  };
  fs::create_directories("rec");
  for (const Modelo& m : modelos) {
    SCOPED_TRACE(m.nome);
    const std::string boa = m.imagem();
    testkit::WriteFile("MF.bin", boa);
    ASSERT_NE(m.registros("MF.bin"), m.falhaRegistros);
    ASSERT_NE(m.listagem("MF.bin", "L.txt"), m.falhaListagem);
    const std::map<std::string, std::string> antes = Arquivos();
    ASSERT_GT(antes.size(), 10u);

    const struct {
      const char* caso;
      std::string bytes;
      std::string mensagem;
    } danos[] = {
        {"empty", "", "Imagem incompleta Dano.bin: 0 de 1048576 bytes\n"},
        {"cut inside its third fiscal record", boa.substr(0, 8192 + 2 * m.tamanhoRegistro + 60),
         "Imagem incompleta Dano.bin"},
        {"all zeros", std::string(boa.size(), '\0'), "Imagem danificada Dano.bin"},
        // Good records followed by bytes that are no printer's: no record of them is made.
        {"a random tail after its reductions", ComCauda(boa, 8192 + 3 * m.tamanhoRegistro),
         "Imagem danificada Dano.bin: registro fiscal invalido no endereco"},
        {"a month that is no BCD", ComByte(boa, 8192 + m.tamanhoRegistro + 1, 0x1A),
         Endereco(8192 + m.tamanhoRegistro)},
        // BCD digits that are no day or time: one flipped bit from a real one.
        {"day 45", ComByte(boa, 8192 + m.tamanhoRegistro, 0x45), Endereco(8192 + m.tamanhoRegistro)},
        {"day 00 in a record that has a month (no empty slot)",
         ComByte(boa, 8192 + m.tamanhoRegistro, 0x00), Endereco(8192 + m.tamanhoRegistro)},
        {"month 13", ComByte(boa, 8192 + 1, 0x13), Endereco(8192)},
        {"hour 25", ComByte(boa, 8192 + 2 * m.tamanhoRegistro + 3, 0x25),
         Endereco(8192 + 2 * m.tamanhoRegistro)},
        {"minute 60", ComByte(boa, 8192 + 4, 0x60), Endereco(8192)},
        {"second 60", ComByte(boa, 8192 + 5, 0x60), Endereco(8192)},
        {"a gross sale with a nibble above 9",
         ComByte(boa, 8192 + 2 * m.tamanhoRegistro + m.fimVendaBruta, 0x5B),
         Endereco(8192 + 2 * m.tamanhoRegistro)},
    };
    for (const auto& d : danos) {
      SCOPED_TRACE(d.caso);
      testkit::WriteFile("Dano.bin", d.bytes);
      testing::internal::CaptureStdout();
      EXPECT_EQ(m.registros("Dano.bin"), m.falhaRegistros);
      EXPECT_EQ(m.listagem("Dano.bin", "L.txt"), m.falhaListagem);
      const std::string mensagens = testing::internal::GetCapturedStdout();
      EXPECT_NE(mensagens.find(d.mensagem), std::string::npos) << mensagens;
      EXPECT_EQ(Arquivos(), antes);
    }
  }
}

// QM4400 also dates its users' registrations and its version changes: a day that is none
// there is refused the same way; a summer-time mark on the hour is no damage.
TEST_F(ConversoresImagensTest, Qm4400ListDatesThatAreNoDaysAreRefused) {
  testkit::Qm4400Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102", {1, 2, 2005, 8, 0, 0});
  img.AddVersion("0103", {1, 3, 2005, 8, 30, 0});
  img.AddUser({1, 2, 2005, 8, 0, 0, true}, 0, kDono, "LOJA");
  const std::string boa = TresReducoes<testkit::Qm4400Reduction>(img, kVendaBruta);
  fs::create_directories("rec");
  const auto registros = [] { return MontaRegistros_QM4400("Dano.bin", "MF.txt", "rec", 0, 0); };
  testkit::WriteFile("Dano.bin", boa);
  ASSERT_EQ(registros(), 0);
  const std::map<std::string, std::string> antes = Arquivos();
  const struct {
    const char* caso;
    size_t onde;
    uint8_t byte;
    size_t registro;
  } danos[] = {
      {"a user registered on day 32", 768, 0x32, 768},
      {"a user registered at 24 o'clock", 768 + 3, 0x24, 768},
      {"a version changed in month 00", 272 + 5, 0x00, 272},
      {"a version changed at minute 75", 272 + 8, 0x75, 272},
  };
  for (const auto& d : danos) {
    SCOPED_TRACE(d.caso);
    testkit::WriteFile("Dano.bin", ComByte(boa, d.onde, d.byte));
    testing::internal::CaptureStdout();
    EXPECT_EQ(registros(), 1);
    EXPECT_EQ(ConvertBin2Txt_QM4400("Dano.bin", "L.txt"), 1);
    const std::string mensagens = testing::internal::GetCapturedStdout();
    EXPECT_NE(mensagens.find("Imagem danificada Dano.bin: data invalida no endereco " +
                             std::to_string(d.registro) + "\n"),
              std::string::npos)
        << mensagens;
    EXPECT_EQ(Arquivos(), antes);
  }
}

TEST_F(ConversoresImagensTest, EmptyFolderAndAbsoluteOutputName) {
  testkit::WriteFile("MF.bin", ImagemQM190());
  fs::create_directories("rec");
  ASSERT_EQ(MontaRegistros_QM190("MF.bin", "MF.txt", "rec", 0, 0), 0);
  const std::string unido = testkit::ReadFile("rec/MF.txt");
  ASSERT_EQ(unido.substr(0, 3), "E01");

  // An empty folder is the current one, never the root.
  const std::string nome = "Vazia" + std::to_string(::getpid()) + ".txt";
  const bool raizAntes = fs::exists("/E1.txt");
  ASSERT_EQ(MontaRegistros_QM190("MF.bin", nome.c_str(), "", 0, 0), 0);
  EXPECT_EQ(testkit::ReadFile(nome), unido);
  EXPECT_EQ(testkit::ReadFile("E12.txt"), testkit::ReadFile("rec/E12.txt"));
  EXPECT_FALSE(fs::exists("/" + nome));
  EXPECT_EQ(fs::exists("/E1.txt"), raizAntes);
  if (!raizAntes && fs::exists("/E1.txt"))  // a run as root that went wrong: undo it
    for (int k = 1; k <= 13; ++k) fs::remove("/E" + std::to_string(k) + ".txt");

  // An absolute output name is the joined file itself.
  fs::create_directories("fora");
  const std::string absoluto = fs::absolute("fora/Abs.txt").string();
  ASSERT_EQ(MontaRegistros_QM190("MF.bin", absoluto.c_str(), "rec", 0, 0), 0);
  EXPECT_EQ(testkit::ReadFile(absoluto), unido);
  for (const auto& e : fs::recursive_directory_iterator("."))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

}  // namespace
}  // namespace kestro
