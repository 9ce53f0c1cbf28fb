// What the document records of the detail tape share beyond the frame: the kept lines of
// the last credit or debit voucher, the line table of the open non-fiscal voucher, the
// per-totalizer use counters, and the small text and line helpers these records use.
#pragma once
#include "mfd/linhas_listagem.h"
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mfd/decodificador.h"

namespace kestro::mfd {

// ---- credit and debit vouchers (types 31 to 37) ----

struct ComprovanteCredito {
  // Kept listing lines of the last voucher or reversal, for its copies and reprints. A
  // reversal keeps its consumer texts where a voucher keeps its value lines.
  std::string linhaCOO, linhaCompra, linhaPagamento, linhaParcelas;
  std::string linhaCNPJ, linhaNome, linhaEndereco;
  std::string linhaForma;  // the centred, expanded payment-mean name
  std::string linhaCDC;
  std::string cooEstornado, valorEstornado;
  std::string tipo;        // "CCD", "ESTORNO", or empty before the first voucher
  std::string via;         // "1" or empty
  std::string nomeForma;
  std::string valor;       // payment value of the voucher
  std::vector<std::string> textos;  // the voucher's free-text lines

  // Free-text lines kept for a reprint; more are written but not kept.
  static constexpr size_t kMaxTextos = 100;
  static constexpr size_t kTamanhoTexto = 650;
};

// ---- non-fiscal voucher (type 38) ----

struct LinhaCNF {
  std::string subcodigo;     // "02", "05", "06", "08", "09", "10", "14"
  std::string indice;        // totalizer (02) or payment-means (10) index, as read
  std::string valorItem;     // 02: amount with comma, trimmed ("0,00" once cancelled)
  char tipoAjuste = 0;       // 02: 'A' or 'D'; 09: the cancelled kind
  std::string valorAjuste;   // 02: the item's own adjustment, with comma (may be signed)
  bool ajusteCancelado = false;  // 02: the item's adjustment was cancelled by sub-code 5
  std::string parteDesconto, parteAcrescimo;  // 02: shares of a subtotal adjustment
  float numDesconto = 0, numAcrescimo = 0;
  std::string numero;        // 05, 06: item number as read
  std::string valor;         // 05, 06, 09: cancelled amount; 10: payment; 14: exchanged
  std::string subtotal, total;  // 08 (09: new total in `total`)
  std::string valorTrocado;  // 10: amount moved to another means by sub-code 14
  std::string indiceNovo;    // 14: means used instead (`indice`: means given back)
};

struct ComprovanteNaoFiscal {
  static constexpr int kLinhas = 50;
  std::array<LinhaCNF, kLinhas> linhas;
  LinhaCNF descarte;  // where the lines beyond the table go
  int indiceLinha = 0;
  int quantidadeItens = 0;
  int numeroItem = 0;
  int64_t maiorValor = 0;  // cents
  std::string indiceMaior;
  int64_t somaItens = 0;   // cents: items net of their adjustments, total until a subtotal line
  std::string carimbo;
  std::string subtotalDigitos;
  int tipoAjuste = 0;
  std::string textoAjuste, valorDesconto, valorAcrescimo;
  int64_t total = 0;       // cents
  bool totalDefinido = false;
  double taxaRateio = 0;
  int64_t somaPagamentos = 0;
  int quantidadePagamentos = 0;
  std::string nomePagamento;
  std::array<std::string, 2> linhasTroca;
  std::string troco;
  bool cancelado = false;
  bool linhaTotalEscrita = false;
  bool fim = false;
  bool mensagemGuardada = false;

  LinhaCNF& Atual() {
    if (indiceLinha >= 0 && indiceLinha < kLinhas) return linhas[static_cast<size_t>(indiceLinha)];
    descarte = LinhaCNF{};
    return descarte;
  }
  const LinhaCNF* Anterior() const {
    const int i = indiceLinha - 1;
    return i >= 0 && i < kLinhas ? &linhas[static_cast<size_t>(i)] : nullptr;
  }
  int64_t Total() const { return totalDefinido ? total : somaItens; }
};

// The last document a cancellation may cancel, as it ended: its COO (-1: none yet), its
// own number (CCF or GNF) and its amount in cents.
struct DocumentoCancelavel {
  int32_t coo = -1;
  int32_t numero = 0;
  int64_t valor = 0;
};

struct EstadoDocumentos {
  ComprovanteCredito ccd;
  ComprovanteNaoFiscal cnf;
  DocumentoCancelavel ultimoNaoFiscal;  // voucher, withdrawal or supply
  std::array<int32_t, 21> usoTotalizador{};  // per totalizer index, over the whole decode
  bool mensagemGuardada = false;  // a management report stored its text
};

EstadoDocumentos& DocumentosMFD();
// Decode set-up: nothing of the last decode's vouchers carries over.
void IniciaDocumentos();

// ---- readers of the document records ----

void Registro31(Decodificador& d);
void Registro32(Decodificador& d);  // types 32 and 33
void Registro35(Decodificador& d);
void Registro37(Decodificador& d);
void Registro38(Decodificador& d);
void Registro39(Decodificador& d);
void Registro41(Decodificador& d);
void Registro42(Decodificador& d);
void Registro43(Decodificador& d);
void Registro45(Decodificador& d);
void Registro46(Decodificador& d);
void Registro47(Decodificador& d);
void Registro57(Decodificador& d);
void Registro58(Decodificador& d);

// Line handlers of the non-fiscal voucher: subtotal and its adjustment (8), its
// cancellation (9), payment (10), exchange of means (14), closings (13, 15), the voucher
// cancelled (11) with the replay of its lines as undo items.
void SubtotalCNF(Decodificador& d);
void CancelaAjusteCNF(Decodificador& d);
void PagamentoCNF(Decodificador& d);
void TrocaFormaCNF(Decodificador& d);
void FechamentoCNF(Decodificador& d, bool mensagemGuardada);
void CancelamentoCNF(Decodificador& d);
// The undo items of a cancelled voucher (308, 600, 900, 100, 130; "39" adds 15).
void Kestro_MFD_ItensCancelamentoCNF(Decodificador& d, std::string_view origem);

// ---- helpers ----

// Seconds since 01/01/2000 as "dd/mm/yyyy hh:mm:ss".
std::string DataHoraTexto(std::string_view carimbo);
// The closing moment: the opening's seconds plus the duration, as a date-time text.
std::string FechamentoTexto(std::string_view carimbo, std::string_view duracao);
// The interval test of a document and its owner header.
void AbreDocumento(const Decodificador& d, std::string_view carimbo);
// The name of a payment means ("Dinheiro" for 1); empty outside the table.
std::string NomeFormaPagamento(std::string_view indice);
// The name of a non-fiscal totalizer; empty outside the table.
std::string NomeTotalizador(std::string_view indice);
// A voucher's totalizer or payment-means index read at stream-1 offset inicio, `nome` the name
// it gives: both tables are numbered from 1 (slot 0 has no name), so 00 or an index past the
// table is another digit read in its place, and so is a slot with no name in a table that has
// names (the printer uses only those programmed). The voucher goes (marked layout).
void ConfereIndiceCNF(Decodificador& d, const char* oque, std::string_view indice, uint64_t inicio,
                      std::span<const std::string> nomes, const std::string& nome);
// The last slot of the payment means is the change the printer books at the closing: no
// payment or exchange names it, so an index that does is another digit read in its place.
void ConfereMeioNaoTroco(Decodificador& d, std::string_view indice, uint64_t inicio);
// Digits with a comma before the last two, leading zeros blanked (one before the comma stays).
std::string ValorBrancos(std::string digitos);
// Digits read as a number and written back with the comma ("000000001234" -> "12,34").
std::string ValorNumerico(std::string_view digitos);
// Cents of an amount text ("-10,00", "  5,5", "0,05"); blanks and a sign allowed.
int64_t Centavos(std::string_view valor);
// Cents as an amount text with comma ("-0,05", "12,34").
std::string TextoCentavos(int64_t centavos);
std::string SemBrancos(std::string texto);
// "%f" of a value with a comma, cut after two decimals (5.0 -> "5,00").
std::string DuasCasas(double valor);
// A blank line with `esquerda` from column 1 and `direita` ending at column 48.
std::string LinhaAlinhada(std::string_view esquerda, std::string_view direita);
// " T_O_T_A_L_ _ _R_$_" with the expanded amount at its right and the leader between.
std::string LinhaTotal(std::string_view totalTexto);
// The stored message: its first half from column 4, the second from column 6 unless blank;
// a separator before (management report) or after (vouchers) when asked.
void MensagemPromocional(const std::string& pasta, bool separadorAntes, bool separadorDepois);
// The grand total of the day, for the footers (they trim their copy).
std::string GTDia();
// The pending power-failure line of the footer.
void FaltaEnergia(std::string_view rotulo, std::string_view carimbo);
void LogSubcodigo(std::string_view subcodigo);

}  // namespace kestro::mfd
