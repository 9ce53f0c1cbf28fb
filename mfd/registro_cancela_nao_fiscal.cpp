// Cancellation of a non-fiscal voucher (type 39): its text and items, and, right after a
// withdrawal or supply, the item that tells the engine which of the two was cancelled.
#include <cstdlib>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {

// Decodes record type 39, the cancellation of a non-fiscal voucher. It steps counters 1 and 2,
// opens the document, writes the GNF header and the cancellation title, and sends item 39 three
// times: date and counter texts, then the cancelled COO, then value and discount. The fields come
// in a fixed order: GNF (6 digits), COO (6, checked against the COO counter and against the last
// non-fiscal document), value (12), discount (12) and CCD count (4). The discount line appears
// only when the discount is above zero. After counter 7 and the footer, a pending withdrawal or
// supply mark sends item 390, with withdrawal taking precedence when both are set. Both marks are
// then cleared so that no later cancellation repeats the item.
void Registro39(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  const std::string carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48("    C_O_M_P_R_O_V_A_N_T_E__N_Ã_O__F_I_S_C_A_L   "));
  EscreveLinha(d.pasta, Linha48("             C_A_N_C_E_L_A_M_E_N_T_O            "));
  d.Item(39, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});
  EscreveLinha(d.pasta, e.LinhaSeparadora);

  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  const std::string gnf = d.Digitos(6);
  EscreveLinha(d.pasta, LinhaAlinhada("GNF do comprovante cancelado:", gnf));
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string coo = d.Digitos(6);
  d.ConfereReferencia(e.Contadores.COO, coo, true);
  d.Item(39, {coo});
  EscreveLinha(d.pasta, LinhaAlinhada("COO do comprovante cancelado:", coo));
  const std::string digitos = d.Digitos(12);
  ConfereDocumentoCancelado(d, DocumentosMFD().ultimoNaoFiscal, coo, {}, digitos, inicio);
  const std::string valor = ValorNumerico(digitos);
  EscreveLinha(d.pasta, LinhaAlinhada("Valor da operação  R$        ", valor));
  const std::string desconto = ValorNumerico(d.Digitos(12));
  d.Item(39, {valor, desconto});
  if (Centavos(desconto) > 0) EscreveLinha(d.pasta, LinhaAlinhada("Valor do desconto cancelado  R$", desconto));
  EscreveLinha(d.pasta, LinhaAlinhada("Quantidade de CCD cancelados: ", d.Digitos(4)));
  EscreveLinha(d.pasta, e.LinhaSeparadora);

  Kestro_MFD_IncrementaContador(7);
  std::string vazio;
  Kestro_MFD_RodapeDocumento(d.pasta, vazio, fechamento);
  if (e.MarcaSangria != 0 || e.MarcaSuprimento != 0) {
    d.Item(390, {valor, e.MarcaSangria != 0 ? "SANGRIA" : "SUPRIMENTO"});
    e.MarcaSangria = e.MarcaSuprimento = 0;
  }
}

}  // namespace kestro::mfd
