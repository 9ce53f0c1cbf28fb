// The Z reduction command. The answer is read as it arrives (not a byte per pause) and
// searched for "FINAL" across the reads; the body is copied from the return file just
// written, and a body that is not whole (cut, shifted, damaged, empty) fails the command.
#include "mfd/reducao_z.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/export_frame.h"
#include "commands/fi_queries.h"
#include "commands/model_commands.h"
#include "link/config.h"
#include "link/limites_leitura.h"
#include "link/register_caches.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "link/transport_log.h"
#include "mfd/descompactador.h"
#include "mfd/download_mfd.h"
#include "mfd/recepcao.h"
#include "platform/work_folder.h"

namespace kestro::mfd {
namespace {

constexpr std::string_view kFinal = "FINAL";
// The answer: 23 leading bytes, the body, 11 closing bytes ending "FINAL".
constexpr int64_t kAntes = 23, kDepois = 11;

// Query exports called inside this one hand their texts back to it, never to RETORNO.TXT.
class SemRetornoEmArquivo {
 public:
  SemRetornoEmArquivo() {
    std::memcpy(anterior_, Config().Retorno, sizeof anterior_);
    std::strcpy(Config().Retorno, "0");
  }
  ~SemRetornoEmArquivo() { std::memcpy(Config().Retorno, anterior_, sizeof anterior_); }

 private:
  char anterior_[sizeof Config().Retorno];
};

bool SeisDigitos(const char* texto) {
  if (std::strlen(texto) != 6) return false;
  return std::all_of(texto, texto + 6, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TemporizacaoZ& TemporizacaoReducaoZ() {
  static TemporizacaoZ t;
  return t;
}

int Kestro_MFD_EscrevePDFArquivo() {
  LogTexto("Entrada da Funcao : Kestro_MFD_EscrevePDFArquivo");
  if (!Kestro_Comunic_CriaArquivoRetorno()) {
    LogTexto("ERRO: Erro ao Abrir Arquivo Retorno");
    return -8;
  }
  LogTexto("Atualizando status do comando");
  Kestro_Comunic_MontaST1ST2();
  if (Status().N[4] & 0x04) Status().ST1 |= 0x02;
  LogTexto("Recebendo resposta do ECF e Gravando no Arquivo");

  const TemporizacaoZ& t = TemporizacaoReducaoZ();
  const int pollsSilencio = PollsDe(LimiteTempo("ZSilenceSeconds", t.silencio));
  const size_t limiteTamanho = LimiteTamanho("ZMaxMegabytes", t.limiteTamanho);
  // A line that never stops sending (noise, a wrong speed) must not keep the call, nor
  // grow RETORNO.TXT, for ever.
  const PrazoLeitura prazo(LimiteTempo("ZTotalSeconds", t.limiteTotal));
  // The last bytes of the previous read stay in the window, so a "FINAL" split over two
  // reads is found.
  std::string janela;
  uint8_t pedaco[256];
  bool final = false, falhaArquivo = false;
  int espera = PollsDe(LimiteTempo("ZFirstByteSeconds", t.primeiroByte));
  size_t total = 0;
  while (!final) {
    const size_t n = LePedacoSerial(pedaco, sizeof pedaco, prazo.Polls(espera));
    if (n == 0) {
      LogTexto(total == 0 ? "Nenhuma resposta do ECF" : "Resposta do ECF interrompida antes de FINAL");
      break;
    }
    espera = pollsSilencio;
    const size_t antes = janela.size();
    janela.append(reinterpret_cast<const char*>(pedaco), n);
    size_t grava = n;
    if (const size_t p = janela.find(kFinal); p != std::string::npos) {
      final = true;
      grava = p + kFinal.size() - antes;  // nothing after "FINAL" belongs to the answer
    }
    if (Kestro_Comunic_EscreverRetorno(pedaco, grava) != 1) {
      falhaArquivo = true;
      break;
    }
    if (janela.size() > kFinal.size() - 1) janela.erase(0, janela.size() - (kFinal.size() - 1));
    total += grava;
    if (!final && (total > limiteTamanho || prazo.Vencido())) {
      LogTexto("Resposta sem FINAL dentro do limite");
      break;
    }
  }
  // Only a whole answer takes the name RETORNO.TXT; it is read back below.
  if (!final) {
    DescartaArquivoRetorno();
  } else if (!FechaArquivoRetorno()) {
    final = false;
    falhaArquivo = true;
  }
  // Whatever kept the answer from being whole on the line (silence, a hang-up, a bound,
  // bytes that are not the answer) is told as the time-out's extended error.
  auto falhaLinha = [](const char* motivo) {
    DefineErroExtendido("999");
    LogTexto(motivo);
    return 0;
  };
  if (!final) {
    if (falhaArquivo) {
      LogTexto("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo com erro ao gravar RETORNO.TXT");
      return 0;
    }
    return falhaLinha("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo sem FINAL");
  }
  const std::string retorno = CaminhoRetorno();
  const std::string limpo = std::string(kPastaTrabalho) + "ArquivoLimpo.bin";
  const int64_t tamanho = TamanhoArquivo(retorno);
  // The clean file is read back: only from a work folder no one else may change.
  if (!platform::FolderOfFileIsClosed(limpo)) {
    LogTexto("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo com erro ao gravar ArquivoLimpo.bin");
    return 0;
  }
  if (tamanho >= 0 && tamanho < kAntes + kDepois)
    return falhaLinha("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo com resposta invalida");
  if (tamanho < 0 ||
      !CopiaTrecho(retorno, limpo, static_cast<uint64_t>(kAntes), static_cast<uint64_t>(tamanho - kAntes - kDepois))) {
    LogTexto("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo com erro ao gravar ArquivoLimpo.bin");
    return 0;
  }
  // The body must be whole: a stored scan may give the blocks before a cut, but an answer
  // cut, shifted or damaged on the line is a failed reception, and the earlier streams stay.
  std::string erro;
  if (!pfd::Descompacta(limpo, "", erro, pfd::Origem::Resposta))
    return falhaLinha("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo com erro na descompactacao");
  LogTexto("Saida da Funcao:  Kestro_MFD_EscrevePDFArquivo");
  return 1;
}

int Kestro_MFD_EnviarCmdPDF(const uint8_t* comando, size_t tamanho) {
  // The transport writes the command with its status checks and reads no answer: the
  // answer is the reception's. It clears SemResposta only when the command went out.
  SemResposta() = true;
  const int resultado = Kestro_Comunic_EnviarCmdECF(comando, tamanho, 0);
  const bool saiu = !SemResposta();
  SemResposta() = false;
  if (resultado != 1 || !saiu) return resultado;
  return Kestro_MFD_EscrevePDFArquivo();
}

}  // namespace kestro::mfd

using namespace kestro;

KESTRO_EXPORT int Kestro_FI_ReducaoZ(const char* cData, const char* cHora) {
  const std::string_view data = cData != nullptr ? cData : "", hora = cHora != nullptr ? cHora : "";
  QuadroExport q("Kestro_FI_ReducaoZ", "Parametros: cData=" + std::string(data) + ", cHora=" + std::string(hora));
  if (auto r = q.TerminalServer({"1100", 3, 0}, {data, hora})) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // The model's Z command, as the FI family's table gives it.
  const uint8_t z = ComandosDoModelo().reducaoZ;
  if (z == 0) {
    LogTexto("Saida da Funcao Kestro_FI_ReducaoZ: modelo sem reducao Z");
    return OperacaoIndisponivel(q);
  }
  Kestro_Comunic_SalvaParametrosZ();
  char dataImpressora[16] = {}, horaImpressora[16] = {};
  {
    mfd::SemRetornoEmArquivo semArquivo;
    Kestro_FI_DataHoraImpressora(dataImpressora, horaImpressora);
  }
  // The command carries the printer's clock: without it nothing is sent.
  if (!mfd::SeisDigitos(dataImpressora) || !mfd::SeisDigitos(horaImpressora)) {
    LogTexto("Saida da Funcao Kestro_FI_ReducaoZ: data e hora do ECF nao lidas");
    return 0;
  }
  uint8_t comando[2 + 12] = {0x1B, z};
  std::memcpy(comando + 2, dataImpressora, 6);
  std::memcpy(comando + 8, horaImpressora, 6);
  if (auto r = q.PreparaPorta()) return *r;
  const int resultado = mfd::Kestro_MFD_EnviarCmdPDF(comando, sizeof comando);
  ResultadoUltimoComando() = resultado;
  return resultado;
}
