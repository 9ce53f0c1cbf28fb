// Printer register caches and programming tables: the programmed tax rates and names
// (TabelasProgramadasECF) and the cached answers of the configuration, COO/GT, fiscal and
// non-fiscal registers (ctESC229/237/240/244), each translated into the layout of the QM190
// answers and valid until a printing command may have changed it; the lookups of names and
// rates in them, the registers saved before a Z reduction, the document-state check and
// the automatic programming of "Dinheiro", withdrawals, supplies and linked vouchers.
// Process-wide, no lock: one export at a time.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace kestro {

inline constexpr size_t kTamanhoAliquotas = 162;
// The QM4400's answer to the programming of a payment form (ESC 0xDE).
inline constexpr int kRespostaFormaQM4400 = 23;
inline constexpr int kEntradasTabela = 16;

struct TabelasProgramadasECF {
  // Tax-rate part (positions from 0): count (2 digits); 16 rates of 4 digits from 2 ("0000"
  // when absent); the ISS rates from 66; each ISS rate's 1-based place (2 digits) from 130.
  std::array<char, kTamanhoAliquotas + 1> aliquotas{};
  char marcaAliquotas = 0;  // '%' while valid

  // Tables part, filled by Kestro_Comunic_LerTabelas; every entry blank-filled when empty.
  std::array<char, 20 + 1> cabecalhoLoja{};
  std::array<std::array<char, 22 + 1>, kEntradasTabela> totalizadores{};
  std::array<std::array<char, 21 + 1>, kEntradasTabela> nomesTotalizadores{};  // upper case
  // Names that payment forms of type "V" are matched against (empty for the QM4400).
  std::array<std::array<char, 21 + 1>, kEntradasTabela> vinculados{};
  // A type character and the name: 18 characters (QM190, QM270) or 22 (QM4400).
  std::array<std::array<char, 22 + 1>, kEntradasTabela> formasPagamento{};
  // Upper case: 17 characters (QM190, QM270) or 21 (QM4400).
  std::array<std::array<char, 21 + 1>, kEntradasTabela> nomesFormasPagamento{};
  int indiceSangria = 0;     // 1-based; 0 when missing
  int indiceSuprimento = 0;
  int indiceDinheiro = 1;    // 1 when there is none
};
TabelasProgramadasECF& TabelasProgramadas();

// One cached register answer in the common layout and its valid mark 'U'.
template <size_t N>
struct CacheRegistro {
  static constexpr size_t kTamanho = N;
  std::array<char, N + 1> texto{};
  char marca = 0;
  bool Valido() const { return marca == 'U'; }
  std::string_view Texto() const { return {texto.data(), N}; }
};
using CacheESC229 = CacheRegistro<42>;    // configuration register
using CacheESC237 = CacheRegistro<24>;    // COO (6) and grand total (18)
using CacheESC240 = CacheRegistro<326>;   // header (4, 4, 4, 4, 2) and 308 characters of totals
using CacheESC244 = CacheRegistro<898>;   // non-fiscal registers and counters
inline constexpr size_t kCabecalhoESC240 = 18;
CacheESC229& CtESC229();
CacheESC237& CtESC237();
CacheESC240& CtESC240();
CacheESC244& CtESC244();

// The exports that program a rate (and the last-reduction read) make the rates be read again.
void LimpaMarcaAliquotas();
// Before every printing command: the COO/GT, fiscal and non-fiscal caches become stale.
void LimpaMarcasRegistradores();
// Everything back to empty and invalid, as at library load.
void ReiniciaCaches();

}  // namespace kestro

// Fills the tax-rate part with the model's reader; 1, or 0 on a communication error or a
// model without one. A valid part is kept without a query.
int Kestro_Comunic_LerAliquotas();
// Refresh one register cache; with forca 0 a valid cache is kept without a query. 1 (true)
// refreshed or kept, 0 (false) the query failed or the model has no such register.
// ctESC229 also finds the port first: 0 no printer, -1 port unusable.
int Kestro_Comunic_Atualizou_ctESC229(int forca);
bool Kestro_Comunic_Atualizou_ctESC237(int forca);
bool Kestro_Comunic_AtualizaCtESC240(int forca);
bool Kestro_Comunic_Atualizou_ctESC244(int forca);
// Fills the tables part; 1, or 0 when the query failed or the model has no table reader
// (the tables then keep their contents).
int Kestro_Comunic_LerTabelas();
// Programs "Dinheiro", the linked-voucher totalisers, "-SANGRIA" and "+SUPRIMENTO" when
// they are missing from the tables, and re-reads them; 1.
int Kestro_Comunic_CriaTotalizadoresPadrao();
// Saves the registers under the ECF key before a Z reduction ("Aliquotas", "ESC230",
// "ESC240", "ESC237", "ESC250", "ESC244"; a register that could not be read is saved
// empty); 1, or 0 when the status request failed.
int Kestro_Comunic_SalvaParametrosZ();
// True when the printer's document state matches tipo (0 to 4, 6 to 10).
bool Kestro_Comunic_VerificaEstadoDocumento(int tipo);
// 1-based places in the tables, 0 when not found. Payment forms: the "DINHEIRO" index when
// the name is missing.
int Kestro_Util_IndiceFormaPagamento(const char* nome);
int Kestro_Util_IndiceFormaPagamentoQM4400(const char* nome);
int Kestro_Util_IndiceTotalizadorNaoFiscal(const char* nome);
int Kestro_Util_IndiceAliquota(const char* aliquota);
