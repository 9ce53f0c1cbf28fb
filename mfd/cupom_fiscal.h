// The fiscal coupon family of the newer detail-tape decoder: the Z reduction, the X reading,
// the fiscal coupon and its passenger-ticket twin, the additional coupon and the coupon
// cancellation. Their record readers, the coupon state they share, and the layout helpers.
#pragma once
#include "mfd/linhas_listagem.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mfd/decodificador.h"
#include "mfd/documentos_mfd.h"
#include "mfd/tabela_itens.h"

namespace kestro::mfd {

// Record readers (the X reading and the cancellation tell their variants by the record type).
void Registro02(Decodificador& d);
void RegistroLeituraX(Decodificador& d);      // 4 to 7, 48, 49
void Registro26(Decodificador& d);
void Registro27(Decodificador& d);
void Registro28(Decodificador& d);
void RegistroCancelamentoCupom(Decodificador& d);  // 29, 30
void Registro62(Decodificador& d);

// Back to the start of a decode: coupon state, the CRZ reading's first COO, the ticket texts.
void IniciaCuponsMFD();

// The decimals in force were read from the header at stream-1 offset `byte` (the quantity's
// digit there, the price's after it): the first items' totals confirm or settle them.
void CasasDecimaisDoCabecalho(uint64_t byte);
// After a slip of the header, the decimals as each place of it left reads them ('?' a byte
// unknown): the only pairs the items' totals may choose from. porLugar: as the slip at each byte
// of the block (from `inicio`) would read them, to name where the proved pair puts it.
void LeiturasCasasDoCabecalho(const std::vector<std::string>& leituras, const std::vector<std::string>& porLugar,
                              uint64_t inicio);
// A record set the decimals: the printer's own, nothing to settle.
void CasasDecimaisDoRegistro();
// The printer data just read restates the decimals that were in force before it (`emVigor`):
// where those had been settled, they are a second witness among the pairs its items allow.
void CasasDecimaisDosDados(const std::array<char, 2>& emVigor);

// One entry of TabelaItensCupom, the texts its item line stored.
struct ItemCupom {
  bool presente = false;
  std::string numero, codigo, unidade, descricao, imposto, tipoAjuste, ajuste, preco, quantidade,
      valor;
  char tipoImposto = 0;  // '1' ICMS, '2' ISSQN, 0 for a totalizer code
  // In cents, for the coupon's arithmetic: what the item adds to the subtotal now, its
  // discount and surcharge still standing (-1: unknown) and the last of each given, and its
  // price (digits) with the decimals shown.
  int64_t liquido = 0, desconto = 0, acrescimo = 0, ultimoDesconto = 0, ultimoAcrescimo = 0;
  uint64_t precoDigitos = 0;
  int casasPreco = 0, casasQuantidade = 0;  // 0: decimals of no known meaning, not checked
  bool cancelado = false;
  int indiceImposto = 0;    // its tax index's value, 0 when not digits
  uint64_t ondeIndice = 0;  // ... and where it was read in stream 1
};

inline constexpr int kMaiorItemCupom = 999;

// What a coupon keeps besides its item table.
struct DadosCupomAberto {
  std::string indicador = "A";   // rounding of the next item: "T" cut, "A" round
  int casasQuantidade = 0;       // quantity decimals of the next item
  bool casasDoSubcodigo = false;  // ...given by the coupon's sub-code 18, not the header
  bool layoutPreco = true;       // unit price shown with the currency and unit
  bool colunaLarga = false;      // tax column three to the right (never cleared in a decode)
  bool cancelado = false;
  int32_t pagamentos = 0;
  uint64_t somaPagamentos = 0;   // cents
  std::array<int64_t, 22> pagoPorMeio{};  // cents paid by each means (index 0 to 21), as reversals left them
  bool totalDefinido = false;    // a subtotal line (8 or 9) came in this coupon
  int64_t totalCentavos = 0;
  std::string totalExibido;      // the total with comma, as the total line shows it
  int64_t somaItens = 0;         // cents: the items' net amounts, as the subtotal adds them
  std::string abertura;          // opening time stamp (10 digits)
  std::string retornoEnergia;    // power-return time stamp of sub-code 12
};

struct CupomAberto : DadosCupomAberto {
  TabelaItens<ItemCupom, kMaiorItemCupom> itens;  // entries 1 to 999
  // As a new coupon, keeping the tax column's width (never cleared in a decode).
  void Reinicia() {
    const bool larga = colunaLarga;
    static_cast<DadosCupomAberto&>(*this) = DadosCupomAberto{};
    colunaLarga = larga;
    itens.Limpa();
  }
};

struct EstadoCupons {
  CupomAberto cupom;
  std::string primeiroCOOCRZ = "00000000";  // first COO of a reading asked by CRZ
  std::string percurso, poltrona;            // of the last passenger ticket
  DocumentoCancelavel ultimoCupom;           // its COO, CCF and total
  std::array<int64_t, 22> pagoUltimoCupom{};  // what it paid by each means, as reversals left it
};

EstadoCupons& Cupons();

// ---- layout and amount helpers shared by the coupon units ----

// `texto` ending at column 47 of a 48-column line.
void AlinhaDireita(std::string& linha, std::string_view texto);
// The whole text and a line end, not cut to 48 columns.
void GravaLinhaInteira(const std::string& pasta, std::string_view texto);
// The line `texto` with the given line end: "}\r\n" when fechada, "\r\n" otherwise.
void EscreveLinhaFim(const std::string& pasta, std::string_view texto, bool fechada);

// Digits with the comma before the last two.
std::string ComVirgula(std::string digitos);
// Digits with the comma before the last two, leading zeros blanked.
std::string ValorBranqueado(std::string digitos);
// Integer part of an amount text (blanks and zeros ahead allowed).
int64_t ParteInteira(std::string_view valor);
// Value of a digit field (0 when empty); fields are at most 18 digits.
uint64_t ValorDigitos(std::string_view digitos);
bool SoZeros(std::string_view texto);
// The 19-character date-time text of seconds since 01/01/2000.
std::string DataHoraDe(std::string_view segundos);
// The date-time text of a time stamp plus a duration.
std::string DataHoraMais(std::string_view carimbo, std::string_view duracao);
// The stored message after a document: its halves from columns 3 and 5, then a separator.
void BlocoMensagemPromocional(const std::string& pasta);

// The remaining-reductions warnings of the Z reduction and the X reading.
struct AvisoReducoes {
  int32_t restantes = 0;
  bool memoriaFiscal = false;
  bool fitaDetalhe = false;
};
AvisoReducoes LeReducoesRestantes(Decodificador& d);

}  // namespace kestro::mfd

namespace kestro::mfd {

// Coupon lines the fiscal coupon (type 26) and the passenger ticket (type 62) share; `bilhete`
// selects the ticket's variant where the two differ. An index without a place in its table
// stores nothing: the line is read whole and its items handed as read.
void CupomDescontoItem(Decodificador& d);                   // 4
void CupomCancelaAjusteItem(Decodificador& d, bool bilhete);  // 5
void CupomCancelaItem(Decodificador& d, bool bilhete);        // 6
void CupomCancelaParcial(Decodificador& d, bool bilhete);     // 7
void CupomSubtotal(Decodificador& d, bool bilhete);           // 8
void CupomCancelaAjusteSubtotal(Decodificador& d);          // 9
void CupomPagamento(Decodificador& d, bool bilhete);          // 10
void CupomCancelado(Decodificador& d);                      // 11
void CupomFaltaEnergia(Decodificador& d, bool bilhete);       // 12
void CupomEstorno(Decodificador& d);                        // 14
void CupomFechamento(Decodificador& d, int subcodigo, bool bilhete);  // 13, 15
// The next line's sub-code: its two digits, -1 when they are not digits (or the input ended).
int LeSubcodigoCupom(Decodificador& d);
// Runs one of the shared lines above (4 to 15). True while the record goes on; false when it
// ended: at a closing, or at a sub-code that is not a shared line, after handing the item
// that tells the builder the coupon ended without its closing.
bool LinhaComumCupom(Decodificador& d, int subcodigo, bool bilhete);
// The tax text and kind of a tax index ("01" to "28"); false for an index outside the tables.
bool TextoImposto(std::string_view indice, std::string& texto, char& tipo);
// The last index of an item's rate: the 16 slots, then the other totalizers.
inline constexpr int kMaiorIndiceImposto = 28;
// A sale on a rate slot (index "01" to "16") that the header or printer data left unprogrammed
// (five zeros) is damage: no printer sells on it. Not judged while the header is in doubt.
bool AliquotaNaoProgramada(Decodificador& d, std::string_view indice);
// The same told for item `item` of the open document, the index read at stream-1 offset inicio.
void ConfereAliquotaItem(Decodificador& d, std::string_view indice, std::string_view item, uint64_t inicio);
// The item number as "%03s " (zero-filled, then a blank).
std::string TextoNumeroItem(int32_t numero);
// The TabelaItensCupom entry of an item number; for a number outside 1 to 999 (logged) a
// scratch entry, empty, that nothing reads later.
ItemCupom& EntradaItem(Decodificador& d, int32_t numero);

// ---- the coupon's arithmetic ----
// Amounts that must add up, on digit fields read whole (a field the input cut short is the
// cut, told as such). A line whose amounts disagree is damage read in step: the coupon is
// withdrawn alone, with a warning naming the byte where the line's amounts start.

// The cents a printer may have written for a value of `casas` decimals (two or more): cut
// ('T'), rounded ('A'; on an exact half either way), or either (any other mode).
struct FaixaCentavos {
  int64_t de = 0, ate = 0;
  bool Contem(int64_t v) const { return v >= de && v <= ate; }
};
FaixaCentavos CentavosDe(unsigned __int128 valor, int casas, char modo);
// A percentage's amount (quanto, cents) on a base in cents, cut or rounded, from its field.
bool PercentualExplica(int64_t base, std::string_view campo, int64_t quanto);
// The open document's amounts disagree: told with its COO, what (a format taking the item
// number, when one is given) and stream-1 offset inicio.
void Discordam(Decodificador& d, uint64_t inicio, const char* oque, std::string_view item = {});
// Cents of a digit field read whole (of the layout's width), or -1.
int64_t CentavosLidos(std::string_view digitos, size_t largura);
// A subtotal line (12-digit fields): the subtotal is what the items come to, or the total an
// earlier adjustment left (anterior, when one came); the total is the subtotal less or plus
// the adjustment of kind 0 to 3.
void ConfereSubtotal(Decodificador& d, int64_t somaItens, const int64_t* anterior, std::string_view subtotal,
                     int tipo, bool tipoLido, std::string_view campoAjuste, std::string_view total, uint64_t inicio);
// A record about the last document of its kind (a cancellation, the additional coupon) that
// names it by its COO states its number and amount as that document ended (fields as read;
// an empty one is not compared).
void ConfereDocumentoCancelado(Decodificador& d, const DocumentoCancelavel& ultimo, std::string_view coo,
                               std::string_view numero, std::string_view valor, uint64_t inicio);
// A payment reversal (type 43) naming the last coupon by its COO moves at most what that coupon
// paid by the reversed means, and never more than its total: a larger amount was misread
// (fields as read; `inicio` the amount's offset). Kept, the move counts for a later reversal of
// the same coupon.
void ConfereEstorno(Decodificador& d, std::string_view coo, std::string_view valor, std::string_view de,
                    std::string_view para, uint64_t inicio);
// A payment means' index (two digits, just read) as a payment or a reversal states it: its name;
// out of the table, or a slot without a name in a table that has names, is damage.
std::string NomeFormaPagamento(Decodificador& d, const std::string& indice);
// A sold item's net amount (valor, 11 digits) against its gross (none when the layout's
// decimals have no known meaning) and its own adjustment: kind 0 to 3 and the field of 11
// digits. The entry takes the item's amounts; the coupon's sum of items grows by the net.
void ConfereVenda(Decodificador& d, ItemCupom& it, const FaixaCentavos* bruto, int tipo, std::string_view campoAjuste,
                  std::string_view valor, uint64_t inicio);

}  // namespace kestro::mfd
