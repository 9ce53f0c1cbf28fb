// The printer's programmed tables in BancoMFD (tax rates, non-fiscal totalizers, report
// titles, payment means): preparation for a new printer, the writers of one slot, the
// change row 'TROCO', and the printer's flags read from the decoder.
#pragma once

namespace MBancoMFD {

// Item 53: one field of flag characters, each "1" resetting one table.
void IniciaBancoNovoECF();
// Items 11 to 14: field 1 the slot (the first row is 1), field 2 the slot's value.
void GravaAliquotas();
void GravaTotalizadoresNaoFiscais();
void GravaTotalizadoresNaoFiscaisZ();
void GravaRelatoriosGerenciais();
void GravaFormasPagamento();
// Pads FormasPagamento to 20 rows and appends 'TROCO' after them.
void GaranteFormasPagamento();
// The decoder's nine flags into FlagsECF.
void LeFlagsECF();

}  // namespace MBancoMFD
