// FI status, date and extended-error queries.
#include "commands/fi_queries.h"

#include <cstring>
#include <string>

#include "commands/export_frame.h"
#include "link/config_view.h"
#include "link/transport.h"

using namespace kestro;

namespace {

// ESC 0xE6 answer by model: expected length and the offset of the date (time follows it).
struct LeiauteDataHora {
  // Product name handed to ModeloAtual together with prefixo; the first row whose pair ModeloAtual
  // accepts supplies the layout.
  const char* modelo;
  bool prefixo;
  // Answer length passed to Kestro_Comunic_EnviarCmdSemImpressao. If no row matches, the call
  // below sends 0 here and offset 0.
  int esperado;
  size_t deslocamento;
};
constexpr LeiauteDataHora kDataHora[] = {
    {"QM190", false, 15, 2},
    {"QM270", true, 19, 6},
    {"QM4400", false, 19, 6},
};

// Two six-character fields from `deslocamento` on: a query whose answer does not hold them
// has obtained nothing, and the caller's outputs are left as they were.
int EntregaDoisCampos(const QuadroExport& q, int resultado, size_t deslocamento, char* primeiro,
                      char* segundo) {
  // The answer must reach past both fields. With deslocamento 6 that is 18 characters, so a
  // 15-character answer turns a success into RecusaResposta's result.
  if (resultado == 1 && CamposResposta().size() < deslocamento + 12) resultado = RecusaResposta();
  // Stored before the outputs are written, so a later export sees the refusal even though the
  // caller's buffers stay as they were.
  ResultadoUltimoComando() = resultado;
  if (resultado == 1) {
    const std::string_view campos = CamposResposta();
    // Where the text lands is decided by EscreveTexto: with Retorno "1" the tests find it in
    // RETORNO.TXT and the buffer untouched.
    q.EscreveTexto(primeiro, campos.substr(deslocamento, 6));
    q.EscreveTexto(segundo, campos.substr(deslocamento + 6, 6));
  }
  return q.SaidaConsulta(resultado);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_VerificaImpressoraLigada() {
  QuadroExport q("Kestro_FI_VerificaImpressoraLigada");
  if (auto r = q.TerminalServer({"1400", 1, 0})) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  StatusECF& st = Status();
  st.ST1 = 0;
  st.ST2 = 0;
  st.erro = 0;
  return q.SaidaConsulta(Kestro_Comunic_LerStatus() ? 1 : -6);
}

KESTRO_EXPORT int Kestro_FI_DataHoraImpressora(char* data, char* hora) {
  QuadroExport q("Kestro_FI_DataHoraImpressora");
  if (auto r = q.TerminalServer({"1434", 1, 2}, {}, data, hora)) return *r;
  // Null outputs are accepted only when Retorno is "1", since the texts then go to the return
  // file.
  if (!cfg::Um(cfg::Retorno()) && (data == nullptr || hora == nullptr)) return -2;
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = q.PreparaConsulta()) return *r;

  int esperado = 0;
  size_t deslocamento = 0;
  for (const auto& l : kDataHora) {
    if (ModeloAtual(l.modelo, l.prefixo)) {
      esperado = l.esperado;
      deslocamento = l.deslocamento;
      break;
    }
  }
  const uint8_t comando[2] = {0x1B, 0xE6};
  return EntregaDoisCampos(q, Kestro_Comunic_EnviarCmdSemImpressao(comando, 2, esperado),
                           deslocamento, data, hora);
}

KESTRO_EXPORT int Kestro_FI_RetornaErroExtendido(char* erro) {
  QuadroExport q("Kestro_FI_RetornaErroExtendido");
  if (erro == nullptr) return -2;
  const char* texto = Status().ErroExtendido;
  // An empty status text means no error was recorded; the configured ErroExtendidoOk is reported
  // instead ("000" unless changed, as the tests show).
  std::string_view valor = texto[0] != '\0' ? std::string_view(texto) : cfg::ErroExtendidoOk();
  // At most three characters plus the terminator are written, so erro needs four bytes.
  valor = valor.substr(0, 3);
  std::memcpy(erro, valor.data(), valor.size());
  erro[valor.size()] = '\0';
  return 1;
}

KESTRO_EXPORT int Kestro_FI_COO(char* cooInicial, char* cooFinal) {
  QuadroExport q("Kestro_FI_COO");
  if (!cfg::Um(cfg::Retorno()) && (cooInicial == nullptr || cooFinal == nullptr)) return -2;
  if (auto r = q.PreparaPortaFI()) return *r;
  if (auto r = q.PreparaConsulta()) return *r;
  // The other 98 bytes stay zero; the X-reading test checks the command as two bytes followed by
  // 98 NULs.
  uint8_t comando[100] = {0x1B, 0xF4};  // the printer takes this command as 100 bytes
  // The answer is expected at 934 bytes. The two COOs sit at offsets 3 and 9, so
  // ":XY000123000130..." gives "000123" and "000130".
  return EntregaDoisCampos(q, Kestro_Comunic_EnviarCmdSemImpressao(comando, sizeof comando, 934),
                           3, cooInicial, cooFinal);
}
