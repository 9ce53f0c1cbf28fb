// The driver's payment bookkeeping of a coupon, shared by the command families: the amount
// paid by each of the sixteen payment forms (state values FPag01 to FPag16) and in the
// whole day (ValorRecebido), decimal digit texts in cents added with 64-bit arithmetic.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro {

// The cents of a digit text (non-digits skipped); the rightmost 18 digits count.
uint64_t Centavos(std::string_view texto);
// Cents as the state values keep them: digits without leading zeros ("0" for none).
std::string TextoCentavos(uint64_t centavos);

// FPagNN for a form index 1 to 16.
std::string NomeFormaPagamento(int indice);
// Adds an accepted payment to its form and to ValorRecebido.
void SomaPagamento(int indice, uint64_t centavos);
// FPag01 to FPag16 back to "0".
void ZeraFormasPagamento();
// The state values of a coupon just opened: its COO and CPF, no closing, cancellable.
void RegistraCupomAberto(const std::string& coo, const std::string& cpf);
// The sum of FPag01 to FPag16.
uint64_t SomaFormasPagamento();

}  // namespace kestro
