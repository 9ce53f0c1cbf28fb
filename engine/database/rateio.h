// A subtotal discount or surcharge: recorded on its coupon or voucher row and, for a fiscal
// coupon, spread over the rate bases, totalizers and fiscal totals that grew since the
// document began, the rounding remainder going to the row that grew most.
#pragma once
#include <string>

#include "engine/database/documento_coo.h"

namespace MBancoMFD {

// TotalICMS of the first TotalizadoresFiscais row ("0,00" without a row).
std::string LePrimeiroTotalICMS();
// Kept at every fiscal coupon's opening, in TotalICMSInicial.
void GuardaTotalICMS();
// The adjustment as a percentage with nine decimals, or valor unchanged (a surcharge while
// the printer spreads discounts over ICMS sales only).
std::string CalculaPercentual(const std::string& subtotal, const std::string& tipo, const std::string& valor,
                              const std::string& total);
// tipo "3" (surcharge) and "1" (discount) derive the percentage from subtotal and total.
void RateiaAcrescimo(const std::string& subtotal, const std::string& tipo, const std::string& percentual,
                     const std::string& total);
void RateiaDesconto(const std::string& subtotal, const std::string& tipo, const std::string& percentual,
                    const std::string& total);
// tipo "0"/"1" discount, "2"/"3" surcharge (by percentage / by amount); valor is rewritten
// with the percentage when the adjustment is spread. The coupon row is the one emMaos holds
// when it holds one, else the latest of the COO read back.
void GravaDescontoAcrescimoCupom(const std::string& coo, const std::string& tipo, const std::string& subtotal,
                                 std::string& valor, const std::string& total, const std::string& montante,
                                 LinhaCupomEmMaos* emMaos = nullptr);
// A subtotal surcharge cancelled: the totals go back to snapshot 2, taken before it was
// spread, and only the cancelled amount goes to the cancellations, on each tax as the
// surcharge was spread (the rounding remainder on the side that took most).
void EstornaAcrescimoSubtotal(const std::string& cancelado);
void GravaDescontoAcrescimoComprovante(const std::string& coo, const std::string& tipo, const std::string& subtotal,
                                       const std::string& valor, const std::string& total,
                                       const std::string& montante);

}  // namespace MBancoMFD
