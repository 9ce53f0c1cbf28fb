// The detail-tape download end to end: the fake printer on a pseudo-terminal serves a
// capture made by the capture writer in acknowledged frames; the driver completes its
// header from the printer's registers, splits it, and the real decoder reads the result.
#include "mfd/download_mfd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/decoder_mfd.h"
#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "platform/msgbox.h"
#include "platform/store.h"
#include "testing/capture_writer.h"
#include "testing/fake_memory.h"
#include "testing/files.h"
#include "testing/link_fixture.h"
#include "testing/preload.h"

using namespace testkit;
using namespace std::string_literals;

namespace {

constexpr uint32_t kCarimbo = 318248430;  // 31/01/2010 10:20:30

class Download : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    salvo_ = kestro::mfd::TemporizacaoDownloadMFD();
    // Short enough that the silent rows stay quick, long enough that a loaded machine's late
    // fake is not taken for a silent printer.
    kestro::mfd::TemporizacaoDownloadMFD().pollsByte = 15;
    kestro::mfd::TemporizacaoDownloadMFD().pollsDados = 15;
    std::filesystem::create_directories("Arquivos de Trabalho");
    platform::SetMessageBoxHandler([this](std::string_view text, std::string_view caption, unsigned) {
      avisos_.push_back(std::string(caption) + ": " + std::string(text));
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    kestro::mfd::TemporizacaoDownloadMFD() = salvo_;
    LinkFixture::TearDown();
  }

  FakePrinter& Printer510() { return Connected(FakeModel::QM510, "QM510"); }

  std::vector<std::string> avisos_;

 private:
  kestro::mfd::TemporizacaoDownload salvo_;
};

CabecalhoCaptura Cabecalho() {
  CabecalhoCaptura c;
  c.marca = "KESTRO              ";  // the brand register's 20 characters
  c.dataSb = "15032009";
  c.horaSb = "101500";
  c.numeroUsuario = "02";
  c.dataUsr = "16032009";
  c.horaUsr = "111600";
  c.croUsr = "003";
  c.leituraIni = "00000015";
  c.leituraFim = "00000120";
  c.coo = 20;  // the voucher of the day lies inside the interval
  return c;
}

void Dia(CaptureWriter& w, const CabecalhoCaptura& c) {
  w.Cabecalho(c);
  w.Operador("JOAO");
  w.Carimbo(kCarimbo);
  w.Suprimento(kCarimbo, 65, 1200);
  for (int i = 0; i < 40; ++i) w.Operador("OPERADOR " + std::to_string(i));
}

// The registers the header completion reads, as the printer of the capture answers them.
void Registros(FakeMemory& m, const CabecalhoCaptura& c, const std::string& serie) {
  m.SetRegister(78, serie);
  m.SetRegister(94, c.numeroUsuario);
  m.SetRegister(80, "KESTRO");
  m.SetRegister(93, c.dataUsr + c.horaUsr + "0000" + c.croUsr);
  m.SetRegister(85, c.dataSb + c.horaSb);
}

// What the driver answered, once the fake has taken `n` answers (or after a bound).
std::string Answers(const FakeMemory& m, size_t n) {
  for (int i = 0; i < 1000 && m.DriverAnswers().size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  return m.DriverAnswers();
}

// The streams of an earlier download, which a failed one leaves as they are.
void EscreveAnteriores() {
  WriteFile("Arquivos de Trabalho/MFD1.bin", "earlier 1");
  WriteFile("Arquivos de Trabalho/MFD2.bin", "earlier 2");
}
void ConfereAnteriores() {
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "earlier 1");
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD2.bin"), "earlier 2");
}

std::string Extendido(int campo) {
  char b[11][32];
  std::memset(b, 0, sizeof b);
  Kestro_MFD_DadosdoEcfExtendido(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]);
  return std::string(b[campo], campo >= 9 ? 8 : strnlen(b[campo], 31));
}

TEST_F(Download, AWriterCaptureServedInFramesIsCompletedSplitAndDecoded) {
  struct Row {
    const char* name;
    std::string serie;  // what register 078 answers ("" refused)
    bool fromRegisters;
    int repeatFrame = -1;
  };
  const Row rows[] = {
      {"the printer of the capture: header from its registers", "QM051000000012345678", true},
      {"another printer: the header's values for not read", "QM051000000099999999", false},
      {"register 078 refused: the header's values for not read", "", false},
      // A printer that missed the ACK of frame 1 sends it again: acknowledged and dropped.
      {"a frame sent again after its ACK", "QM051000000012345678", true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {  // the fake's extension goes before the printer does
    FakePrinter& p = Printer510();
    FakeMemory m(p, FakeModel::QM510);
    const CabecalhoCaptura cab = Cabecalho();
    CaptureWriter w;
    Dia(w, cab);
    Registros(m, cab, r.serie);
    if (r.serie.empty()) m.RefuseRegister(78, "12");
    // Frames of 700 bytes; the second frame's first sending is damaged.
    FakeMemory::Download d{DownloadStreamOf(w, cab, 1000), 700, 1};
    d.repeatFrame = r.repeatFrame;
    m.SetDownload(d);

    ASSERT_EQ(Kestro_MFD_DownloadMemoriaFiscal("15", "120", 1), 1);
    const std::string answers = Answers(m, 3);
    EXPECT_EQ(answers.substr(0, 3), "\x06\x15\x06"s);  // NACK, then the repeat accepted
    EXPECT_EQ(answers.find('\x15', 2), std::string::npos);
    // An ACK for each frame and for its repetition, the NACK, and the final ACK.
    const size_t frames = (DownloadStreamOf(w, cab, 1000).size() + 699) / 700;
    const size_t esperadas = frames + 2 + (r.repeatFrame >= 0 ? 1 : 0);
    EXPECT_EQ(Answers(m, esperadas), std::string(1, '\x06') + '\x15' + std::string(esperadas - 2, '\x06'));
    EXPECT_TRUE(avisos_.empty());

    CabecalhoCaptura esperado = cab;
    if (!r.fromRegisters) {
      esperado.dataSb = esperado.dataUsr = "00000000";
      esperado.horaSb = esperado.horaUsr = "000000";
      esperado.numeroUsuario = "00";
      esperado.croUsr = "000";
      esperado.marca = std::string(20, ' ');
    }
    CaptureWriter e;
    Dia(e, esperado);
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), e.fluxo1());
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD2.bin"), e.fluxo2());

    // The decoder reads the streams and hands out the reading interval of the download.
    std::filesystem::create_directories("out");
    kestro::mfd::Kestro_MFD_SetaConsumidor(0);
    ASSERT_EQ(Kestro_MFD_Decoder_DownloadMFD("out\\", ".\\Arquivos de Trabalho\\", ".\\Arquivos de Trabalho\\", 0), 1);
    EXPECT_EQ(Extendido(9), "00000015");
    EXPECT_EQ(Extendido(10), "00000120");
    EXPECT_EQ(Extendido(6), r.fromRegisters ? "20090316" : "00000000");
    EXPECT_NE(ReadFile("out/MFD.txt").find("SUPRIMENTO"), std::string::npos);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Download, TheRangeCommandAndTheRangeRecordedForTheDecoder) {
  struct Row {
    const char* de;
    const char* ate;
    int tipo;
    std::string digitos;
    const char* ini;
    const char* fim;
  };
  const Row rows[] = {
      {"15", "120", 1, "0072000015000120", "00000015", "00000120"},
      {"01/02/09", "28/02/09", 2, "0071010209280209", "20090201", "20090228"},
      {"1234567", "7654321", 1, "0072123456765432", "00123456", "00765432"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.de);
    {
    FakePrinter& p = Printer510();
    FakeMemory m(p, FakeModel::QM510);
    m.SetDownload({"", 4096, -1, true});  // a printer that does not answer
    avisos_.clear();
    EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal(r.de, r.ate, r.tipo), 0);
    const std::string comando = "\x1C" "R\xC9" + r.digitos;
    uint8_t x = 0;
    for (char c : comando) x ^= static_cast<uint8_t>(c);
    const auto comandos = p.NonStatusCommands();
    ASSERT_FALSE(comandos.empty());
    EXPECT_EQ(comandos[0], comando + static_cast<char>(x));
    EXPECT_EQ(kestro::EstadoMFD().Dados.LeituraIni, r.ini);
    EXPECT_EQ(kestro::EstadoMFD().Dados.LeituraFim, r.fim);
    EXPECT_EQ(kestro::EstadoMFD().TipoIntervaloMFD, r.tipo);
    // Silence is a failure of the line, not an empty range: no notice, the time-out's
    // extended error, and the one final ACK.
    EXPECT_TRUE(avisos_.empty());
    EXPECT_STREQ(kestro::Status().ErroExtendido, "999");
    EXPECT_EQ(Answers(m, 1), "\x06");
    }
    TearDown();
    SetUp();
  }
}

// A stream whose every frame of 100 bytes is one block of 98 data bytes, numeric and text
// in turn, with header blocks the completion takes: cut after any whole frame, it would
// still complete and split.
std::string UmBlocoPorQuadro(int quadros) {
  std::string s;
  for (int i = 0; i < quadros; ++i) {
    const bool texto = i % 2 == 1;
    std::string dados(98, texto ? 'T' : '1');
    if (i == 1) dados.replace(0, 64, std::string(64, '\xFF'));  // the header's 64 texts
    s += static_cast<char>(texto ? 0x80 : 0x00);
    s += static_cast<char>(98);
    s += dados;
  }
  return s;
}

TEST_F(Download, APrinterThatStopsAnsweringFailsTheDownloadAndKeepsTheEarlierStreams) {
  struct Row {
    const char* name;
    int quadros;
    int frame;     // the frame the printer stops in
    size_t after;  // bytes of it sent
    bool semDados;  // the printer itself ends the transfer without data
  };
  const Row rows[] = {
      {"':' and the sequence byte, then nothing", 300, 3, 2, false},
      {"one length byte, then nothing", 300, 3, 3, false},
      {"':' alone", 300, 3, 1, false},
      {"half of the data", 300, 3, 50, false},
      // The sequence has wrapped to 0: a silence must not read as the end frame ': 00 00 00'.
      {"silent after frame 256", 300, 256, 0, false},
      {"silent from the command", 300, 0, 0, false},
      {"an empty range, ended by the printer", 0, -1, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Printer510();
      FakeMemory m(p, FakeModel::QM510);
      m.SetRegister(78, "QM051000000012345678");
      FakeMemory::Download d{UmBlocoPorQuadro(r.quadros), 100};
      d.stallFrame = r.frame;
      d.stallAfter = r.after;
      m.SetDownload(d);
      EscreveAnteriores();
      avisos_.clear();

      EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "999", 1), 0);
      ConfereAnteriores();
      if (r.semDados) {
        EXPECT_EQ(avisos_, std::vector<std::string>{"Zemic Kestro: Não há dados na MFD neste período!"});
        EXPECT_STRNE(kestro::Status().ErroExtendido, "999");
      } else {
        EXPECT_TRUE(avisos_.empty());
        EXPECT_STREQ(kestro::Status().ErroExtendido, "999");
        // Every whole frame before the stall was acknowledged, and the final ACK follows.
        EXPECT_EQ(Answers(m, static_cast<size_t>(r.frame) + 1), std::string(static_cast<size_t>(r.frame) + 1, '\x06'));
      }
    }
    TearDown();
    SetUp();
  }
}

// Frames that do not reach the driver as sent end the download with the line's extended
// error, and the streams of the last good download stay.
TEST_F(Download, LineFailuresFailWithTheLinesErrorAndKeepTheEarlierStreams) {
  struct Row {
    const char* name;
    void (*apply)(FakeMemory::Download&);
  };
  const Row rows[] = {
      {"a frame lost", [](FakeMemory::Download& d) { d.lostFrame = 4; }},
      {"five bytes of noise before ':'", [](FakeMemory::Download& d) {
         d.noiseFrame = 4;
         d.noise = "\x01\x02\x03\x04\x05";
       }},
      {"a printer at another speed", [](FakeMemory::Download& d) { d.garbled = true; }},
      {"no answer at all", [](FakeMemory::Download& d) { d.silent = true; }},
      {"the line hung up after frame 3", [](FakeMemory::Download& d) {
         d.stallFrame = 4;
         d.hangUp = true;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Printer510();
      FakeMemory m(p, FakeModel::QM510);
      m.SetRegister(78, "QM051000000012345678");
      FakeMemory::Download d{UmBlocoPorQuadro(20), 100};
      r.apply(d);
      m.SetDownload(d);
      EscreveAnteriores();
      avisos_.clear();
      EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "999", 1), 0);
      EXPECT_STREQ(kestro::Status().ErroExtendido, "999");
      EXPECT_TRUE(avisos_.empty());
      ConfereAnteriores();
    }
    TearDown();
    SetUp();
  }
}

// The header comes from the printer that was found to be the capture's: one of its
// registers that does not answer, or that it refuses, fails the download instead of filling
// the header with zeros, and the registers after it are not waited for. An answer naming
// another register is no answer.
TEST_F(Download, AHeaderRegisterThatDoesNotAnswerFailsTheDownload) {
  struct Row {
    const char* name;
    int silent;  // the register that does not answer
    std::vector<int> asked;  // registers read, in order
    const char* refused = nullptr;  // the printer's error digits: refused, not silent
    int as = -1;  // answered with this register's answer instead (one of the same width)
  };
  const Row rows[] = {
      {"078", 78, {78}},
      {"094", 94, {78, 94}},
      {"085, the last", 85, {78, 94, 80, 93, 85}},
      {"094 refused", 94, {78, 94}, "12"},
      {"085 refused", 85, {78, 94, 80, 93, 85}, "12"},
      {"080 answered with 078's answer", 80, {78, 94, 80}, nullptr, 78},
      {"085 answered with 093's answer", 85, {78, 94, 80, 93, 85}, nullptr, 93},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Printer510();
      FakeMemory m(p, FakeModel::QM510);
      const CabecalhoCaptura cab = Cabecalho();
      CaptureWriter w;
      Dia(w, cab);
      Registros(m, cab, "QM051000000012345678");
      if (r.as >= 0) {
        m.AnswerRegisterAs(r.silent, r.as);
      } else if (r.refused != nullptr) {
        m.RefuseRegister(r.silent, r.refused);
      } else {
        m.RemoveRegister(r.silent);
      }
      FakeMemory::Download d{DownloadStreamOf(w, cab, 1000), 700};
      m.SetDownload(d);
      EscreveAnteriores();
      p.ClearLog();

      EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("15", "120", 1), 0);
      EXPECT_STREQ(kestro::Status().ErroExtendido, r.refused != nullptr ? r.refused : "999");
      ConfereAnteriores();
      std::vector<int> asked;
      for (const std::string& c : p.NonStatusCommands())
        if (c.compare(0, 3, "\x1C" "R\xC8") == 0) asked.push_back(std::stoi(c.substr(3, 3)));
      EXPECT_EQ(asked, r.asked);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Download, BadRangesFramesAndBusyDecoderFailWithoutSuccess) {
  FakePrinter& p = Printer510();
  FakeMemory m(p, FakeModel::QM510);
  // Malformed ranges send nothing.
  for (const auto& [de, ate, tipo] : std::vector<std::tuple<const char*, const char*, int>>{
           {"", "10", 1}, {"1A", "10", 1}, {"01/02/2009", "28/02/09", 2}, {nullptr, "10", 2}}) {
    EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal(de, ate, tipo), 0);
  }
  EXPECT_TRUE(p.NonStatusCommands().empty());

  // A frame that announces more than 65534 bytes.
  m.SetDownload({std::string(3000, 'x'), 1000, -1, false, true});
  EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "2", 1), 0);
  EXPECT_TRUE(avisos_.empty());

  // An answer shorter than the framing the reception cuts off.
  m.SetDownload({"0123456789", 1000});
  EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "2", 1), 0);
  EXPECT_TRUE(avisos_.empty());

  // A stream that is no download stream: received, but its header cannot be completed.
  m.SetDownload({std::string(3000, 'x'), 1000});
  EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "2", 1), 0);
  EXPECT_EQ(ReadFile("RETORNO.TXT"), std::string(3000, 'x'));  // kept as received

  // While a decode runs on the worker, the decoder's interval is not touched.
  std::atomic<bool> solta{false};
  kestro::mfd::DefineCorpoDecoderDownload([&solta](const char*, const char*, const char*, int) {
    while (!solta) std::this_thread::sleep_for(std::chrono::milliseconds{1});
    return 1;
  });
  ASSERT_EQ(Kestro_MFD_IniciaDecodificacao_DownloadMFD(".\\", ".\\", ".\\", 0), 1);
  kestro::EstadoMFD().Dados.LeituraIni = "00000007";
  p.ClearLog();
  EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "2", 1), 0);
  EXPECT_EQ(kestro::EstadoMFD().Dados.LeituraIni, "00000007");
  EXPECT_TRUE(p.NonStatusCommands().empty());
  solta = true;
  Kestro_MFD_FinalizaThread();
  kestro::mfd::DefineCorpoDecoderDownload(Kestro_MFD_Decoder_DownloadMFD);
}

// A device that trickles bytes, each within the silence that ends a wait: a frame ends at
// its bound by the length it announced, and the whole reception at the store's bound.
TEST_F(Download, ATricklingDeviceEndsAtTheFramesOrTheReceptionsBound) {
  struct Row {
    const char* name;
    std::string stream;
    size_t frameSize;
    std::chrono::milliseconds byteGap;
    std::chrono::microseconds porByte;
    const char* totalSeconds;  // the store's DownloadTotalSeconds ("" none)
  };
  const Row rows[] = {
      {"a frame announcing 65534 bytes", std::string(70000, '1'), 65534, std::chrono::milliseconds{10},
       std::chrono::microseconds{10}, ""},
      {"every frame within its bound", UmBlocoPorQuadro(300), 100, std::chrono::milliseconds{2},
       kestro::mfd::TemporizacaoDownload{}.porByte, "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Printer510();
      FakeMemory m(p, FakeModel::QM510);
      m.SetRegister(78, "QM051000000012345678");
      FakeMemory::Download d{r.stream, r.frameSize};
      d.byteGap = r.byteGap;
      m.SetDownload(d);
      kestro::mfd::TemporizacaoDownload& t = kestro::mfd::TemporizacaoDownloadMFD();
      t.porByte = r.porByte;
      const auto silencio = kestro::Temporizacao().poll * t.pollsDados;
      const auto limite = *r.totalSeconds != '\0'
                              ? std::chrono::milliseconds{1000}
                              : silencio + std::chrono::ceil<std::chrono::milliseconds>(t.porByte * (r.frameSize + 2));
      if (*r.totalSeconds != '\0') {
        ASSERT_TRUE(platform::Registry::Write("Timings", "DownloadTotalSeconds", r.totalSeconds));
      }
      ASSERT_LT(r.byteGap * 3, silencio);  // never the silence that ends a wait
      EscreveAnteriores();
      avisos_.clear();

      const auto inicio = std::chrono::steady_clock::now();
      EXPECT_EQ(Kestro_MFD_DownloadMemoriaFiscal("1", "999", 1), 0);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      EXPECT_STREQ(kestro::Status().ErroExtendido, "999");
      EXPECT_TRUE(avisos_.empty());
      ConfereAnteriores();
      EXPECT_GE(duracao, limite / 2);
      EXPECT_LT(duracao, 3 * limite);
      platform::Registry::DeleteValue("Timings", "DownloadTotalSeconds");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Download, SplitByBlockHeaders) {
  WriteFile("stream.bin", "\x00\x03" "123" "\x80\x02" "AB" "\x00\x01" "9"s);
  ASSERT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("stream.bin"), 1);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "1239");
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD2.bin"), "AB");
  // A last block or header cut short is no whole split: the earlier streams stay, and no
  // part of the new ones is left in the folder.
  for (const std::string& cortado : {"\x00\x03" "123" "\x80\x05" "AB"s, "\x00\x01" "5" "\x80"s}) {
    WriteFile("stream.bin", cortado);
    EXPECT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("stream.bin"), 0);
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "1239");
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD2.bin"), "AB");
  }
  EXPECT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("missing.bin"), 0);
  int nomes = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("Arquivos de Trabalho")) ++nomes;
  EXPECT_EQ(nomes, 2);
  // A work folder others may change, sticky or not, is not used: what is read back from it
  // could be theirs.
  WriteFile("stream.bin", "\x00\x01" "7" "\x80\x01" "Z"s);
  for (const auto modo : {std::filesystem::perms::all | std::filesystem::perms::sticky_bit, std::filesystem::perms::all}) {
    std::filesystem::permissions("Arquivos de Trabalho", modo);
    EXPECT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("stream.bin"), 0);
    EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "1239");
  }
  std::filesystem::permissions("Arquivos de Trabalho", std::filesystem::perms::owner_all);
  EXPECT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("stream.bin"), 1);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "7");
}

// The two streams are one capture: when the second cannot take its name, the first gives its
// name back, and the earlier pair stays whole. Run in a child under the test kit's preload.
TEST_F(Download, TheSplitStreamsTakeTheirNamesTogether) {
  if (std::getenv("KESTRO_PAR_SEPARADO") == nullptr) {
    const std::string comando = "KESTRO_PAR_SEPARADO=1 KESTRO_FALHA_NOME=MFD2.bin " + PreloadNoComando() +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=Download.TheSplitStreamsTake* >filho.out 2>&1";
    EXPECT_EQ(std::system(comando.c_str()), 0) << ReadFile("filho.out");
    return;
  }
  WriteFile("Arquivos de Trabalho/MFD1.bin", "earlier 1");
  WriteFile("Arquivos de Trabalho/MFD2.bin", "earlier 2");
  WriteFile("stream.bin", "\x00\x01" "7" "\x80\x01" "Z"s);
  EXPECT_EQ(Kestro_MFD_LeituraMF_SeparaAlfaNumerico("stream.bin"), 0);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD1.bin"), "earlier 1");
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MFD2.bin"), "earlier 2");
  int nomes = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("Arquivos de Trabalho")) ++nomes;
  EXPECT_EQ(nomes, 2);
}

}  // namespace
