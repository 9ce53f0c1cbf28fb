// The Z-report decoder: turns the two FluxoMFD streams that a Z report's code carries
// (header CabecalhoFluxoRZ, no sync marks) into the 48-column listing and the
// RegistroDecodificado items that the engine's Z-report builder consumes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mfd/tabela_itens.h"
#include "platform/export.h"

// pastaSaida: prefix of "MFD.txt"; pastaFluxo2/pastaFluxo1: prefixes of "MFD2.bin" and
// "MFD1.BIN", at most 91 characters each. 1 after item 999 or 888 (abort), 0 after item
// 997 or when a folder is refused.
KESTRO_EXPORT int Kestro_MFD_Decoder(const char* pastaSaida, const char* pastaFluxo2,
                                     const char* pastaFluxo1);

namespace kestro::mfd {

class Decodificador;

// A stream name has room for 99 characters: the folder in front of "MFD2.bin" may take 91.
inline constexpr size_t kTamanhoPastaFluxo = 91;

// One coupon item as the Z-report coupons keep it (the room of each text, NUL included).
struct ItemCupomRZ {
  static constexpr size_t kSalaCodigo = 15, kSalaUnidade = 4, kSalaAliquota = 6,
                          kSalaAcrescimo = 13, kSalaPreco = 10, kSalaQuantidade = 18,
                          kSalaTotal = 13;
  std::string Numero;       // "%03s " form
  std::string Codigo;       // at most 14 characters
  std::string Unidade;      // "%-3s"
  std::string CodigoAliquota;
  std::string TipoAcrescimo;
  std::string Acrescimo;
  std::string PrecoUnitario;
  std::string Quantidade;
  std::string Total;
  char TipoImposto = 0;     // '1' ICMS, '2' ISSQN, 0 for the codes F1 .. NS2
  int64_t Liquido = -1;     // cents the item adds to the subtotal now (-1: not known)
  bool Alterada = false;    // a line after its sale changed it
  bool Cancelada = false;
};

// What the Z-report decoder keeps besides EstadoDecodificador: the coupon's flags and
// items and the texts of the last credit or debit voucher.
struct EstadoRZ {
  static constexpr int32_t kUltimoItem = 999;

  // Decode-wide coupon flags.
  bool Arredondamento = true;   // "T" (true) or "A" in an item sale's first item
  bool Subtotal = true;         // "S" or "N" in the totalling item
  int32_t CasasQuantidade = 0;  // decimals the next item's quantity digits carry
  bool ColunaLarga = false;     // unit price per unit on the next quantity line
  bool Cancelado = false;

  int32_t NumeroItem = 0;
  ItemCupomRZ Item;
  TabelaItens<ItemCupomRZ, kUltimoItem> Itens;  // entries 1 to 999
  std::string TotalTexto;       // total text of the open coupon (digits and comma)
  // What the open coupon's values showed of it: items whose total is price x quantity, a
  // total its subtotal and adjustment explain, and payments read.
  int32_t ItensConferidos = 0;
  bool TotalConferido = false;
  int32_t Pagamentos = 0;
  // The open coupon's sums in cents: what its items come to (known while every line that
  // moved it was read whole), its total once a subtotal line gave one, and its payments.
  int64_t SomaItens = 0;
  bool SomaConhecida = true;
  bool TotalDefinido = false;
  int64_t TotalCentavos = 0;
  int64_t SomaPagamentos = 0;
  std::string DataHoraFechamento;
  // The moment the coupon just read closed (its opening's stamp and its duration; 0: none).
  uint64_t MomentoFechamento = 0;
  // The closing states as the grand total's share the total the coupon's own lines explain: its
  // stream-1 fields were read in place to their end.
  bool FechamentoConferido = false;

  // Credit and debit vouchers.
  std::string FormaPagamentoVoucher;
  std::string ViaVoucher;

  // Where the header's decimals were read (the member's byte; UINT64_MAX: read from a slipped
  // header's block).
  uint64_t ByteCasasDecimais = UINT64_MAX;
  // The one pair the items' totals prove where the pair read holds a digit the printer never
  // uses (set by the first pass).
  std::string CasasProvadas;

  int32_t CRZReducao = 0;      // stated by the last type 3 of this decode (0: none yet)
  int32_t ReducoesSemCRZ = 0;  // type 2 reductions read since it
};

EstadoRZ& EstadoDecodificadorRZ();

// Decode set-up of the coupon flags.
void IniciaCuponsRZ();
// Record types 26 (fiscal coupon) and 62 (passenger ticket): the coupon and its sub-records.
void RegistroCupomRZ(Decodificador& d, int tipo);

// When the printer on the driver's port is the one whose serial number the header carries,
// its CRZ becomes the decode's CRZ text and counter. Silent on every failure.
void VerificaImpressoraRZ(const std::string& numeroSerie);

}  // namespace kestro::mfd
