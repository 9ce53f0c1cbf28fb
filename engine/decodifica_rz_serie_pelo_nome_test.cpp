// Z reports whose header's serial has a character out of its form, the texts in step after it.
// The capture's name (QM510_12345678.5) states the serial's first six places (the model: QM0510)
// and its last eight: a character damaged there is put right from the name, told, and every
// document is written as the sound run's. The places between are stated by nothing: the serial
// is blanked, told, as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/files.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
const std::string kSerie = "QM051000000012345678";

class DecodificaRZSeriePeloNome : public testkit::DecodificaRZTeste {
 protected:
  // The frames member of these streams, as the printer's code carries them.
  static std::string Quadros(const std::string& um, const std::string& dois) {
    GravaMembro(um, dois);
    return testkit::ReadFile("mfd/QM510_12345678.5");
  }
};

TEST_F(DecodificaRZSeriePeloNome, ACharacterOfTheSerialTheNameStatesIsPutRightFromIt) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 3, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaQuadros(Quadros(um, dois));
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(Registros(sadias, "E14"), 3);
  const size_t serie = dois.find(kSerie + "\xFF");
  ASSERT_NE(serie, std::string::npos);

  struct Caso {
    size_t lugar;  // in the serial
    char lido;
    bool peloNome;  // else blanked on every line
  };
  const std::vector<Caso> casos = {
      {0, '\x11', true},  // the model's letter made a control byte
      {3, 'u', true},     // a digit of the model's number
      {8, 'p', false},    // between: nothing states it
      {12, 'q', true},    // the first of the name's eight
      {19, 'x', true},    // the last
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lugar);
    std::string danificado = dois;
    danificado[serie + c.lugar] = c.lido;
    std::string lida = kSerie;
    lida[c.lugar] = static_cast<unsigned char>(c.lido) < 0x20 ? '?' : c.lido;
    const auto [r, linhas] = RodaQuadros(Quadros(um, danificado));
    EXPECT_EQ(r, 1);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_NE(mensagens[0].find("ATENCAO: numero de serie '" + lida + "' fora da forma em QM510_12345678.5, bytes "),
              std::string::npos)
        << mensagens[0];
    EXPECT_NE(mensagens[0].find(c.peloNome ? ": vale o nome da captura" : ": campo apagado"),
              std::string::npos)
        << mensagens[0];
    if (c.peloNome) {
      EXPECT_EQ(linhas, sadias);
      continue;
    }
    // Blank where the serial stands, each line otherwise the sound run's.
    EXPECT_EQ(linhas.size(), sadias.size());
    for (std::string l : linhas) {
      EXPECT_EQ(l.compare(3, 20, std::string(20, ' ')), 0) << l;
      l.replace(3, 20, kSerie);
      EXPECT_EQ(sadias.count(l), 1u) << l;
    }
  }
}

}  // namespace

// The model code is named by the capture's name too (a name is made only for a known code): a
// code damaged into one no model has, or into a byte that is no digit where several known codes
// fit, is put right from the name, told, and every document is written as the sound run's.
TEST_F(DecodificaRZSeriePeloNome, AModelCodeTheNameStatesIsPutRightFromIt) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 3, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaQuadros(Quadros(um, dois));
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(um.substr(0, 5), "10053");

  struct Caso {
    size_t byte;
    char lido;
    const char* aviso;
  };
  const std::vector<Caso> casos = {
      {0, '0', "ATENCAO: codigo de modelo desconhecido '00053': vale o do nome da captura (10053) em QM510_12345678.5"},
      // 10053, 10054, 10058 and 10059 all fit the last place.
      {4, 's', "ATENCAO: dado nao numerico no campo codigo de modelo do cabecalho: corrigido pelo nome da captura em "
               "QM510_12345678.5"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.byte);
    std::string danificado = um;
    danificado[c.byte] = c.lido;
    const auto [r, linhas] = RodaQuadros(Quadros(danificado, dois));
    EXPECT_EQ(r, 1);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_NE(mensagens[0].find(c.aviso), std::string::npos) << mensagens[0];
    EXPECT_EQ(linhas, sadias);
  }
}

// A character the name states damaged into another of the serial's form (a letter into a
// letter, a digit into a digit): the serial stays in its form, but differs from the name at that
// one place. The name stands, told, and every document is written as the sound run's.
TEST_F(DecodificaRZSeriePeloNome, ASerialInItsFormThatDiffersFromTheNameAtOnePlaceTakesTheNames) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 3, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaQuadros(Quadros(um, dois));
  ASSERT_EQ(r0, -1);
  const size_t serie = dois.find(kSerie + "\xFF");
  ASSERT_NE(serie, std::string::npos);
  const struct {
    size_t lugar;
    char lido;
  } casos[] = {{0, 'P'}, {1, 'O'}, {5, '1'}, {19, '9'}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.lugar);
    std::string danificado = dois;
    danificado[serie + c.lugar] = c.lido;
    std::string lida = kSerie;
    lida[c.lugar] = c.lido;
    const auto [r, linhas] = RodaQuadros(Quadros(um, danificado));
    EXPECT_EQ(r, 1);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_NE(mensagens[0].find("ATENCAO: numero de serie '" + lida + "' trocado em QM510_12345678.5"),
              std::string::npos)
        << mensagens[0];
    EXPECT_NE(mensagens[0].find(": vale o nome da captura"), std::string::npos) << mensagens[0];
    EXPECT_EQ(linhas, sadias);
  }
}
