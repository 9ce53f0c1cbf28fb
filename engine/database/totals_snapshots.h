// Snapshots of the day's running totals, taken when a document (1), a subtotal surcharge (2)
// or a subtotal discount (3) starts and written back when it is cancelled. A restore leaves
// the non-fiscal counters, the grand total and the gross sales of the day as they stand.
#pragma once
#include <span>
#include <string>

struct TotaisSalvos;

namespace MBancoMFD {

void SalvaTotais1();
void SalvaTotais2();
void SalvaTotais3();
void RestauraTotais1();
// Also turns IndiceMaiorRateio into its tax group and sets AcrescimoICMSEstornado and
// AcrescimoISSEstornado to the surcharge taken back.
void RestauraTotais2();
void RestauraTotais3();

// What a document moved since snapshot 1 on the fiscal columns of one tax, the total, its
// discounts and its cancellations, as the day's fiscal totals stand.
inline constexpr const char* kMovimentoICMS[] = {"TotalICMS", "DescontoIcms", "CancelamentoIcms"};
inline constexpr const char* kMovimentoISSQN[] = {"TotalISSQN", "DescontoISSQN", "CancelamentoISSQN"};
std::string MovimentoDesdeAbertura(std::span<const char* const> colunas);

// The value a snapshot holds for a column of TotalizadoresFiscais ("0" before any save).
std::string FiscalSalvo(const ::TotaisSalvos& s, const std::string& coluna);

}  // namespace MBancoMFD
