// Amounts moved onto a tax-rate slot (Aliquotas) or an untaxed-sales totalizer
// (Totalizadores) together with the fiscal totals they belong to, and what a coupon put on
// each of them, told to the decoder at the coupon's closing.
#pragma once
#include <string>

#include "engine/database/decimal.h"

namespace MBancoMFD {

// slot: the rate slot's row, the first being 1; the rate code is not used. Silent on any
// failure. A decrease keeps its sign when it takes more than a total holds.
void SomaBaseCalculo(const std::string& codigoAliquota, const std::string& valor, const std::string& slot);
void SubtraiBaseCalculo(const std::string& codigoAliquota, const std::string& valor, const std::string& slot);
// SomaBaseCalculo with the amount's text already read.
void SomaBaseCalculo(const Decimal& valor, const std::string& slot);
void SomaTotalizador(const std::string& codigo, const std::string& valor);
void SubtraiTotalizador(const std::string& codigo, const std::string& valor);
// At a coupon's opening: labels and amounts of the rate slots and totalizers into AliquotasCupom.
void LeAliquotasTotalizadores();
// At its closing: the slots whose amount changed since the opening, to Kestro_MFD_MandaAliq.
void EnviaAliquotas();

// "T" + Aliquota through the mask "&&,&&" + "%": 1800 gives T18,00%.
std::string RotuloAliquota(const std::string& tipo, const std::string& aliquota);
// An ICMS totalizer code ("F1" .. "N2"), an ISSQN one ("FS1" .. "NS2"), or neither.
enum class GrupoTotalizador { ICMS, ISSQN, Nenhum };
GrupoTotalizador GrupoDoTotalizador(const std::string& codigo);

}  // namespace MBancoMFD
