// Withdrawal and supply vouchers (types 41, 42, 57, 58): their text and items, and the
// one counter the engine hands back after booking them, shown after "CON:".
#include <cstdlib>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/totalizadores_relatorio.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

struct TipoVoucher {
  bool sangria;
  bool energia;  // one more 10-digit field: the power-return moment (used by 42 only)
};

// The counter after "CON:": the value of the consumer's pairs, zero-filled to four digits.
// A wait released by an abort or finalise leaves it empty; the decode then ends.
// A counter the consumer could not count (0: the voucher itself counts one), or one it hands
// only once the record's doubt is settled, is no counter the printer printed: blanks stand in
// its place.
std::string ContadorDevolvido() {
  std::string valor;
  bool recebido = false;
  for (int i = 0; i < kestro::kParesSangriaSuprimento; ++i) {
    ParTotalizador par;
    if (!SaidaAtual().TomaTotalizador(par)) break;
    valor = par.Valor;
    recebido = true;
  }
  fmt::PreencheTexto(valor, 4, '0', true);
  const bool semContador =
      recebido ? valor.find_first_not_of('0') == std::string::npos : SaidaAtual().TotalizadorAdiado();
  if (semContador) return std::string(8, ' ');
  return "CON:" + valor;
}

void Voucher(Decodificador& d, int tipo, TipoVoucher t) {
  auto& e = kestro::EstadoMFD();
  (t.sangria ? e.MarcaSangria : e.MarcaSuprimento) = 1;
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  const std::string carimbo = d.Carimbo();
  AbreDocumento(d, carimbo);
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  const int32_t codigo = t.sangria ? 41 : 57;
  d.Item(codigo, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});
  const std::string fechamento = FechamentoTexto(carimbo, d.Duracao(carimbo));
  if (t.energia) {
    const std::string retorno = d.Carimbo();
    if (tipo == 42) {
      d.ConfereRetornoEnergia(retorno, PosicaoFluxo(1) - 10);
      FaltaEnergia("FALTA ENERGIA - RETORNO: ", retorno);
    }
  }
  const uint64_t ondeValor = PosicaoFluxo(1);
  const std::string digitos = d.Digitos(12);
  const std::string valor = ValorBrancos(digitos);
  d.AnotaNaoFiscal(tipo, digitos, ondeValor);
  DocumentosMFD().ultimoNaoFiscal = {e.Contadores.COO, e.Contadores.GNF, static_cast<int64_t>(ValorDigitos(digitos))};
  d.PulaTextos(1);
  d.FimDeCampos();  // whole and in step before the consumer books it
  d.ItemEmPasso(codigo, {valor});  // the counter comes back after it

  EscreveLinha(d.pasta, "--------------------------------------------------");
  EscreveLinha(d.pasta, Linha48("    N_Ã_O_ É_ _D_O_C_U_M_E_N_T_O__F_I_S_C_A_L   "));
  EscreveLinha(d.pasta, Linha48("    C_O_M_P_R_O_V_A_N_T_E__N_Ã_O__F_I_S_C_A_L   "));
  EscreveLinhaEmBranco(d.pasta);
  Kestro_MFD_LinhaDoisValores(d.pasta, t.sangria ? "001 Sangria" : "002 Suprimento", ContadorDevolvido(), valor);
  EscreveLinha(d.pasta, "                  ------------------------------");
  EscreveLinha(d.pasta, LinhaTotal(SemBrancos(valor)));
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  MensagemPromocional(d.pasta, false, true);
  std::string gt = GTDia();
  if (t.sangria) Kestro_MFD_RodapeDocumentoAntigo(d.pasta, gt, fechamento);
  else Kestro_MFD_RodapeDocumento(d.pasta, gt, fechamento);
}

}  // namespace

void Registro41(Decodificador& d) { Voucher(d, 41, {true, false}); }
void Registro42(Decodificador& d) { Voucher(d, 42, {true, true}); }
void Registro57(Decodificador& d) { Voucher(d, 57, {false, false}); }
void Registro58(Decodificador& d) { Voucher(d, 58, {false, true}); }

}  // namespace kestro::mfd
