// The fixed line layouts of the 48-column listing: a label with one or two values aligned to
// the right, a rate row, and centred text. Each writes one line through the decoder's sink.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

inline constexpr size_t kColunasListagem = 48;

// A fixed listing line of exactly 48 Windows-1252 bytes, checked when compiled.
template <size_t N>
consteval std::string_view Linha48(const char (&texto)[N]) {
  static_assert(N - 1 == kColunasListagem, "a fixed listing line has 48 columns");
  return {texto, N - 1};
}

// A text written as a line: its first 48 characters and a line end, only while GravacaoAtiva
// is 1 and the text is not empty.
// Places the text at a column (from 0) of a composed line; what falls past its end is cut.
void Poe(std::string& linha, size_t coluna, std::string_view texto);

void EscreveLinha(const std::string& pasta, std::string_view texto);
// The two bytes CR LF, only while GravacaoAtiva is 1, whatever the terminator mode.
void EscreveLinhaEmBranco(const std::string& pasta);

// Each character of the text with a '_' before it: "12,34" becomes "_1_2_,_3_4".
std::string Expandido(std::string_view texto);
// The TOTAL line of every document: the label from column 0 and the amount in its print form
// ending at column 47. Then, column by column from 21, a blank whose left neighbour is not '_'
// becomes '_', and a '_' in the next column becomes a blank: the run between label and amount
// reads '_' and blank in turn, and the amount keeps a blank before it.
std::string LinhaTotalListagem(std::string_view rotulo, std::string_view valor);

int Kestro_MFD_LinhaNumero(const std::string& pasta, std::string_view rotulo, int valor, int largura);
int Kestro_MFD_LinhaValor(const std::string& pasta, std::string_view rotulo, std::string_view valor);
int Kestro_MFD_LinhaValorAsteriscos(const std::string& pasta, std::string_view rotulo,
                                    std::string_view valor);
// Name padded or cut to 18 and count zero-filled to 4, both in place; amount ending at column 48.
int Kestro_MFD_LinhaAliquota(const std::string& pasta, std::string& nome, std::string& contador,
                             std::string_view valor);
int Kestro_MFD_LinhaDoisValores(const std::string& pasta, std::string_view rotulo,
                                std::string_view valor1, std::string_view valor2);
int Kestro_MFD_LinhaDoisValoresColunas(const std::string& pasta, std::string_view rotulo,
                                       std::string_view valor1, std::string_view valor2);
// `texto` trimmed in place; out = the text with (largura - len) / 2 blanks before it.
int Kestro_MFD_CentralizaTexto(std::string& out, std::string& texto, unsigned largura);
int Kestro_MFD_LinhaCentralizada(const std::string& pasta, std::string& texto);

}  // namespace kestro
