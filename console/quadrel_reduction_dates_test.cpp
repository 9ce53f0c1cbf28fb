// Quadrel end to end on detail tapes whose reductions the fiscal-memory image beside them
// states: a reduction's type or dates read as another are put right from the image before the
// decode, with the warning naming the byte, and every document and day file is the sound
// run's. A printer that records the reduction in its fiscal memory a little after the
// reduction's own time stamp is no damage. Without the image a movement day outside the days
// of the records around it is put right from the day's own records where they prove it, and
// the reduction withdrawn where they do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasEmOrdem;
using Linhas = std::map<std::string, std::vector<std::string>>;

// Where two runs' record files part: the file and its first line that differs; empty when
// they are the same files, line for line. Lines of the image's own records (E12, E13) are
// left out with sem12.
std::string Diferenca(const Linhas& a, const Linhas& b, bool sem12 = false) {
  const auto filtra = [sem12](std::vector<std::string> v) {
    if (sem12) std::erase_if(v, [](const std::string& l) { return l.rfind("E12", 0) == 0 || l.rfind("E13", 0) == 0; });
    return v;
  };
  for (const auto& [nome, linhas] : a) {
    const auto outro = b.find(nome);
    if (outro == b.end()) return nome + " only in the first";
    const std::vector<std::string> x = filtra(linhas), y = filtra(outro->second);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i)
      if (i >= x.size() || i >= y.size() || x[i] != y[i])
        return nome + " line " + std::to_string(i) + ": " + (i < x.size() ? x[i] : "(none)") + " / " +
               (i < y.size() ? y[i] : "(none)");
  }
  for (const auto& [nome, linhas] : b)
    if (a.count(nome) == 0) return nome + " only in the second";
  return {};
}

class QuadrelDatasReducoes : public testkit::QuadrelE2EBase {
 protected:
  // The sample set of the test kit (the shape the project ships: no printer data per day) and
  // its sound run's record files.
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    Amostra("QM510_12345678", 3, 5);
    um = testkit::ReadFile("inst/mfd/QM510_12345678.1");
    dois = testkit::ReadFile("inst/mfd/QM510_12345678.2");
    quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    referencia = LinhasEmOrdem();
    // The reductions' marks: type 002 and the main sub-record's code.
    for (size_t p = um.find("\x16\x16\x16"); p != std::string::npos; p = um.find("\x16\x16\x16", p + 1))
      if (um.compare(p + 7, 5, "00201") == 0) reducoes.push_back(p);
    ASSERT_EQ(reducoes.size(), 3u);
  }

  std::string um, dois, quatro;
  Linhas referencia;
  std::vector<size_t> reducoes;
};

// Within a reduction record, from its mark: the type, the main sub-record's code, the moment
// it was made, its COO and its movement's moment.
constexpr size_t kTipo = 7, kSubcodigo = 10, kEmissao = 12, kCOO = 22, kMovimento = 28;

TEST_F(QuadrelDatasReducoes, AReductionFieldTheImageContradictsIsPutRightFromIt) {
  struct Caso {
    const char* nome;
    size_t reducao;  // 0 the first day's, 2 the last
    size_t campo;    // the byte within the record
    int bit;
    const char* aviso;  // a part of the warning
  };
  const Caso casos[] = {
      // The day it closes names the day file: a day later, its records would go to the next.
      {"movement a day later", 0, kMovimento + 4, 0, "data do movimento lida como"},
      {"movement days earlier", 1, kMovimento + 3, 0, "data do movimento lida como"},
      // The last reduction has no record after it to show its moment out of order.
      {"made months later", 2, kEmissao + 2, 0, "com data lida como"},
      {"type read as a cash withdrawal", 2, kTipo + 1, 2, "lido como reducao Z"},
      {"main sub-record's code", 1, kSubcodigo, 1, "lido como reducao Z"},
      // A moment that is no number at all.
      {"made at a non-digit", 1, kEmissao + 1, 3, "com data lida como '"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    const size_t byte = reducoes[c.reducao] + c.campo;
    danificado[byte] = static_cast<char>(danificado[byte] ^ (1 << c.bit));
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.1, byte " + std::to_string(byte)), std::string::npos) << saida;
    // Put right before any document took it: the same documents under the same day files.
    EXPECT_EQ(Diferenca(LinhasEmOrdem(), referencia), "");
    // The user's member is as it was.
    EXPECT_EQ(testkit::ReadFile("inst/mfd/QM510_12345678.1"), danificado);
  }
}

// The fiscal memory may record the reduction while the reduction runs: a moment there a while
// after the tape's is no damage.
TEST_F(QuadrelDatasReducoes, AnImageRecordingTheReductionALittleLaterFlagsNothing) {
  // The image's reduction records: from 8192, 512 bytes each; the minute of the moment it
  // was made is its fifth byte (BCD).
  std::string tarde = quatro;
  size_t ultimo = 8192;
  while (static_cast<unsigned char>(tarde[ultimo + 512]) != 0xFF) ultimo += 512;
  ASSERT_EQ(static_cast<unsigned char>(tarde[ultimo + 4]), 0x00);
  tarde[ultimo + 4] = 0x40;
  testkit::WriteFile("inst/mfd/QM510_12345678.4", tarde);
  EXPECT_EQ(RodaMembros(um, dois), 0) << saida;
  EXPECT_EQ(saida.find("reducao Z"), std::string::npos) << saida;
  // The image's own records carry its moment.
  EXPECT_EQ(Diferenca(LinhasEmOrdem(), referencia, true), "");
}

// The image may be the damaged one: where the tape's reduction has its dates in order, the
// tape keeps them and the disagreement is told, naming the image.
TEST_F(QuadrelDatasReducoes, AnImageDamagedInAReductionsDateLeavesTheTapesDates) {
  // The image's reduction records: from 8192, 512 bytes each; the moment it was made from
  // its first byte, the movement day from byte 285 (day, month, century, year; BCD).
  struct Caso {
    const char* nome;
    size_t reducao;  // of the tape's
    size_t byte;
    int bit;
  };
  const Caso casos[] = {
      {"movement's century", 0, 285 + 2, 0},
      {"movement's day", 1, 285, 0},
      {"the day it was made", 2, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificada = quatro;
    // The image holds the printer's reductions from CRZ 1; the tape's first is CRZ 5.
    const size_t byte = 8192 + 512 * (4 + c.reducao) + c.byte;
    danificada[byte] = static_cast<char>(danificada[byte] ^ (1 << c.bit));
    testkit::WriteFile("inst/mfd/QM510_12345678.4", danificada);
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    EXPECT_NE(saida.find("memoria fiscal em QM510_12345678.4"), std::string::npos) << saida;
    // The day it was made differs from the tape's, both in order: a tie, left blank in the
    // reduction's lines (followed whole in the image and tape tie test).
    const bool empate = c.byte == 0;
    EXPECT_NE(saida.find(empate ? "data da reducao deixada em branco nos registros" : "mantidas as da fita"),
              std::string::npos)
        << saida;
    // The documents and day files are the sound run's (the image's own records carry its dates).
    if (!empate) EXPECT_EQ(Diferenca(LinhasEmOrdem(), referencia, true), "");
    EXPECT_EQ(testkit::ReadFile("inst/mfd/QM510_12345678.1"), um);
  }
}

// A moment (ten digits of seconds) written into a record's field.
std::string ComMomento(std::string um, size_t campo, uint64_t segundos) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%010llu", static_cast<unsigned long long>(segundos));
  return um.replace(campo, 10, texto);
}

TEST_F(QuadrelDatasReducoes, WithoutTheImageTheDaysRecordsProveTheMovementDayOrTheReductionGoes) {
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const Linhas semImagem = LinhasEmOrdem();
  constexpr uint64_t kDia = 86400;
  const auto momento = [this](size_t reducao, size_t campo) { return std::stoull(um.substr(reducoes[reducao] + campo, 10)); };
  // The second day's reduction made half an hour after midnight: it closes the day before.
  const std::string aposMeiaNoite =
      ComMomento(um, reducoes[1] + kEmissao, momento(1, kMovimento) / kDia * kDia + kDia + 1800);
  ASSERT_EQ(RodaMembros(aposMeiaNoite, dois), 0) << saida;
  const Linhas referenciaMeiaNoite = LinhasEmOrdem();
  EXPECT_EQ(Diferenca(referenciaMeiaNoite, semImagem).substr(0, 4), "CTP ");
  struct Caso {
    const char* nome;
    std::string base;
    size_t reducao;
    int64_t dias;           // the movement moment moved by so many days
    const char* aviso;
    const Linhas* esperado;  // nullptr: the reduction withdrawn, its day without a file
  };
  const Caso casos[] = {
      {"a day after the reduction", um, 0, 1, "onde os registros do seu dia sao de 10/12/2010: gravada com essa data",
       &semImagem},
      {"before the reduction before it", um, 1, -12,
       "onde os registros do seu dia sao de 11/12/2010: gravada com essa data", &semImagem},
      // The day's records are of the day before the reduction: nothing shows which day it closes.
      {"made after midnight, a day after it", aposMeiaNoite, 1, 2,
       "reducao Z retirada: data do movimento lida como 13/12/2010, fora dos dias dos registros que a cercam",
       nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t campo = reducoes[c.reducao] + kMovimento;
    const std::string danificado =
        ComMomento(c.base, campo, static_cast<uint64_t>(static_cast<int64_t>(momento(c.reducao, kMovimento)) + c.dias * static_cast<int64_t>(kDia)));
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.1, byte "), std::string::npos) << saida;
    if (c.esperado != nullptr) {
      EXPECT_EQ(Diferenca(LinhasEmOrdem(), *c.esperado), "");
      continue;
    }
    // The day it would close has no file; the other days' files are the sound run's.
    const Linhas linhas = LinhasEmOrdem();
    EXPECT_EQ(linhas.count("QZ145678.BCA"), 0u);
    for (const char* dia : {"QZ145678.ACA", "QZ145678.CCA"}) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), referenciaMeiaNoite.at(dia)) << dia;
    }
  }
}

// A reduction is made after its day's last record, and closes the day its records are of: a
// moment of it out of step with them is its own damage. The image's reduction puts it right;
// without the image a movement day is put right from the day's records, and a reduction made
// before its day's last record goes alone, its day's documents kept.
TEST_F(QuadrelDatasReducoes, AReductionOutOfStepWithItsDaysRecordsIsItsOwnDamage) {
  const std::set<std::string> sadias = testkit::LinhasDosDocumentos();
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const Linhas semImagem = LinhasEmOrdem();
  // The first day's reduction: made at 18:00:00 on 10/12/2010 (its fifth digit from 1 to 0 makes
  // it 15:13:20, before the day's report of 16:36:40); its movement day's second digit from 3
  // to 2 makes it 09/10/2007, three years before the day's records.
  const size_t emissao = reducoes[0] + kEmissao + 5, movimento = reducoes[0] + kMovimento + 1;
  struct Caso {
    const char* nome;
    bool imagem;
    size_t byte;      // flipped in its lowest bit
    size_t nomeado;   // the byte the warning names
    std::string aviso;
    bool retirada;    // the reduction withdrawn, its day without a file
  };
  const Caso casos[] = {
      {"made before the day's last record, with the image", true, emissao, emissao,
       "reducao Z CRZ 000005 com data lida como 10/12/2010 15:13:20 em QM510_12345678.1, byte " +
           std::to_string(emissao) + ", onde a memoria fiscal traz 10/12/2010 18:00:00: gravada com a data da memoria fiscal",
       false},
      {"made before the day's last record, without the image", false, emissao, reducoes[0] + kEmissao,
       "reducao Z retirada: data lida como 10/12/2010 15:13:20, antes do registro de 10/12/2010 16:36:40 do seu dia", true},
      {"a movement day years before its day's records, without the image", false, movimento, movimento,
       "reducao Z com data do movimento lida como 09/10/2007, onde os registros do seu dia sao de 10/12/2010: gravada "
       "com essa data",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", quatro);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    std::string danificado = um;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ 1);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.1, byte " + std::to_string(c.nomeado)), std::string::npos) << saida;
    if (!c.retirada) {
      EXPECT_EQ(Diferenca(LinhasEmOrdem(), c.imagem ? referencia : semImagem), "");
      continue;
    }
    // Only the reduction is lost: every document of its day is written as in the sound run.
    const std::string coo = um.substr(reducoes[0] + kCOO, 6);
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "a line of no sound run: " << l;
    for (const std::string& l : sadias)
      if (const std::string deste = testkit::CooDaLinha(l); !deste.empty() && deste != coo && l.find('|') == std::string::npos)
        EXPECT_EQ(linhas.count(l), 1u) << "a document lost: " << l;
    const Linhas dias = LinhasEmOrdem();
    EXPECT_EQ(dias.count("QZ145678.ACA"), 0u);
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(dias.count(dia), 1u) << dia;
      EXPECT_EQ(dias.at(dia), semImagem.at(dia)) << dia;
    }
  }
}

// The last reduction misread in its type or first sub-code, no image to put it right: the
// input does not end inside a record, so no cut is told; the damage is named in the first
// member, and the reduction alone is lost.
TEST_F(QuadrelDatasReducoes, AMisreadLastReductionIsDamageNotACut) {
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> sadias = testkit::LinhasDosDocumentos();
  const size_t ultima = reducoes[2];
  const std::string coo = um.substr(ultima + kCOO, 6);
  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    std::string aviso;
  };
  const Caso casos[] = {
      // Read as a cash withdrawal, which takes texts: stream 2 has none left for it.
      {"its type", ultima + kTipo + 1, 2, "a partir do byte " + std::to_string(ultima + kTipo)},
      // The rest would be read as sub-codes up to the input's end.
      {"its first sub-code", ultima + kSubcodigo, 1,
       "subcodigo 21 desconhecido no registro 002 em QM510_12345678.1, byte " + std::to_string(ultima + kSubcodigo)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ (1 << c.bit));
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("cortada"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "a line of no sound run: " << l;
    for (const std::string& l : sadias) {
      const std::string deste = testkit::CooDaLinha(l);
      if (!deste.empty() && deste != coo && l.find('|') == std::string::npos) {
        EXPECT_EQ(linhas.count(l), 1u) << "a document lost: " << l;
      }
    }
  }
}

// A record's last text end in the second member read as another byte: the mark after it, in
// place, has the texts end there, so the damage is named in that member alone.
TEST_F(QuadrelDatasReducoes, ALostTextEndBeforeAMarkInPlaceIsNamedInTheSecondMember) {
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  // A register of one empty text, the first record of the tape's first day.
  size_t registro = um.find("\x16\x16\x16");
  while (registro != std::string::npos && um.compare(registro + 7, 3, "570") != 0)
    registro = um.find("\x16\x16\x16", registro + 1);
  ASSERT_NE(registro, std::string::npos);
  uint32_t texto = 0;
  for (int i = 3; i >= 0; --i) texto = texto << 8 | static_cast<unsigned char>(um[registro + 3 + i]);
  ASSERT_EQ(static_cast<unsigned char>(dois[texto]), 0xFF);
  std::string danificado = dois;
  danificado[texto] = static_cast<char>(0xFE);
  EXPECT_EQ(RodaMembros(um, danificado), 2) << saida;
  EXPECT_NE(saida.find("registro 570 retirado: dano em QM510_12345678.2, bytes " + std::to_string(texto) + " a "),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find(", ou em "), std::string::npos) << saida;
}

}  // namespace
