// FIR queries: the restaurant registers (rows of fir_consultas.inc), the extended error, the
// printer's state, the authentication document, the owner's CNPJ and IE and the last
// reduction's date.
#include <string>

#include "commands/fi/fi_comum.h"
#include "commands/fir/fir_exports.h"
#include "commands/fir/fir_linhas.h"
#include "link/config_view.h"
#include "link/port_discovery.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fir/fir_consultas.inc"
#include "commands/linhas_fim.h"

KESTRO_EXPORT int Kestro_FIR_RetornaErroExtendido(char* ErroExtendido) {
  fir::LimpaQuatro(ErroExtendido);
  if (auto r = Entrada<&Kestro_FIR_RetornaErroExtendido>(kKestro_FIR_RetornaErroExtendido,
                                                          ErroExtendido))
    return *r;
  if (ErroExtendido == nullptr) return -2;
  CopiaErroExtendido(ErroExtendido);
  return 1;
}

KESTRO_EXPORT int Kestro_FIR_VerificaEstadoImpressora(int16_t* ACK, int16_t* ST1, int16_t* ST2) {
  const LinhaExport& l = kKestro_FIR_VerificaEstadoImpressora;
  const QuadroExport q = Quadro(l);
  if (auto r = fir::EntradaInteiros<&Kestro_FIR_VerificaEstadoImpressora>(l, ACK, ST1, ST2))
    return *r;
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Kestro_Comunic_LerStatus() ? 1 : 0;
  Kestro_Comunic_MontaST1ST2();
  StatusECF& st = Status();
  if (st.N[4] & 0x04) st.ST1 |= 0x02;  // a fiscal coupon is open
  const auto guarda = [](int16_t* saida, int valor) {
    if (saida != nullptr) *saida = static_cast<int16_t>(valor);
  };
  guarda(ACK, 6);
  guarda(ST1, st.ST1);
  guarda(ST2, st.ST2);
  ResultadoUltimoComando() = r;
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_VerificaDocAutenticacao() {
  const LinhaExport& l = kKestro_FIR_VerificaDocAutenticacao;
  if (auto r = Entrada<&Kestro_FIR_VerificaDocAutenticacao>(l)) return *r;
  return VerificaDocumento(Quadro(l), &Kestro_FIR_VerificaEstadoImpressora);
}

KESTRO_EXPORT int Kestro_FIR_CGC_IE(char* CGC, char* IE) {
  const LinhaExport& l = kKestro_FIR_CGC_IE;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_CGC_IE>(l, CGC, IE)) return *r;
  if (!TemSaida(CGC) || !TemSaida(IE)) return -2;
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = q.PreparaConsulta()) return *r;
  int r = EnviaConsulta(Esc(0xC5) + "0003", 256);
  // Pairs of "CNPJ" and the "IE" after it: the CNPJ 18 characters from 5 after its name, the
  // IE 15 from 3 after its own. The last whole pair stays.
  constexpr size_t kCnpj = 18, kIe = 15;
  std::string cnpj, ie;
  const std::string_view a = RespostaAtual();
  if (const size_t inicio = a.find(":0003"); inicio != std::string_view::npos) {
    r = 1;
    for (size_t c = a.find("CNPJ", inicio); c != std::string_view::npos;) {
      const size_t i = a.find("IE", c + 4);
      if (i == std::string_view::npos || c + 5 + kCnpj > a.size() || i + 3 + kIe > a.size()) break;
      cnpj = a.substr(c + 5, kCnpj);
      ie = a.substr(i + 3, kIe);
      c = a.find("CNPJ", i);
    }
  }
  q.EscreveTexto(CGC, cnpj);
  q.EscreveTexto(IE, ie);
  return q.SaidaConsulta(r);
}

KESTRO_EXPORT int Kestro_FIR_DataHoraReducao(char* Data, char* Hora) {
  const LinhaExport& l = kKestro_FIR_DataHoraReducao;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_DataHoraReducao>(l, Data, Hora)) return *r;
  if (Data == nullptr || Hora == nullptr) return -2;
  ProcuraImpressora();
  if (PortaSelecionada() == 0) return 0;
  // RETORNO.TXT is made again but stays empty: the outputs always take the texts.
  if (auto r = q.PreparaConsulta()) return *r;
  fir::LimpaQuatro(Data);
  fir::LimpaQuatro(Hora);
  if (auto r = q.PreparaPorta()) {
    FechaArquivoRetorno();  // made above: it takes its place, empty, as it always does
    return *r;
  }
  int r = -1;
  // A short answer holds no date.
  if (EnviaConsulta(Esc(0xEC), 29) == 1 && fir::TrechoResposta(22, 6).size() == 6) {
    // The register holds the date only; the time is always "000000".
    const std::string data(fir::TrechoResposta(22, 6));
    std::memcpy(Data, data.c_str(), data.size() + 1);
    std::memcpy(Hora, "000000", 7);
    r = 1;
  }
  return q.SaidaConsulta(r);
}
