// The scanner's port, reader and capture threads with the fake scanner on a pseudo-terminal:
// bursts become frames in the slots, with the operator's "OK" and "ERRO" lines.
#include "scanner/captura.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/porta_scanner.h"
#include "testing/fake_scanner.h"
#include "testing/pty.h"

namespace brevix {
namespace {

using namespace std::chrono_literals;
using testkit::FakeScanner;

// The status lines the capture thread posts, waited for with a bound.
class Linhas {
 public:
  CaptureFileThread::Posta Posta() {
    return [this](std::string linha) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        linhas_.push_back(std::move(linha));
      }
      cv_.notify_all();
    };
  }
  // Line n (from 0), or empty when it has not come within the bound.
  std::string Espera(size_t n, Millis bound = Millis{3000}) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, bound, [&] { return linhas_.size() > n; });
    return linhas_.size() > n ? linhas_[n] : std::string();
  }
  size_t Quantas() {
    std::lock_guard<std::mutex> lock(mutex_);
    return linhas_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> linhas_;
};

// A frame of the given sequence number; its data letters, a backslash where asked.
std::string Quadro(unsigned char sequencia, int barra = -1) {
  std::string q(kTamanhoQuadro, ' ');
  q[0] = static_cast<char>(sequencia);
  for (size_t i = 1; i < q.size(); ++i) q[i] = static_cast<char>('A' + (i + sequencia) % 26);
  if (barra > 0) q[static_cast<size_t>(barra)] = '\\';
  return q;
}

std::string Codigos(const CodigosRZ& codigos) {
  const std::vector<uint8_t> tudo = codigos.MontaCodigos();
  return std::string(tudo.begin(), tudo.begin() + codigos.Contagem() * static_cast<long>(kTamanhoQuadro));
}

class Captura : public testing::Test {
 protected:
  void SetUp() override {
    pty_.AttachAsPort(4);
    ASSERT_TRUE(porta_.AbrePorta("COM4", ConfigSerial{}, false));
  }
  void Inicia() { captura_ = std::make_unique<CaptureFileThread>(codigos_, porta_, linhas_.Posta()); }
  // Sends bursts one at a time, each after the line of the one before, as an operator does.
  void Envia(const std::string& rajada, const std::string& linhaEsperada, const char* nome) {
    const size_t n = linhas_.Quantas();
    ASSERT_TRUE(scanner_.Send(rajada)) << nome;
    EXPECT_EQ(linhas_.Espera(n), linhaEsperada) << nome;
  }

  testkit::PseudoTerminal pty_;
  FakeScanner scanner_{pty_};
  PortaScanner porta_{PortaScanner::Tempos{Millis{30}}};
  CodigosRZ codigos_;
  Linhas linhas_;
  std::unique_ptr<CaptureFileThread> captura_;
};

TEST_F(Captura, BurstsAreCheckedAsTheNextFrame) {
  Inicia();
  const std::string q0 = Quadro(0), q1 = Quadro(1, 10);
  const struct {
    const char* nome;
    std::string rajada;
    std::string linha;
  } passos[] = {
      {"902 bytes starting 0 are frame 1", FakeScanner::Burst(q0), "OK\r\nLeia o código 2... "},
      {"the same burst again", FakeScanner::Burst(q0), "ERRO\r\nLeia o código 2... "},
      {"901 bytes", FakeScanner::BurstOfSize(901, 1), "ERRO\r\nLeia o código 2... "},
      {"1200 bytes", FakeScanner::BurstOfSize(1200, 1), "ERRO\r\nLeia o código 2... "},
      {"a skipped number", FakeScanner::Burst(Quadro(2)), "ERRO\r\nLeia o código 2... "},
      {"903 bytes with one doubled backslash", FakeScanner::Burst(q1), "OK\r\nLeia o código 3... "},
      {"an earlier number", FakeScanner::Burst(q0), "ERRO\r\nLeia o código 3... "},
  };
  ASSERT_EQ(passos[5].rajada.size(), 903u);
  for (const auto& p : passos) Envia(p.rajada, p.linha, p.nome);
  captura_->Termina();
  EXPECT_FALSE(captura_->Rodando());
  EXPECT_EQ(codigos_.Contagem(), 2);
  EXPECT_EQ(Codigos(codigos_), q0 + q1);
}

TEST_F(Captura, BurstBeforeTheCaptureStartsIsLost) {
  ASSERT_TRUE(scanner_.SendFrame(Quadro(0)));
  std::this_thread::sleep_for(200ms);  // read by the reader, with no one to take it
  Inicia();
  EXPECT_EQ(linhas_.Espera(0, Millis{300}), "");
  Envia(FakeScanner::Burst(Quadro(0)), "OK\r\nLeia o código 2... ", "after the start");
}

TEST_F(Captura, EveryByteValueCrossesTheLineIncludingABackslashSequence) {
  // 94 frames of scattered bytes: frame 93 has the sequence byte 0x5C, and backslashes
  // fall anywhere in the data, some at a frame's end.
  std::string limpo(94 * 899 - 500, '\0');
  uint32_t x = 12345;
  for (char& c : limpo) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::vector<std::string> quadros = testkit::ScannerFrames(limpo);
  ASSERT_EQ(quadros.size(), 94u);
  ASSERT_EQ(quadros[92][0], '\x5C');
  Inicia();
  std::string esperado;
  for (size_t i = 0; i < quadros.size(); ++i) {
    Envia(FakeScanner::Burst(quadros[i]), "OK\r\nLeia o código " + std::to_string(i + 2) + "... ", "frame");
    esperado += quadros[i];
    if (HasFailure()) return;
  }
  captura_->Termina();
  EXPECT_EQ(codigos_.Contagem(), 94);
  EXPECT_EQ(Codigos(codigos_), esperado);
}

// The scanner unplugged while reading: the reader ends and the operator is told that the
// port closed, still asked for the code that did not come; a capture started later is told
// at once.
TEST_F(Captura, LineThatHangsUpEndsTheReaderWithAnErrorLine) {
  Inicia();
  Envia(FakeScanner::Burst(Quadro(0)), "OK\r\nLeia o código 2... ", "frame 1");
  pty_.HangUp();
  EXPECT_EQ(linhas_.Espera(1), "ERRO\r\nPorta do scanner fechada!\r\nConfigure o scanner e leia o código 2... ");
  const auto antes = std::chrono::steady_clock::now();
  captura_->Termina();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s);
  EXPECT_EQ(codigos_.Contagem(), 1);

  Inicia();
  EXPECT_EQ(linhas_.Espera(2), "ERRO\r\nPorta do scanner fechada!\r\nConfigure o scanner e leia o código 1... ");
  captura_->Termina();
  porta_.FechaPorta();
  EXPECT_EQ(linhas_.Quantas(), 3u);
}

// The frame check alone, where the port would take too long: the bounds of the unescaped
// frame and of the slots.
TEST(ConferenciaQuadro, LongBurstsAndLateNumbersStayInBounds) {
  const struct {
    const char* nome;
    size_t tamanho;
    bool guardado;  // unescaped bytes held (at most 1024)
  } casos[] = {{"1026 bytes hold 1024", 1026, true}, {"1027 bytes are too many", 1027, false},
               {"1200 bytes are too many", 1200, false}};
  for (const auto& c : casos) {
    ConferenciaQuadro conferencia;
    CodigosRZ codigos;
    const std::string rajada = FakeScanner::BurstOfSize(c.tamanho, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(rajada.data());
    EXPECT_EQ(conferencia.Desescapa(bytes, rajada.size()).has_value(), c.guardado) << c.nome;
    EXPECT_FALSE(conferencia.Confere(bytes, rajada.size(), codigos)) << c.nome;
    EXPECT_EQ(codigos.Contagem(), 0) << c.nome;
  }

  // Sequence numbers are one byte: after 256 frames in order no burst is a frame.
  ConferenciaQuadro conferencia;
  CodigosRZ codigos;
  for (int n = 0; n < 256; ++n) {
    const std::string r = FakeScanner::Burst(Quadro(static_cast<unsigned char>(n)));
    ASSERT_TRUE(conferencia.Confere(reinterpret_cast<const uint8_t*>(r.data()), r.size(), codigos)) << n;
  }
  for (int n = 0; n < 256; ++n) {
    const std::string r = FakeScanner::Burst(Quadro(static_cast<unsigned char>(n)));
    EXPECT_FALSE(conferencia.Confere(reinterpret_cast<const uint8_t*>(r.data()), r.size(), codigos)) << n;
  }
  EXPECT_EQ(codigos.Contagem(), 256);
  EXPECT_FALSE(codigos.Usado(257));
  EXPECT_EQ(conferencia.esperado(), 257);
}

TEST(PortaScanner, SettingsCodesGiveTheirLine) {
  const struct {
    ConfigSerial config;
    uint8_t bits;
    char paridade;
    uint8_t stop;
  } casos[] = {
      {{}, 8, 'N', 1}, {{2400, 7, 1, 1}, 7, 'O', 2}, {{38400, 8, 2, 2}, 8, 'E', 2}, {{4800, 7, 0, 0}, 7, 'N', 1}};
  for (const auto& c : casos) {
    const platform::LineSettings s = Linha(c.config);
    EXPECT_EQ(s.baud, c.config.velocidade);
    EXPECT_EQ(s.dataBits, c.bits);
    EXPECT_EQ(s.parity, c.paridade) << c.config.paridade;
    EXPECT_EQ(s.stopBits, c.stop) << c.config.bitsParada;
    EXPECT_TRUE(s.rtsOn && s.dtrOn);
  }
}

// A pseudo-terminal keeps the speed and the stop bits it is given (it forces 8 bits and no
// parity), and tells whether the port raised its lines.
TEST(PortaScanner, OpensExclusivelyWithTheChosenLine) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(2);
  const struct {
    const char* nome;
    ConfigSerial config;
    speed_t velocidade;
    bool doisStop;
  } casos[] = {
      {"defaults", {}, B9600, false},
      {"1.5 stop bits are set as 2", {2400, 7, 1, 1}, B2400, true},
      {"2 stop bits", {38400, 8, 2, 2}, B38400, true},
  };
  for (const auto& c : casos) {
    PortaScanner porta;
    ASSERT_TRUE(porta.AbrePorta("COM2", c.config, false)) << c.nome;
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.slaveFd(), &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), c.velocidade) << c.nome;
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.doisStop) << c.nome;
    EXPECT_TRUE(pty.Rts() && pty.Dtr()) << c.nome;

    PortaScanner outra;
    EXPECT_FALSE(outra.AbrePorta("COM2", {}, true)) << c.nome << ": probe of a port in use";
    EXPECT_FALSE(outra.AbrePorta("COM2", {}, false)) << c.nome << ": second opener";
    porta.FechaPorta();
    EXPECT_TRUE(outra.AbrePorta("COM2", {}, true)) << c.nome;
    EXPECT_FALSE(outra.Aberta()) << c.nome << ": a probe leaves the port closed";
  }
  PortaScanner porta;
  EXPECT_FALSE(porta.AbrePorta("COM3", {}, true));  // mapped to none
}

}  // namespace
}  // namespace brevix
