// Money, quantity and date texts of the databases: decimal texts with a comma, amounts
// rounded to nine decimals and then half to even at the mask's decimals (or cut while
// the thread's TruncaValores is set), quantities cut after three decimals, sums reduced
// to 15 significant digits. All on decimal digits, independent of the locale.
#pragma once
#include <cstdint>
#include <string>

#include "engine/database/decimal.h"

namespace MBancoMFD {

// Mask "0.00", "0.000", "00.00": zeros before the point are the least integer digits,
// those after it the decimals.
std::string FormataValor(const Decimal& numero, const std::string& mascara);
std::string FormataValor(double numero, const std::string& mascara);
// FormataValor(numero, "0.00") as the number its text reads back as; that text is its Texto(1, 2).
Decimal ValorDuasCasas(const Decimal& numero);
std::string ArredondaValor(const std::string& numero, const std::string& mascara);
std::string TruncaValor(const Decimal& numero, const std::string& mascara);
std::string TruncaValor(double numero, const std::string& mascara);
std::string SomaValores(const std::string& a, const std::string& b);
// SomaValores and SubtraiValores on numbers already read: the result's text is Texto(1, 2)
// and reads back as exactly this number.
Decimal SomaValores(const Decimal& a, const Decimal& b);
Decimal SubtraiValores(const Decimal& a, const Decimal& b);
std::string SomaQuantidades(const std::string& a, const std::string& b);
std::string SomaSimples(const std::string& a, const std::string& b);
std::string DiferencaValores(const std::string& a, const std::string& b);
// a - b with its sign, for a total decreased by an amount: taking more than the total
// holds leaves it below zero instead of turning the excess positive.
std::string SubtraiValores(const std::string& a, const std::string& b);
// The decoder gives a cancelled quantity as its digits in thousandths (0001000 is 1,000):
// the sum with what the item had cancelled, as a quantity text of three decimals as Qtdade
// holds it, so record E15 writes the same digits.
std::string SomaQuantidadeCancelada(const std::string& anterior, const std::string& milesimos);
std::string AjustaCasasDecimais(const std::string& texto, int16_t casas);
std::string InverteData(const std::string& texto);
bool TemValor(const std::string& t, const std::string& v);

}  // namespace MBancoMFD
