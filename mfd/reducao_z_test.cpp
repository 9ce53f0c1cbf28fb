// The Z reduction command end to end: the fake printer on a pseudo-terminal answers the
// model's command with a Z-report capture made by the writer and compressed by the
// reference encoder; the driver's streams must be the writer's.
#include "mfd/reducao_z.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/fi_queries.h"
#include "platform/store.h"
#include "testing/capture_writer_rz.h"
#include "testing/fake_memory.h"
#include "testing/files.h"
#include "testing/link_fixture.h"
#include "testing/pfd_encoder.h"

using namespace testkit;
using namespace std::string_literals;

namespace {

constexpr std::chrono::milliseconds kSilencio{200};

std::string ErroExtendido() {
  char erro[4] = {};
  Kestro_FI_RetornaErroExtendido(erro);
  return erro;
}

class ReducaoZ : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    salvo_ = kestro::mfd::TemporizacaoReducaoZ();
    kestro::mfd::TemporizacaoReducaoZ() = {std::chrono::seconds{1}, kSilencio};
    std::filesystem::create_directories("Arquivos de Trabalho");
  }
  void TearDown() override {
    kestro::mfd::TemporizacaoReducaoZ() = salvo_;
    LinkFixture::TearDown();
  }

 private:
  kestro::mfd::TemporizacaoZ salvo_;
};

// A day of the Z-report layout and the body the printer sends for it.
struct Dia {
  CaptureWriterRZ w;
  std::string limpo;  // the compressed blocks
  std::string corpo;  // in frames
  std::string resposta;  // the answer to the Z command
  // Flags 0 store a stream's blocks without coding.
  explicit Dia(uint8_t flags1 = 0xF8, uint8_t flags2 = 0x02, int operadores = 20) {
    CabecalhoRZ c;
    w.Cabecalho(c);
    w.ReducaoZComCRZ(318248430, 41);
    for (int i = 0; i < operadores; ++i) w.Operador("OPERADOR " + std::to_string(i));
    limpo = pfd::EncodeStream(1, flags1, w.Fluxos().fluxo1(), 3000) +
                              pfd::EncodeStream(2, flags2, w.Fluxos().fluxo2(), 3000);
    corpo = pfd::Frames(limpo);
    resposta = FakeMemory::ZAnswer(corpo);
  }
};

TEST_F(ReducaoZ, EachModelsCommandWithThePrintersClockAndItsStreams) {
  struct Row {
    FakeModel model;
    const char* produto;
    uint8_t byte;
  };
  const Row rows[] = {
      {FakeModel::QM270, "QM270T", 0xD7},
      {FakeModel::QM190, "QM190", 0xD0},
      {FakeModel::QM4400, "QM4400", 0xFC},
  };
  Dia dia;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.produto);
    FakePrinter& p = Connected(r.model, r.produto);
    const std::string comando = "\x1B"s + static_cast<char>(r.byte);
    p.SetAnswer(comando, FakeMemory::ZAnswer(dia.corpo));
    // The texts given are only logged: the command carries the printer's clock.
    ASSERT_EQ(Kestro_FI_ReducaoZ("010199", "000000"), 1);
    std::string enviado;
    for (const auto& c : p.NonStatusCommands())
      if (c.compare(0, 2, comando) == 0) enviado = c;
    EXPECT_EQ(enviado, comando + "121226194530");
    EXPECT_EQ(ReadFile("RETORNO.TXT"), FakeMemory::ZAnswer(dia.corpo));
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/ArquivoLimpo.bin"), dia.corpo);
    EXPECT_EQ(ReadFile("MFD1.bin"), dia.w.Fluxos().fluxo1());
    EXPECT_EQ(ReadFile("MFD2.bin"), dia.w.Fluxos().fluxo2());
    TearDown();
    SetUp();
  }
}

TEST_F(ReducaoZ, TheAnswerIsReadBackFromTheReturnFileJustWritten) {
  Dia dia;
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer("\x1B\xD0", dia.resposta);
  // RETORNO.TXT goes to Path; a file of the name in the work folder is an old one.
  std::filesystem::create_directories("SAIDA");
  ASSERT_EQ(Kestro_Registry_Path(".\\saida\\"), 1);
  WriteFile("Arquivos de Trabalho/RETORNO.TXT", FakeMemory::ZAnswer(std::string(900, 'x')));
  ASSERT_EQ(Kestro_FI_ReducaoZ("", ""), 1);
  EXPECT_EQ(ReadFile("SAIDA/RETORNO.TXT"), dia.resposta);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/ArquivoLimpo.bin"), dia.corpo);
  EXPECT_EQ(ReadFile("MFD2.bin"), dia.w.Fluxos().fluxo2());
}

TEST_F(ReducaoZ, FinalSplitOverTwoWritesIsFound) {
  Dia dia;
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  const std::string resposta = FakeMemory::ZAnswer(dia.corpo);
  const size_t corte = resposta.size() - 3;  // "FI" | "NAL"
  p.SetAnswerPieces("\x1B\xD0", {resposta.substr(0, corte), resposta.substr(corte) + "depois"},
                    std::chrono::milliseconds{60});
  ASSERT_EQ(Kestro_FI_ReducaoZ("", ""), 1);
  // Nothing after "FINAL" belongs to the answer.
  EXPECT_EQ(ReadFile("RETORNO.TXT"), resposta);
  EXPECT_EQ(ReadFile("MFD1.bin"), dia.w.Fluxos().fluxo1());
}

// Every answer that does not reach the driver whole is a failure of the line: 0 with the
// time-out's extended error, and the streams of the last good answer stay as they were. A
// body that ends in "FINAL" is not whole for that: cut, shifted by bytes or frames lost or
// repeated, damaged, garbage or empty, it is no Z report's data.
TEST_F(ReducaoZ, DamagedShortUnfinishedOrMissingAnswersFailWithTheLinesError) {
  const Dia dia(0x00, 0x00, 200);  // a body of several frames
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    std::string limpo;  // ArquivoLimpo.bin afterwards ("-" none)
  };
  std::string cem;
  for (int i = 0; i < 95; ++i) cem += static_cast<char>('a' + i % 26);
  cem += "FINAL";
  std::string trocada = dia.resposta;  // a printer at another speed: every byte changed
  for (char& c : trocada) c = static_cast<char>(c ^ 0xA5);
  const size_t meio = dia.resposta.size() / 2;
  const std::string& corpo = dia.corpo;
  ASSERT_GE(corpo.size(), 3u * 900u);
  const std::string danificado = pfd::Frames(dia.limpo + "\x7F\xFF"s);
  const std::string cortado = corpo.substr(0, corpo.size() / 2);
  const std::string semBytes = corpo.substr(0, 2250) + corpo.substr(2250 + 32);  // a serial overrun
  const std::string repetidos = corpo.substr(0, 164) + corpo.substr(100);
  const std::string semQuadro = corpo.substr(0, 900) + corpo.substr(1800);  // a whole frame lost
  const Row rows[] = {
      {"a body that does not decompress", {FakeMemory::ZAnswer(danificado)}, danificado},
      {"a body cut, then FINAL", {FakeMemory::ZAnswer(cortado)}, cortado},
      {"32 bytes lost", {FakeMemory::ZAnswer(semBytes)}, semBytes},
      {"64 bytes repeated", {FakeMemory::ZAnswer(repetidos)}, repetidos},
      {"a frame lost", {FakeMemory::ZAnswer(semQuadro)}, semQuadro},
      // 100 bytes: the body is bytes 23 to 88, less than a frame, so no stream data.
      {"a hundred bytes of garbage", {cem}, cem.substr(23, 66)},
      {"an empty body", {FakeMemory::ZAnswer("")}, ""},
      {"shorter than its framing", {":Z0000000000FINAL"}, "-"},
      {"no FINAL before the line goes silent", {dia.resposta.substr(0, dia.resposta.size() - 3)}, "-"},
      {"no answer at all", {""}, "-"},
      {"garbled", {trocada}, "-"},
      {"the line hung up halfway", {dia.resposta.substr(0, meio), FakePrinter::kHangUp}, "-"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakePrinter& p = Connected(FakeModel::QM190, "QM190");
    p.SetAnswerPieces("\x1B\xD0", r.pieces, std::chrono::milliseconds{20});
    std::filesystem::remove("Arquivos de Trabalho/ArquivoLimpo.bin");
    WriteFile("MFD1.bin", "earlier 1");
    WriteFile("MFD2.bin", "earlier 2");
    EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), 0);
    EXPECT_EQ(ErroExtendido(), "999");
    EXPECT_EQ(ReadFile("MFD1.bin"), "earlier 1");
    EXPECT_EQ(ReadFile("MFD2.bin"), "earlier 2");
    if (r.limpo == "-") {
      EXPECT_FALSE(std::filesystem::exists("Arquivos de Trabalho/ArquivoLimpo.bin"));
    } else {
      EXPECT_EQ(ReadFile("Arquivos de Trabalho/ArquivoLimpo.bin"), r.limpo);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ReducaoZ, ALineThatKeepsSendingWithoutFinalIsCutAtTheSizeOrTheTimeBound) {
  struct Row {
    const char* name;
    size_t limiteCaptura;
    std::chrono::milliseconds limiteTotal;
    size_t piece;
    size_t pieces;
  };
  const Row rows[] = {
      {"past the size bound", 2000, std::chrono::minutes{1}, 500, 20},
      {"past the time bound", size_t{1} << 20, std::chrono::milliseconds{100}, 50, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Connected(FakeModel::QM190, "QM190");
      // Pieces come closer together than the silence that ends an answer.
      kestro::mfd::TemporizacaoReducaoZ() = {std::chrono::seconds{1}, kSilencio, r.limiteTotal, r.limiteCaptura};
      p.SetAnswerPieces("\x1B\xD0", std::vector<std::string>(r.pieces, std::string(r.piece, 'x')),
                        std::chrono::milliseconds{10});
      EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), 0);
      EXPECT_EQ(ErroExtendido(), "999");
      // The call ended while the printer was still sending: the cut answer takes no name.
      EXPECT_FALSE(std::filesystem::exists("RETORNO.TXT"));
      EXPECT_TRUE(HiddenTemporaries(".").empty());
      EXPECT_FALSE(std::filesystem::exists("Arquivos de Trabalho/ArquivoLimpo.bin"));
    }
    TearDown();
    SetUp();
  }
}

// The bounds a user sets in the configuration store replace the built-in ones.
TEST_F(ReducaoZ, TheStoresBoundsEndTheReception) {
  struct Row {
    const char* name;
    const char* setting;
    std::vector<std::string> pieces;
  };
  const Row rows[] = {
      {"first byte", "ZFirstByteSeconds", {""}},
      {"silence inside the answer", "ZSilenceSeconds", {":Z00"}},
      {"whole answer", "ZTotalSeconds", std::vector<std::string>(600, std::string(20, 'x'))},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Connected(FakeModel::QM190, "QM190");
      // Built-in bounds far beyond the test; the store's is one second.
      kestro::mfd::TemporizacaoReducaoZ() = {std::chrono::minutes{10}, std::chrono::minutes{10}, std::chrono::minutes{10}};
      ASSERT_TRUE(platform::Registry::Write("Timings", r.setting, "1"));
      p.SetAnswerPieces("\x1B\xD0", r.pieces, std::chrono::milliseconds{10});
      const auto inicio = std::chrono::steady_clock::now();
      EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), 0);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      EXPECT_EQ(ErroExtendido(), "999");
      EXPECT_GE(duracao, std::chrono::seconds{1});
      EXPECT_LT(duracao, std::chrono::seconds{5});
      platform::Registry::DeleteValue("Timings", r.setting);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ReducaoZ, NothingIsSentWithoutAZCommandOrThePrintersClock) {
  FakePrinter& p = Connected(FakeModel::QM830, "QM830");
  EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), -11);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  char erro[4] = {};
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "26");  // the operation is not available on this model
  TearDown();
  SetUp();

  FakePrinter& q = Connected(FakeModel::QM190, "QM190");
  q.SetAnswer("\x1B\xE6", ":E05\r");  // the clock cannot be read
  q.SetAnswer("\x1B\xD0", FakeMemory::ZAnswer(""));
  EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), 0);
  for (const auto& c : q.NonStatusCommands()) EXPECT_NE(c.compare(0, 2, "\x1B\xD0"), 0);
  TearDown();
  SetUp();

  // A printer out of paper: nothing is sent.
  FakePrinter& s = Connected(FakeModel::QM190, "QM190");
  s.SetState({.paperOut = true});
  EXPECT_EQ(Kestro_FI_ReducaoZ("", ""), 0);
  for (const auto& c : s.NonStatusCommands()) EXPECT_NE(c.compare(0, 2, "\x1B\xD0"), 0);
}

}  // namespace
