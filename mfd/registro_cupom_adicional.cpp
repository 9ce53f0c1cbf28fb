// Record types 27 and 28, the additional coupon printed after a fiscal coupon (with the
// ticket data or the engine's rate breakdown), and 29 and 30, the cancellation of a fiscal
// coupon printed as a document of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/dados_impressora.h"
#include "mfd/estado_decodificador.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Copies a fixed 30-byte field up to its first NUL byte, or all 30 bytes when there is none, so an
// unterminated field never reads past its end.
std::string Campo30(const char (&campo)[30]) { return std::string(campo, strnlen(campo, sizeof campo)); }

// The engine's rate breakdown, two entries a line, up to the first empty label.
void Aliquotas(const std::string& pasta) {
  SaidaAtual().AguardaConsumidor();  // the engine sent them at the closing of the coupon before
  const AliquotaDevolvida* a = AliquotasDevolvidas();
  std::string linha;
  for (int i = 0; i < kAliquotasDevolvidas; ++i) {
    std::string rotulo = Campo30(a[i].nome);
    // The first empty label ends the table, and any entries after it are not listed.
    if (rotulo.empty()) break;
    std::string centrado;
    Kestro_MFD_CentralizaTexto(centrado, rotulo, 7);
    std::string valor = Campo30(a[i].valor);
    Kestro_MFD_BrancoZerosEsquerda(valor, " ");
    char largo[64];
    // Right-aligns the blanked value in 13 columns.
    std::snprintf(largo, sizeof largo, "%13s", valor.c_str());
    // Even entries start a fresh blank line at column 0, and odd entries go at column 26 and then
    // flush it. For example, entry 1 puts its label in columns 26–32, '=' at 33 and its value in
    // 35–47.
    const bool primeira = i % 2 == 0;
    if (primeira) linha.assign(kColunasListagem, ' ');
    const size_t coluna = primeira ? 0 : 26;
    Poe(linha, coluna, centrado.substr(0, 7));
    linha[coluna + 7] = '=';
    Poe(linha, coluna + 9, largo);
    if (!primeira) {
      EscreveLinha(pasta, linha);
      linha.clear();
    }
  }
  // An odd number of entries leaves the last one's half-line unwritten, and this line writes it.
  if (!linha.empty()) EscreveLinha(pasta, linha);
}

// Printed right after its coupon (no document between them): that coupon's CCF, COO and total.
void ConfereCupomAdicional(Decodificador& d, std::string_view ccf, std::string_view coo, std::string_view total,
                           uint64_t inicio) {
  const DocumentoCancelavel& cupom = Cupons().ultimoCupom;
  // The check runs only when the previous coupon's COO is still the current COO counter, meaning
  // no document came between them. Both numbers must also have been read with all six digits, and
  // the record must not have been withdrawn. Otherwise nothing is reported.
  if (cupom.coo != EstadoMFD().Contadores.COO || ccf.size() != 6 || coo.size() != 6 || d.RegistroRetirado()) return;
  // The read COO is compared with the coupon's COO modulo 1000000. For example, COO 1234567
  // matches "234567".
  if (ValorDigitos(coo) == static_cast<uint64_t>(cupom.coo % 1000000)) {
    // Compares the CCF as the document number and the total. In the ticket path the total is
    // empty, so only the CCF is compared.
    ConfereDocumentoCancelado(d, cupom, coo, ccf, total, inicio);
    return;
  }
  char texto[96];
  std::snprintf(texto, sizeof texto, "cupom adicional nao confere com o cupom COO %06d", cupom.coo % 1000000);
  Discordam(d, inicio, texto);
}

}  // namespace

void Registro27(Decodificador& d) {
  auto& e = EstadoMFD();
  const auto& dd = e.Dados;
  const std::string& pasta = d.pasta;
  const std::string carimbo = d.Carimbo();
  // Set from this record's own timestamp before any of its lines is written.
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  const std::string dataHora = DataHoraDe(carimbo);
  if (!dd.CNPJ.empty()) EscreveLinha(pasta, "CNPJ: " + dd.CNPJ);
  if (!dd.IE.empty()) EscreveLinha(pasta, "IE: " + dd.IE);
  if (!dd.IM.empty()) EscreveLinha(pasta, "IM: " + dd.IM);
  EscreveLinha(pasta, e.LinhaSeparadora);
  EscreveLinha(pasta, Linha48("          C_U_P_O_M_ _A_D_I_C_I_O_N_A_L_        "));
  EscreveLinhaEmBranco(pasta);

  std::string coo;
  // In ticket form the record gives CCF and COO but no total. The route and seat shown come from
  // the coupon state, not from this record.
  if (e.Bilhete != 0) {
    // Taken before the CCF is read, so a mismatch points at the CCF's first byte in stream 1.
    const uint64_t inicio = PosicaoFluxo(1);
    const std::string ccf = d.Digitos(6);
    coo = d.Digitos(6);
    ConfereCupomAdicional(d, ccf, coo, {}, inicio);
    e.TextosCont.CCF = ccf;
    e.TextosCont.COO = coo;
    EscreveLinha(pasta, "CCF:" + ccf + "                            COO:" + coo);
    EscreveLinha(pasta, "PERCURSO:" + Cupons().percurso);
    EscreveLinha(pasta, "POLTRONA:" + Cupons().poltrona);
    // Skips a 12-digit field that the ticket form does not list.
    d.Pula({12});
  } else {
    const uint64_t inicio = PosicaoFluxo(1);
    const std::string ccf = d.Digitos(6);
    std::string linha(kColunasListagem, ' ');
    Poe(linha, 0, "Número do Cupom Fiscal (CCF):");
    AlinhaDireita(linha, ccf);
    EscreveLinha(pasta, linha);
    coo = d.Digitos(6);
    e.TextosCont.COO = coo;
    linha.assign(kColunasListagem, ' ');
    Poe(linha, 0, "COO do Cupom Fiscal:");
    AlinhaDireita(linha, coo);
    EscreveLinha(pasta, linha);
    const std::string total = d.Digitos(12);
    Kestro_MFD_LinhaValor(pasta, "Valor total da operação  R$", ValorBranqueado(total));
    // Runs only once the total has been read, so the total is compared as well.
    ConfereCupomAdicional(d, ccf, coo, total, inicio);
    Aliquotas(pasta);
  }
  EscreveLinhaEmBranco(pasta);
  std::string fab(kColunasListagem, ' ');
  Poe(fab, 0, "FAB:");
  Poe(fab, 4, dd.NumeroSerie);
  Poe(fab, 28, dataHora);
  // The 'V' in the last column marks daylight saving time.
  if (dd.EmHorarioVerao()) fab[47] = 'V';
  EscreveLinha(pasta, fab);
  e.TresLinhasBrancas = 1;
  d.Item(27, {dataHora, e.TextosCont.GNF, coo});
}

void Registro28(Decodificador& d) {
  auto& e = EstadoMFD();
  const std::string carimbo = d.Carimbo();
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48("                CUPOM ADICIONAL                 "));
  Kestro_MFD_CabecalhoGNF(DataHoraDe(carimbo), d.pasta);
  // The CCF, COO and total fields (10, 6, 6 and 12 digits) are skipped without being listed.
  d.Pula({10, 6, 6, 12});
}

void RegistroCancelamentoCupom(Decodificador& d) {
  auto& e = EstadoMFD();
  const std::string& pasta = d.pasta;
  if (d.VersaoEmDuvida()) d.RetiraPelaVersao(d.InicioRegistro());
  Kestro_MFD_IncrementaContador(1);
  // From printer version 10500, read as digits, the CCF text is taken from the current counter.
  // Older versions step counter 3 instead.
  if (ValorDigitos(e.Dados.Versao) >= 10500) {
    char ccf[24];
    std::snprintf(ccf, sizeof ccf, "%06d", e.Contadores.CCF);
    e.TextosCont.CCF = ccf;
  } else {
    Kestro_MFD_IncrementaContador(3);
  }
  Kestro_MFD_IncrementaContador(6);

  const std::string carimbo = d.Carimbo();
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(pasta);
  const std::string dataHora = DataHoraDe(carimbo);
  d.Item(29, {dataHora, e.TextosCont.CCF, e.TextosCont.COO});
  Kestro_MFD_CabecalhoCCF(dataHora, pasta);
  EscreveLinha(pasta, e.LinhaSeparadora);
  EscreveLinha(pasta, "           C_U_P_O_M_ _F_I_S_C_A_L_               ");
  EscreveLinha(pasta, "           C_A_N_C_E_L_A_M_E_N_T_O_               ");
  EscreveLinha(pasta, e.LinhaSeparadora);

  // Type 29 gives a duration that is added to the timestamp. For example, timestamp 1000 plus
  // duration 60 gives 1060 seconds. The other type gives 7 digits, then a second timestamp for the
  // closing.
  const std::string duracao = e.TipoRegistro == 29 ? d.Duracao(carimbo) : d.Digitos(7);
  const std::string fechamento =
      e.TipoRegistro == 29 ? DataHoraMais(carimbo, duracao) : DataHoraDe(d.Carimbo());
  d.PulaTextos(3);
  Kestro_MFD_LinhaNumero(pasta, "Cancelamento de Cupom Fiscal (CCF):", d.Numero(6), 6);
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string cooCancelado = d.Digitos(6);
  d.ConfereReferencia(e.Contadores.COO, cooCancelado, true);
  d.CupomCanceladoNoDia(static_cast<int32_t>(ValorDigitos(cooCancelado)));
  Kestro_MFD_LinhaNumero(pasta, "COO do Cupom Fiscal cancelado:", static_cast<int>(ValorDigitos(cooCancelado)), 6);
  d.Item(29, {cooCancelado});
  const std::string total = d.Digitos(12);
  Kestro_MFD_LinhaValor(pasta, "Valor total da operação  R$", ValorBranqueado(total));
  // An empty number skips the CCF comparison, so only the cancelled COO and the total are weighed
  // against the last coupon.
  ConfereDocumentoCancelado(d, Cupons().ultimoCupom, cooCancelado, {}, total, inicio);
  const std::string desconto = d.Digitos(12);
  // The cancelled discount is listed only when it is nonzero.
  if (ValorDigitos(desconto) > 0) Kestro_MFD_LinhaValor(pasta, "Desconto Cancelado R$", ValorBranqueado(desconto));
  Kestro_MFD_LinhaNumero(pasta, "Quantidade de CCD cancelados:", d.Numero(4), 4);
  EscreveLinha(pasta, e.LinhaSeparadora);
  std::string gt = e.Dados.GTInicioDia;
  Kestro_MFD_RodapeDocumentoAntigo(pasta, gt, fechamento);
}

}  // namespace kestro::mfd
