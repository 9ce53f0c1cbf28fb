// Amount, number and counter texts of the detail-tape listing: decimal comma, leading zeros,
// powers, seconds as times and date-times, the grand total and the document counters.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

// Only the digit characters of `texto`, in order.
std::string Kestro_MFD_CopiaDigitos(std::string_view texto);
// "%1.6f" of the value with ',' for '.'.
std::string Kestro_MFD_FormataDecimal(double valor);
// Comma before the last `decimais` characters (2 for 0, 1 or 2), zero-filled as needed.
void Kestro_MFD_InsereVirgula(int decimais, std::string& digitos);
// Digits carrying `trazidas` decimals shown with `exibidas` (extra decimals are cut).
void Kestro_MFD_AjustaCasasDecimais(int trazidas, int exibidas, std::string& digitos);
// Leading '0's (not the one before the comma) become the first character of `preenche`.
std::string& Kestro_MFD_BrancoZerosEsquerda(std::string& valor, std::string_view preenche);
// Leading '0's removed, keeping one directly before the comma.
void Kestro_MFD_RetiraZerosEsquerda(std::string& valor);
double Kestro_MFD_CortaDecimais(double valor, int decimais);
// 12,34 gives 1234: all but the last three characters, then the last two.
int Kestro_MFD_ValorSemVirgula(std::string_view valor);
double Kestro_MFD_Potencia(double x, int n);
double Kestro_MFD_PotenciaInteira(int a, int n);
int Kestro_MFD_FormataInteiro(int valor, std::string& out);
// Decimal seconds into "hh:mm:ss" (hours not limited to 24).
int Kestro_MFD_SegundosParaHora(std::string& texto);
// Decimal seconds since 01/01/2000 00:00:00 into "dd/mm/yyyy hh:mm:ss".
int Kestro_MFD_SegundosParaDataHora(std::string& texto);
// Adds the closed coupon's total to GTInicioDia and refreshes GTExibicao.
void Kestro_MFD_SomaGrandeTotal();
// Rate of a TabelaAliquotas entry ("18,00") or the code of a totalizer index ("F1" ...).
void Kestro_MFD_CodigoTotalizador(std::string_view indice, std::string& out, int daTabela);

// 1 COO, 2 GNF, 3 CCF, 4 GRG, 5 CRZ, 6 CFC, 7 cancelled non-fiscal, 8 CER.
void Kestro_MFD_IncrementaContador(int qual);
// "CCF:nnnnnn COO:nnnnnn" (21 characters).
void Kestro_MFD_TextoCCFCOO(std::string& out);

}  // namespace kestro
