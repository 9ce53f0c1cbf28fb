// FI status, identification and date queries.
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "link/config_view.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "link/tax_rate_answers.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_estado.inc"
#include "commands/linhas_fim.h"

namespace {


}  // namespace

namespace kestro::fi {

namespace {

// The two fields of a two-output query row, read without its outputs.
std::optional<std::pair<std::string, std::string>> LeDois(const LinhaConsulta& l) {
  // Reads the two fields from the model's row of this query. A missing row, or a row whose command
  // byte is 0, means nothing is sent. Any failure, from the send or from either field, gives
  // nullopt, so a caller never gets half a pair.
  const ConsultaModelo* m = ConsultaDoModelo(l.modelos);
  if (m == nullptr || m->comando == 0) return std::nullopt;
  // The command takes the row's size but never less than two bytes, for ESC and the command byte.
  // Any bytes after those stay NUL: a size of 4 sends ESC, the command, NUL, NUL.
  std::string comando(std::max<size_t>(m->tamanho, 2), '\0');
  comando[0] = '\x1B';
  comando[1] = static_cast<char>(m->comando);
  if (EnviaConsulta(comando, m->esperado) != 1) return std::nullopt;
  // Both fields are cut from the same current answer, so they come from a single exchange with the
  // printer.
  auto a = Campo(RespostaAtual(), m->campos[0]);
  auto b = Campo(RespostaAtual(), m->campos[1]);
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

}  // namespace

// Gives the two fields of the kKestro_FI_DataHoraImpressora row, in the row's field order.
std::optional<std::pair<std::string, std::string>> LeDataHora() {
  return LeDois(kKestro_FI_DataHoraImpressora);
}

std::optional<std::pair<std::string, std::string>> LeCOO() { return LeDois(kKestro_FI_COO); }

}  // namespace kestro::fi

// Status bits and error are cleared before the read. A failed read then leaves zeros, not what an
// earlier command left. The result is 1 when the status was read and -6 when it was not.
KESTRO_EXPORT int Kestro_FI_VerificaImpressoraLigada() {
  const LinhaExport& l = kKestro_FI_VerificaImpressoraLigada;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_VerificaImpressoraLigada>(l)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  StatusECF& st = Status();
  st.ST1 = 0;
  st.ST2 = 0;
  st.erro = 0;
  return q.SaidaConsulta(Kestro_Comunic_LerStatus() ? 1 : -6);
}

KESTRO_EXPORT int Kestro_FI_VerificaEstadoImpressora(int16_t* ACK, int16_t* ST1, int16_t* ST2) {
  const LinhaExport& l = kKestro_FI_VerificaEstadoImpressora;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_VerificaEstadoImpressora>(l, ACK, ST1, ST2)) return *r;
  // r stays 0 when the status cannot be read, and none of the three outputs is written then.
  int r = 0;
  if (Kestro_Comunic_LerStatus()) {
    r = 1;
    Kestro_Comunic_MontaST1ST2();
    StatusECF& st = Status();
    // On every model except the QM4400, bit 0x04 of status byte N[4] adds 0x02 to ST1 on top of
    // what MontaST1ST2 built.
    if (!ModeloQM4400() && (st.N[4] & 0x04)) st.ST1 |= 0x02;
    EscreveInteiro16(ACK, 6);
    EscreveInteiro16(ST1, st.ST1);
    EscreveInteiro16(ST2, st.ST2);
  }
  // The printer's outcome is recorded before the return-file check. A later -8 therefore does not
  // change what ResultadoUltimoComando holds.
  ResultadoUltimoComando() = r;
  // An answer that did not reach RETORNO.TXT whole was not delivered.
  if (cfg::Um(cfg::Retorno()) && !FechaArquivoRetorno() && r == 1) r = -8;
  return q.Saida(r);
}

// Sets the shared pending state to 3, then calls the given status function, which sets it to 2
// when the document is in place. The state is put back to 0 either way, so later calls never see 3
// or 2. A failed status read returns 0 without calling the function.
int kestro::fi::VerificaDocumento(const QuadroExport& q,
                                  int (*estado)(int16_t*, int16_t*, int16_t*)) {
  if (auto r = q.PreparaPorta()) return *r;
  if (!Kestro_Comunic_LerStatus()) return 0;
  // The status request marks the document in place by setting the pending state to 2.
  EstadoComandoLongo() = 3;
  int16_t ack = 0, st1 = 0, st2 = 0;
  estado(&ack, &st1, &st2);
  const bool marcado = EstadoComandoLongo() == 2;
  EstadoComandoLongo() = 0;
  return marcado ? 1 : 0;
}

KESTRO_EXPORT int Kestro_FI_VerificaDocAutenticacao() {
  const LinhaExport& l = kKestro_FI_VerificaDocAutenticacao;
  if (auto r = Entrada<&Kestro_FI_VerificaDocAutenticacao>(l)) return *r;
  return VerificaDocumento(Quadro(l), &Kestro_FI_VerificaEstadoImpressora);
}

KESTRO_EXPORT int Kestro_FI_RetornoImpressora(int32_t* ACK, int32_t* ST1, int32_t* ST2) {
  const LinhaExport& l = kKestro_FI_RetornoImpressora;
  if (auto r = Entrada<&Kestro_FI_RetornoImpressora>(l, ACK, ST1, ST2)) return *r;
  // Checks that a port is selected (-1) before the outputs (-2). Nothing is sent to the printer in
  // this function.
  if (PortaSelecionada() == 0) return -1;
  if (!TemSaida(ACK) || !TemSaida(ST1) || !TemSaida(ST2)) return -2;
  // As the last command left them: the return file is made without touching them.
  const StatusECF antes = Status();
  if (cfg::Um(cfg::Retorno()) && !Kestro_Comunic_CriaArquivoRetorno()) return -8;
  Status() = antes;
  // ACK is written as 6. ST1 and ST2 come from the snapshot, not from a new read, so they repeat
  // the last command's status.
  EscreveInteiro32(ACK, 6);
  EscreveInteiro32(ST1, antes.ST1);
  EscreveInteiro32(ST2, antes.ST2);
  const bool entregue = FechaArquivoRetorno();
  LogTexto("Saida da Funcao Kestro_FI_RetornoImpressora");
  return entregue ? 1 : -8;
}

KESTRO_EXPORT int Kestro_FI_PalavraStatus(char* PalavraStatus) {
  const LinhaExport& l = kKestro_FI_PalavraStatus;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_PalavraStatus>(l, PalavraStatus)) return *r;
  const bool lido = Kestro_Comunic_LerStatus();
  // Copies the first 12 characters of the status text. A failed read writes nothing and returns 0.
  if (lido) q.EscreveTexto(PalavraStatus, std::string_view(Status().texto, 12));
  return q.SaidaConsulta(lido ? 1 : 0);
}

KESTRO_EXPORT int Kestro_FI_RetornaErroExtendido(char* ErroExtendido) {
  if (auto r = Entrada<&Kestro_FI_RetornaErroExtendido>(kKestro_FI_RetornaErroExtendido,
                                                        ErroExtendido))
    return *r;
  if (ErroExtendido == nullptr) return -2;
  CopiaErroExtendido(ErroExtendido);
  return 1;
}

// An empty status text falls back to the configured error value. At most three characters and a
// NUL are written, so saida needs four bytes.
void kestro::fi::CopiaErroExtendido(char* saida) {
  const char* texto = Status().ErroExtendido;
  std::string_view valor = texto[0] != '\0' ? std::string_view(texto) : cfg::ErroExtendidoOk();
  valor = valor.substr(0, 3);
  std::memcpy(saida, valor.data(), valor.size());
  saida[valor.size()] = '\0';
}

// Models are tested in this order. Any model not listed, such as the QM830, gives 0.
KESTRO_EXPORT int Kestro_FI_VerificaModeloECF() {
  if (auto r = Entrada<&Kestro_FI_VerificaModeloECF>(kKestro_FI_VerificaModeloECF)) return *r;
  if (ModeloQM190()) return 1;
  if (ModeloQM270()) return 2;
  if (ModeloQM4400()) return 3;
  return 0;
}

KESTRO_EXPORT int Kestro_FI_CGC_IE(char* CGC, char* IE) {
  const LinhaExport& l = kKestro_FI_CGC_IE;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_CGC_IE>(l, CGC, IE)) return *r;
  // ESC 0xFB followed by "00", expecting an answer of 98 characters.
  int r = EnviaConsulta(Esc(0xFB) + "00", 98);
  if (r == 1) {
    const std::string_view a = RespostaAtual();
    // If no digit is found, both outputs are written as zeros: 18 for CGC and 15 for IE.
    std::string cgc(18, '0'), ie(15, '0');
    // The first digit is looked for only in the answer's first 20 characters. The IE starts after
    // the first ':' found after that digit.
    const size_t digito = a.substr(0, 20).find_first_of("0123456789");
    if (digito != std::string_view::npos) {
      const size_t doisPontos = a.find(':', digito);
      // The answer must hold 18 characters from the digit and, when a ':' was found, 15 more after
      // it (+16 counts the colon). If either is short, nothing is written and the result is 0.
      if (digito + 18 > a.size() ||
          (doisPontos != std::string_view::npos && doisPontos + 16 > a.size())) {
        r = 0;  // the fields are not all there
      } else {
        // The CGC is cut by width, not by separator. In ":R 012345678000199:IE …" the digit is at
        // 3, and the 18 characters take in ":IE".
        cgc = a.substr(digito, 18);
        if (doisPontos != std::string_view::npos) ie = a.substr(doisPontos + 1, 15);
      }
    }
    if (r == 1) {
      q.EscreveTexto(CGC, cgc);
      q.EscreveTexto(IE, ie);
    }
  }
  return q.SaidaConsulta(r);
}

namespace {

// The owner header: the answer to ESC 0xE8 from `distancia` characters after its first ':'
// up to the end marker 0xFF CR, at most 185 characters, blank-padded to 299.
int LeCliche(const QuadroExport& q, size_t (*distancia)(), char* saida) {
  // The output is checked before the port is prepared, so a missing buffer sends nothing.
  if (!TemSaida(saida)) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  const uint8_t comando[2] = {0x1B, 0xE8};
  int r = 0;
  EsvaziaLinha();  // no status talk before it: the answer is read from its own first byte
  if (Kestro_Comunic_EscreverSerial(comando, 2) == 1) {
    char* b = Resposta().BufferResposta;
    const int n = Kestro_Comunic_LerResposta(b, kTamanhoResposta, 300);
    const std::string_view a(b, static_cast<size_t>(n));
    const size_t doisPontos = a.find(':');
    const size_t marca = a.find("\xFF\r");
    // The answer needs both a ':' and the 0xFF CR marker, with the marker at least `distancia`
    // past the colon. Otherwise the result is 0 and nothing is written.
    if (doisPontos != std::string_view::npos && marca != std::string_view::npos &&
        marca >= doisPontos + distancia()) {
      // Example: ':' at 0, a distance of 5 and the marker at 40 give 35 characters. A longer text
      // is cut to 185.
      const size_t tamanho = std::min<size_t>(marca - doisPontos - distancia(), 185);
      q.EscreveTexto(saida, Largura(a.substr(doisPontos + distancia(), tamanho), 299));
      r = 1;
    }
  }
  ResultadoUltimoComando() = r;
  return q.SaidaConsulta(r);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_ClicheProprietario(char* Cliche) {
  const LinhaExport& l = kKestro_FI_ClicheProprietario;
  if (auto r = Entrada<&Kestro_FI_ClicheProprietario>(l, Cliche)) return *r;
  // The text starts 5 characters after ':' on the QM190 and 10 on every other model.
  return LeCliche(Quadro(l), [] { return size_t{ModeloQM190() ? 5u : 10u}; }, Cliche);
}

KESTRO_EXPORT int Kestro_FI_ClicheProprietarioEx(char* Cliche) {
  const LinhaExport& l = kKestro_FI_ClicheProprietarioEx;
  if (auto r = Entrada<&Kestro_FI_ClicheProprietarioEx>(l, Cliche)) return *r;
  // Adds 6 for the QM270 and 7 for the QM830. Any other model besides the QM190 uses 10.
  return LeCliche(Quadro(l), [] {
    return size_t{ModeloQM190() ? 5u : ModeloQM270() ? 6u : ModeloAtualE(Modelo::QM830) ? 7u : 10u};
  }, Cliche);
}

KESTRO_EXPORT int Kestro_FI_LerAliquotasComIndice(char* Aliquotas) {
  const LinhaExport& l = kKestro_FI_LerAliquotasComIndice;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_LerAliquotasComIndice>(l, Aliquotas)) return *r;
  // The answer laid out as the model lays it (the QM190's on the other models).
  const RespostaAliquotas& ra = ModeloQM270() ? kRespostaAliquotasQM270 : kRespostaAliquotasQM190;
  const int r = EnviaConsulta(Esc(0xE7), ra.esperado);
  const std::optional<std::string> texto =
      r == 1 ? AliquotasComIndice(RespostaAtual(), ra) : std::nullopt;
  // On failure the return file is still closed, but its outcome is ignored: the result is 0.
  if (!texto) {
    LogTexto("Saida da Funcao Kestro_FI_LerAliquotasComIndice com Erro de Comunicacao");
    FechaArquivoRetorno();
    return 0;
  }
  q.EscreveTexto(Aliquotas, *texto);
  const bool entregue = FechaArquivoRetorno();
  LogTexto("Saida da Funcao Kestro_FI_LerAliquotasComIndice");
  return entregue ? 1 : -8;
}
