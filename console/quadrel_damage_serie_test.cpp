// Quadrel end to end: damage in the serial number among the header's texts of stream 2. Every
// document carries it. The fiscal-memory image beside the tape states it (its fabrication
// number): a serial read otherwise is put right from the image, with a warning, and every
// document is written as the sound capture's. With no image, only the capture's name (the
// serial's last eight characters) and the serial's form can tell it: a serial they refuse is
// no printer's, and no document is written with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::LinhasEmOrdem;

constexpr char kSerie[] = "QM051000000012345678";

class QuadrelSerieDanificada : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    std::tie(um_, dois_) = Amostra("QM510_12345678", 2, 3);
    serie_ = dois_.find(kSerie);
    ASSERT_NE(serie_, std::string::npos);
    ASSERT_EQ(static_cast<unsigned char>(dois_[serie_ + 20]), 0xFFu);
  }

  struct Caso {
    const char* nome;
    std::string dois;
    const char* aviso;  // the warning's words before the member's name
  };
  // The serial's text with one byte changed, lost or added (offsets from its first byte).
  std::vector<Caso> Casos() const {
    const auto troca = [&](size_t i, char c) {
      std::string d = dois_;
      d[serie_ + i] = c;
      return d;
    };
    const auto perde = [&](size_t i) { return std::string(dois_).erase(serie_ + i, 1); };
    const auto poe = [&](size_t i, char c) { return std::string(dois_).insert(serie_ + i, 1, c); };
    constexpr const char* kSerieLida = "ATENCAO: numero de serie '";
    return {
        {"a letter made CR", troca(1, '\r'), kSerieLida},
        {"a letter made a control byte", troca(0, '\x11'), kSerieLida},
        {"a digit of the name's part flipped", troca(12, '0'), kSerieLida},
        {"a digit before the name's part flipped", troca(4, '2'), kSerieLida},
        {"a byte lost", perde(3), kSerieLida},
        {"a zero byte added", poe(1, '\0'), kSerieLida},
        {"a digit added", poe(12, '1'), kSerieLida},
        // The serial and the CNPJ read as one text: split where the serial's length ends.
        {"its text end lost", perde(20), "ATENCAO: fim de texto perdido nos textos do cabecalho"},
    };
  }

  size_t serie_ = 0;
  std::string um_, dois_;
};

TEST_F(QuadrelSerieDanificada, TheImagePutsTheSerialRight) {
  ASSERT_EQ(RodaMembros(um_, dois_), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
  ASSERT_GT(som.at("CTP").size(), 10u);
  for (const Caso& c : Casos()) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um_, c.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    if (std::string_view(c.aviso).find("numero de serie") != std::string_view::npos)
      EXPECT_NE(saida.find(" em QM510_12345678.2, byte " + std::to_string(serie_) +
                           " onde a memoria fiscal traz QM051000000012345678: vale a memoria fiscal"),
                std::string::npos)
          << saida;
    EXPECT_EQ(saida.find("Erro na linha"), std::string::npos) << saida;
    // Every document, every day file, line for line the sound capture's.
    const auto linhas = LinhasEmOrdem();
    EXPECT_EQ(linhas.size(), som.size());
    for (const auto& [arquivo, deste] : som) {
      const auto l = linhas.find(arquivo);
      ASSERT_NE(l, linhas.end()) << arquivo;
      EXPECT_EQ(l->second.size(), deste.size()) << arquivo;
      for (size_t i = 0; i < std::min(deste.size(), l->second.size()); ++i)
        ASSERT_EQ(l->second[i], deste[i]) << arquivo << ", line " << i;
    }
  }
}

TEST_F(QuadrelSerieDanificada, WithoutTheImageASerialRefusedWritesNoDocument) {
  fs::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um_, dois_), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_GT(som.at("CTP").size(), 10u);
  struct Recusa {
    size_t caso;
    const char* porque;
  };
  // A digit flipped before the part the name states, and a lost text end (the texts after it
  // then slip), are not told by the name and the form: the first is written as read (nothing
  // states the serial), the second goes with the header's other slipped texts.
  for (const Recusa& r : {Recusa{0, "fora da forma"}, Recusa{1, "fora da forma"},
                          Recusa{2, "onde o nome da captura diz 12345678"}, Recusa{5, "fora da forma"}}) {
    const Caso c = Casos()[r.caso];
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um_, c.dois), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.2, byte " + std::to_string(serie_) + " " + r.porque +
                         ": nenhum documento pode ser gravado com ele"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("Erro na linha"), std::string::npos) << saida;
    // No record line with another serial, and no document at all.
    for (const auto& [arquivo, linhas] : LinhasEmOrdem())
      for (const std::string& l : linhas) {
        EXPECT_EQ(l.rfind("E14", 0), std::string::npos) << arquivo << ": " << l;
        EXPECT_EQ(l.compare(3, 20, kSerie), 0) << arquivo << ": " << l;
      }
  }
}

}  // namespace
