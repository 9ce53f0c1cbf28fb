// libFuzzer target of the command transport's answers: the serial layer is a buffer that
// hands over the input's pieces (testing/fuzz_inputs.h), each followed by a silence, and the
// transport runs up to three operations on the model the input names. Nothing may read or
// write out of bounds, and what the transport reports must hold: an extended error of at
// most three characters, a query answered with 1 standing at the buffer's start as ':' up to
// its CR, a long answer reported whole only with RETORNO.TXT written and closed, the check
// byte the XOR of the command.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "link/config_view.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "link/transport_log.h"
#include "testing/fuzz_inputs.h"
#include "testing/fuzz_work.h"

namespace {

namespace fz = testkit::fuzz;

struct Linha {
  std::vector<std::string_view> pecas;
  size_t peca = 0, posicao = 0;
  bool silencio = false;  // the silence after the current piece was seen
  bool escritaFalha = false;
  std::string produto, separador, poucoPapel;
} gLinha;

}  // namespace

// The serial layer as a buffer.
namespace kestro {
TemporizacaoSerial& Temporizacao() {
  static TemporizacaoSerial t;
  return t;
}
int UltimoResultadoEscrita() { return 1; }
bool PortaSerialAberta() { return true; }
bool TiraByteRecepcao(uint8_t& byte) {
  Linha& l = gLinha;
  if (l.peca >= l.pecas.size() || l.posicao >= l.pecas[l.peca].size()) return false;
  byte = static_cast<uint8_t>(l.pecas[l.peca][l.posicao++]);
  return true;
}
// The end of a piece is one silence (an answer ends there); the wait after it gets the next.
bool AguardaRecepcao(std::chrono::milliseconds) {
  Linha& l = gLinha;
  if (l.peca < l.pecas.size() && l.posicao < l.pecas[l.peca].size()) return true;
  if (!l.silencio) {
    l.silencio = true;
    return false;
  }
  if (l.peca + 1 >= l.pecas.size()) return false;
  ++l.peca;
  l.posicao = 0;
  l.silencio = false;
  return !l.pecas[l.peca].empty();
}
// A piece read in part is an earlier answer whose rest is still on the line: the line drops
// it and its silence, and the talk goes on with the next piece. A piece not begun is the
// answer still to come.
bool EsvaziaLinha(bool) {
  Linha& l = gLinha;
  if (l.peca < l.pecas.size() && l.posicao > 0 && l.posicao < l.pecas[l.peca].size()) {
    l.posicao = l.pecas[l.peca].size();
    l.silencio = true;
  }
  return true;
}

// A late answer is one more piece of the line, which the talks after read as they come.
void AguardaRespostaAtrasada(std::chrono::milliseconds) {}

bool LogLigado() { return false; }
void LogTexto(const char*) {}
void LogFormato(const char*, ...) {}
}  // namespace kestro

int Kestro_Comunic_EscreverSerial(const void*, size_t) { return gLinha.escritaFalha ? 0 : 1; }
void Kestro_Comunic_FecharSerial() {}

namespace kestro::cfg {
std::string_view Path() { return ".\\w\\"; }
std::string_view Produto() { return gLinha.produto; }
std::string_view Separador() { return gLinha.separador; }
std::string_view IgnorarPoucoPapel() { return gLinha.poucoPapel; }
std::string_view Status() { return "1"; }
std::string_view Retorno() { return "0"; }
std::string_view StatusFuncao() { return "1"; }
std::string_view ControlePorta() { return "0"; }
}  // namespace kestro::cfg

namespace {

void ConfereErroExtendido() {
  if (strnlen(kestro::Status().ErroExtendido, 4) > 3) __builtin_trap();
}

void Executa(uint8_t operacao) {
  using namespace kestro;
  const uint8_t argumento = operacao >> 3;
  uint8_t comando[kTamanhoComando] = {0x1B, 0xD0, 'A', 'B'};
  switch (static_cast<fz::AnswerOperation>(operacao & 7)) {
    case fz::kPrint:
    case fz::kPrintAndWait: {
      const int r = Kestro_Comunic_EnviarCmdECF(comando, 4, (operacao & 7) == fz::kPrintAndWait);
      if (r != 0 && r != 1) __builtin_trap();
      break;
    }
    case fz::kReportLine:
      ComandoPendente() = true;
      if (const int r = Kestro_Comunic_EnviarCmdECF(comando, 4, argumento & 1); r != 0 && r != 1) __builtin_trap();
      break;
    case fz::kQuery: {
      const int r = Kestro_Comunic_EnviarCmdSemImpressao(comando, 2, argumento);
      const char* b = Resposta().BufferResposta;
      if (r == 1 && (b[0] != ':' || std::memchr(b, '\r', kTamanhoResposta) == nullptr)) __builtin_trap();
      if (r != 0 && r != 1) __builtin_trap();
      break;
    }
    case fz::kCapture: {
      const int r = Kestro_Comunic_CapturaRespostaCmdECF(comando, 2);
      if (r != 1 && r != 0 && r != -8) __builtin_trap();
      if (ArquivoRetornoAberto()) __builtin_trap();
      std::error_code ec;
      if (r == 1 && !std::filesystem::is_regular_file("w/RETORNO.TXT", ec)) __builtin_trap();
      break;
    }
    case fz::kStatus:
      if (argumento & 1) EstadoComandoLongo() = 3;
      if (Kestro_Comunic_LerStatus()) {
        Kestro_Comunic_MontaST1ST2();
        for (int i = 1; i <= 12; ++i)
          if (Status().N[i] > 15) __builtin_trap();
        if (Status().area[0] != ':') __builtin_trap();
      }
      break;
    case fz::kEndOfPrint: {
      const int r = Kestro_Comunic_AguardaFimImpressao();
      if (r < -1 || r > 1) __builtin_trap();
      break;
    }
    case fz::kXor: {
      uint8_t x = 0;
      for (uint8_t i = 0; i < argumento; ++i) x ^= comando[i] = static_cast<uint8_t>(0x1C + i * 7);
      if (Kestro_Util_AnexaXor(comando, argumento, sizeof comando) != argumento + 1u || comando[argumento] != x)
        __builtin_trap();
      break;
    }
  }
  ConfereErroExtendido();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fz::PrepareProcess();
  auto& t = kestro::Temporizacao();
  t.poll = t.silencio = std::chrono::milliseconds{0};
  t.limitePollsFimImpressao = 50;
  t.limiteCaptura = size_t{1} << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro;
  fz::FreshFolder();
  const fz::AnswerInput in = fz::DecodeAnswers(data, size);
  gLinha = {};
  gLinha.pecas = in.pieces;
  gLinha.produto = fz::kAnswerModels[in.model % std::size(fz::kAnswerModels)];
  gLinha.separador = (in.settings & 1) ? ";" : ",";
  gLinha.poucoPapel = (in.settings & 2) ? "0" : "1";
  gLinha.escritaFalha = (in.settings & 4) != 0;
  DescartaArquivoRetorno();
  Status() = {};
  Resposta() = {};
  EstadoComandoLongo() = (in.settings & 8) ? 1 : 0;
  ComandoPendente() = false;
  SemResposta() = (in.settings & 16) != 0;
  for (const uint8_t operacao : in.operations) Executa(operacao);
  return 0;
}
