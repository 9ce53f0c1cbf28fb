// Runners of the row kinds: each takes over after the entry steps of the road and leaves
// through the common exit that its kind uses.
#include "commands/linhas.h"

#include <cstring>
#include <string>

#include "link/config.h"
#include "link/config_view.h"
#include "link/formatters.h"
#include "link/driver_log.h"
#include "link/port_discovery.h"
#include "link/register_caches.h"
#include "link/terminal_server.h"

namespace kestro {
namespace {

// The row of the current model: rows name models first and end with Todos (the others).
const BytesModelo* ComandoDoModelo(const std::array<BytesModelo, 4>& comandos) {
  for (const BytesModelo& c : comandos) {
    if (ModeloAtualE(c.modelo)) return &c;
    if (c.modelo == Modelo::Todos) break;  // Todos ends the list
  }
  return nullptr;
}

// Entries with a null name are skipped, so lists of values may hold empty slots.
void Grava(const ValorEstado& v) {
  if (v.nome != nullptr) GravaEstado(v.nome, v.valor);
}

}  // namespace

// Uses the same scan as ComandoDoModelo, but over query rows.
const ConsultaModelo* ConsultaDoModelo(const std::array<ConsultaModelo, 4>& modelos) {
  for (const ConsultaModelo& c : modelos) {
    if (ModeloAtualE(c.modelo)) return &c;
    if (c.modelo == Modelo::Todos) break;
  }
  return nullptr;
}

std::optional<std::string> Campo(std::string_view resposta, const CampoResposta& c) {
  // Takes n bytes from offset de. Returns nullopt when n is 0 or the answer is too short to hold
  // the whole field.
  if (c.n == 0 || static_cast<size_t>(c.de) + c.n > resposta.size()) return std::nullopt;
  std::string campo(resposta.substr(c.de, c.n));
  switch (c.formato) {
    case Formato::Copia:
      return campo;
    case Formato::ZerosEsquerda:
      return std::string(Kestro_Util_ZerosEsquerda(campo.data(), c.largura));
    case Formato::SerieQuinze: {
      // Right-aligns the field to 15 bytes, then turns leading spaces into '0' except at the last
      // position. "ABC" becomes twelve zeros followed by "ABC".
      std::string serie = std::string(15 - std::min<size_t>(15, campo.size()), ' ') + campo;
      for (size_t i = 0; i < 14 && serie[i] == ' '; ++i) serie[i] = '0';
      return serie;
    }
    case Formato::Estado:
      // Gives '1' when the field's first byte is one of the characters in valores, otherwise '0'.
      return std::string(1, std::strchr(c.valores, campo[0]) != nullptr ? '1' : '0');
  }
  return std::nullopt;
}

// The width of what Campo produces for this format. Copia keeps the raw n bytes.
size_t LarguraCampo(const CampoResposta& c) {
  switch (c.formato) {
    case Formato::ZerosEsquerda: return c.largura;
    case Formato::SerieQuinze: return 15;
    case Formato::Estado: return 1;
    case Formato::Copia: break;
  }
  return c.n;
}

int ExecutaComandoCorpo(const QuadroExport& q, const LinhaComando& l) {
  if (auto r = q.PreparaPorta()) return *r;
  const BytesModelo* c = ComandoDoModelo(l.comandos);
  if (c != nullptr && c->n > 0) {
    // The long-command flag and SemResposta stay set only while the command is being sent. Both
    // are reset before the answer is examined.
    if (l.comandoLongo) EstadoComandoLongo() = 1;
    SemResposta() = l.gaveta;
    const int r = Kestro_Comunic_EnviarCmdECF(c->bytes.data(), c->n, l.espera ? 1 : 0);
    SemResposta() = false;
    if (l.comandoLongo) EstadoComandoLongo() = 0;
    ResultadoUltimoComando() = r;
    // The 0x02 bit of ST1 is cleared whatever the send returned.
    if (l.limpaBitCupom) Status().ST1 &= static_cast<uint8_t>(~0x02);
    // Only an answer to this command is looked at: a refused command leaves the last one.
    if (r == 1 && l.padrao != nullptr && !l.gaveta) {
      if (RespostaContem(l.padrao)) {
        for (const auto& v : l.seAchou) Grava(v);
      } else {
        // ST2 is a uint8_t, so adding st2SemPadrao wraps modulo 256.
        Status().ST2 = static_cast<uint8_t>(Status().ST2 + l.st2SemPadrao);
      }
    }
    if (l.gaveta) Pausa(TemporizacaoFI().pausaAcionaGavetaMs);
  }
  // These values are written even when the current model has no command, or a command of zero
  // length.
  for (const auto& v : l.depois) Grava(v);
  if (l.fimCupom) Cupom().abertoAutomatico = false;
  // When nothing was sent, the exit reports the result the previous command left behind.
  const int r = q.Saida(ResultadoUltimoComando());
  if (l.logStatus && LogLigado())
    Kestro_Util_LogStatus((std::string("Saída da Funcao ") + l.e.NomeSaida()).c_str());
  return r;
}

int ExecutaConsultaCorpo(const QuadroExport& q, const LinhaConsulta& l, char* s1, char* s2) {
  // s2 is required only when the first model row defines a second field.
  if (!TemSaida(s1) || (l.modelos[0].campos[1].n > 0 && !TemSaida(s2))) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  // The model is known once the port was found.
  const ConsultaModelo* m = ConsultaDoModelo(l.modelos);
  if (m == nullptr) return q.SaidaConsulta(0);
  // A row with command 0 answers with its constant and does not talk to the printer.
  if (m->comando == 0) {
    q.EscreveTexto(s1, m->constante != nullptr ? m->constante : "");
    return q.SaidaConsulta(1);
  }
  uint8_t comando[128] = {0x1B, m->comando};
  // The command is ESC followed by the code, padded with zeros. Its length is at least 2 and at
  // most 128 bytes.
  const size_t n = std::min<size_t>(std::max<uint8_t>(m->tamanho, 2), sizeof comando);
  int r = Kestro_Comunic_EnviarCmdSemImpressao(comando, n, m->esperado);
  ResultadoUltimoComando() = r;
  if (r == 1) {
    const std::string_view resposta = RespostaAtual();
    std::optional<std::string> campos[2];
    if (m->exige != nullptr && resposta.find(m->exige) == std::string_view::npos)
      r = RecusaResposta();
    // Stops at the first missing field. Nothing is written to s1 or s2 unless the required pattern
    // and every defined field are present.
    for (int i = 0; i < 2 && r == 1; ++i) {
      if (m->campos[i].n == 0) continue;
      campos[i] = Campo(resposta, m->campos[i]);
      // An answer without the field counts as no answer.
      if (!campos[i]) r = RecusaResposta();
    }
    if (r == 1) {
      q.EscreveTexto(s1, *campos[0]);
      if (campos[1]) q.EscreveTexto(s2, *campos[1]);
    }
  }
  return q.SaidaConsulta(r);
}

int ExecutaStatusCorpo(const QuadroExport& q, const LinhaStatus& l, int16_t* saida) {
  if (!TemSaida(saida)) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  if (l.gaveta) Pausa(TemporizacaoFI().pausaGavetaMs);
  // When the status cannot be read, a drawer row still writes 0 to the output.
  if (!Kestro_Comunic_LerStatus()) {
    if (l.gaveta) EscreveInteiro16(saida, 0);
    return q.SaidaConsulta(0);
  }
  int16_t valor = (Status().N[l.caractere] & l.bit) != 0 ? l.seLigado : l.seDesligado;
  // In drawer mode the value is inverted: any non-zero value gives 0, and 0 gives 1.
  if (l.gaveta && Ligado(Config().ModoGaveta)) valor = valor != 0 ? 0 : 1;
  EscreveInteiro16(saida, valor);
  return q.SaidaConsulta(1);
}

int ExecutaSemImpressoraCorpo(const QuadroExport& q, const LinhaSemImpressora& l) {
  // Returns -1 while no port is selected. The operation is marked unavailable only after its exit
  // has run.
  if (PortaSelecionada() == 0) return -1;
  const int r = q.SaidaSemStatus(l.resultado);
  if (l.resultado == kOperacaoIndisponivel) Indisponivel();
  return r;
}

int AtualizaCache(Fonte fonte, bool forca) {
  const int f = forca ? 1 : 0;
  switch (fonte) {
    case Fonte::Contadores: return Kestro_Comunic_Atualizou_ctESC244(f) ? 1 : 0;
    case Fonte::Totalizadores: return Kestro_Comunic_AtualizaCtESC240(f) ? 1 : 0;
    case Fonte::Registro237: return Kestro_Comunic_Atualizou_ctESC237(f) ? 1 : 0;
  }
  return 0;
}

std::string_view TextoCache(Fonte fonte) {
  switch (fonte) {
    case Fonte::Contadores: return CtESC244().Texto();
    case Fonte::Totalizadores: return CtESC240().Texto();
    case Fonte::Registro237: return CtESC237().Texto();
  }
  return {};
}

int ExecutaCacheCorpo(const QuadroExport& q, const LinhaCache& l, char* saida) {
  if (!TemSaida(saida)) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  const int r = AtualizaCache(l.fonte, l.forca);
  ResultadoUltimoComando() = r;
  if (r != 1) return q.SaidaConsulta(r);
  const std::string_view cache = TextoCache(l.fonte);
  std::string texto;
  for (size_t b = 0; b < l.blocos; ++b) {
    // Block b starts at de + b·n and is n bytes long. With several blocks, each one is followed by
    // the separator's first byte, so three blocks of 4 give 15 bytes.
    texto += cache.substr(l.de + b * l.n, l.n);
    if (l.blocos > 1) texto += Config().Separador[0];
  }
  q.EscreveTexto(saida, texto);
  return q.SaidaConsulta(1);
}

}  // namespace kestro
