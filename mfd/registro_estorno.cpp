// Reversal of a payment means (type 43): part of a document's payment moved from one
// payment means to another, written as its non-fiscal document with its items.
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {

void Registro43(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  const std::string carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48("    N_Ã_O_ É_ _D_O_C_U_M_E_N_T_O__F_I_S_C_A_L   "));
  EscreveLinha(d.pasta, Linha48("    C_O_M_P_R_O_V_A_N_T_E__N_Ã_O__F_I_S_C_A_L   "));
  EscreveLinha(d.pasta, "           ESTORNO DE MEIO DE PAGAMENTO");
  d.Item(43, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});
  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  const uint64_t inicioEstornado = PosicaoFluxo(1);
  const std::string estornado = d.Digitos(6);
  d.ConfereDocumentoAlterado(estornado);
  d.ConfereReferencia(e.Contadores.COO, estornado, false, inicioEstornado);
  EscreveLinha(d.pasta, LinhaAlinhada("COO do documento estornado:", estornado));
  const uint64_t inicioValor = PosicaoFluxo(1);
  const std::string digitosValor = d.Digitos(12);
  const std::string valorTexto = ValorBrancos(digitosValor);
  // The document it names goes with the amount: the builder reverses that one's payment.
  d.Item(43, {valorTexto, estornado});
  std::string valor = SemBrancos(valorTexto);
  std::string meios[2];
  for (int i = 0; i < 2; ++i) {
    const char* rotulo = i == 0 ? "estornado" : "efetivado";
    const std::string& indice = meios[i] = d.Digitos(2);
    if (i == 0) d.EstornoDeclarado(e.Contadores.COO, digitosValor, indice);
    d.Item(43, {indice});
    // The printer moves a payment only to a programmed means (one the coupon did not pay by is
    // told by the builder, which withdraws the coupon with it).
    std::string l = LinhaAlinhada(i == 0 ? NomeFormaPagamento(indice) : NomeFormaPagamento(d, indice), valor);
    Poe(l, 16, rotulo);
    EscreveLinha(d.pasta, l);
  }
  ConfereEstorno(d, estornado, digitosValor, meios[0], meios[1], inicioValor);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  const std::string complemento = d.Texto();
  if (!complemento.empty()) {
    EscreveLinha(d.pasta, complemento);
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  }
  MensagemPromocional(d.pasta, false, true);
  Kestro_MFD_RodapeDocumento(d.pasta, valor, fechamento);
}

}  // namespace kestro::mfd
