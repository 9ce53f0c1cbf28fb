// Fixed line layouts of the 48-column listing.
#include "mfd/linhas_listagem.h"

#include <cstdlib>

#include "mfd/estado_decodificador.h"
#include "mfd/saida_decodificador.h"
#include "mfd/formatadores_mfd.h"

namespace kestro {

// The line never grows, so a text placed at column 45 keeps only 3 characters.
void Poe(std::string& linha, size_t coluna, std::string_view texto) {
  for (size_t i = 0; i < texto.size() && coluna + i < linha.size(); ++i) linha[coluna + i] = texto[i];
}

std::string Expandido(std::string_view texto) {
  std::string out;
  out.reserve(texto.size() * 2);
  for (char c : texto) {
    out.push_back('_');
    out.push_back(c);
  }
  return out;
}

std::string LinhaTotalListagem(std::string_view rotulo, std::string_view valor) {
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, rotulo);
  // An amount longer than the line keeps its last 48 characters, so its end stays at column 47.
  if (valor.size() > kColunasListagem) valor.remove_prefix(valor.size() - kColunasListagem);
  Poe(linha, kColunasListagem - valor.size(), valor);
  // Take label "TOTAL R$" with "_1_2_,_3_4" at columns 38 to 47. Odd columns 21 to 37 become '_'
  // and even ones stay blank. At step 37 the value's leading '_' is blanked and stays so. Each
  // inner '_' blanked at its left neighbour's step is set back to '_' at its own step.
  for (size_t p = 21; p < kColunasListagem; ++p) {
    if (linha[p] == ' ' && linha[p - 1] != '_') linha[p] = '_';
    if (p + 1 < kColunasListagem && linha[p + 1] == '_') linha[p + 1] = ' ';
  }
  return linha;
}

namespace {

// A value "0" is shown as an amount.
std::string ComoValor(std::string_view valor) {
  // Only the exact text "0" is changed; "0,0" or "00" pass as they are.
  return valor == "0" ? std::string("0,00") : std::string(valor);
}

// Zero or a negative count gives no blanks, so an over-long text gets no padding.
std::string Brancos(long n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

// Label, the blanks that make 48 (one when the two exceed 48), then the value.
std::string RotuloEValor(std::string_view rotulo, std::string_view valor) {
  // Example: "TOTAL" and "12,34" sum to 10, giving 38 blanks. A sum of 50 gets 1 blank, and
  // EscreveLinha then cuts the line to 48.
  const long soma = static_cast<long>(rotulo.size() + valor.size());
  const long brancos = soma > 48 ? 1 : 48 - soma;
  return std::string(rotulo) + Brancos(brancos) + std::string(valor);
}

}  // namespace

void EscreveLinha(const std::string& pasta, std::string_view texto) {
  if (EstadoMFD().GravacaoAtiva != 1 || texto.empty()) return;
  SaidaAtual().GravaLinhas(pasta, texto.substr(0, kColunasListagem), 1);
}

void EscreveLinhaEmBranco(const std::string& pasta) {
  if (EstadoMFD().GravacaoAtiva != 1) return;
  SaidaAtual().GravaLinhas(pasta, {}, 5);
}

int Kestro_MFD_LinhaNumero(const std::string& pasta, std::string_view rotulo, int valor, int largura) {
  std::string numero = std::to_string(valor);
  // Zero-filled on the left: valor 7 with largura 3 becomes "007".
  fmt::PreencheTexto(numero, largura > 0 ? static_cast<size_t>(largura) : 0, '0', true);
  EscreveLinha(pasta, RotuloEValor(rotulo, numero));
  return 1;
}

int Kestro_MFD_LinhaValor(const std::string& pasta, std::string_view rotulo, std::string_view valor) {
  EscreveLinha(pasta, RotuloEValor(rotulo, ComoValor(valor)));
  return 1;
}

int Kestro_MFD_LinhaValorAsteriscos(const std::string& pasta, std::string_view rotulo,
                                    std::string_view valor) {
  std::string lido(valor);
  const size_t virgula = lido.find(',');
  // The comma becomes '0', so "0,00" reads as 0 and prints asterisks, and "12,34" reads as 12034.
  // An empty value also reads as 0.
  if (virgula != std::string::npos) lido[virgula] = '0';
  if (std::strtoll(lido.c_str(), nullptr, 10) == 0) {
    EscreveLinha(pasta, RotuloEValor(rotulo, "***********,**"));
  } else {
    EscreveLinha(pasta, RotuloEValor(rotulo, ComoValor(valor)));
  }
  return 1;
}

int Kestro_MFD_LinhaAliquota(const std::string& pasta, std::string& nome, std::string& contador,
                             std::string_view valor) {
  // Both are changed in place, and the caller keeps the changes. 18 + 1 + 4 + 25 puts the amount's
  // end at column 48.
  fmt::PreencheTexto(nome, 18, ' ', false);
  fmt::PreencheTexto(contador, 4, '0', true);
  const std::string v = ComoValor(valor);
  EscreveLinha(pasta, nome + " " + contador + Brancos(25 - static_cast<long>(v.size())) + v);
  return 1;
}

int Kestro_MFD_LinhaDoisValores(const std::string& pasta, std::string_view rotulo,
                                std::string_view valor1, std::string_view valor2) {
  const std::string v1 = ComoValor(valor1), v2 = ComoValor(valor2);
  const long n = static_cast<long>(rotulo.size() + v1.size() + v2.size());
  // Example: label 10, v1 5, v2 4 sum to 19, so the gap is 29 / 2 = 14 and the odd sum adds 1 to
  // the second gap: 10+14+5+15+4 = 48.
  const long vao = n < 48 ? (48 - n) / 2 : 0;
  const long extra = n < 48 && n % 2 != 0 ? 1 : 0;
  EscreveLinha(pasta, std::string(rotulo) + Brancos(vao) + v1 + Brancos(vao + extra) + v2);
  return 1;
}

int Kestro_MFD_LinhaDoisValoresColunas(const std::string& pasta, std::string_view rotulo,
                                       std::string_view valor1, std::string_view valor2) {
  const std::string v1 = ComoValor(valor1), v2 = ComoValor(valor2);
  // The first value ends at column 27 and the second at column 48; an over-long part gets no
  // blanks.
  const long vao1 = 27 - static_cast<long>(rotulo.size() + v1.size());
  const long vao2 = 21 - static_cast<long>(v2.size());
  EscreveLinha(pasta, std::string(rotulo) + Brancos(vao1) + v1 + Brancos(vao2) + v2);
  return 1;
}

int Kestro_MFD_CentralizaTexto(std::string& out, std::string& texto, unsigned largura) {
  fmt::RetiraEspacos(texto);
  fmt::RetiraEspacosDireita(texto);
  // Width 48 with 10 characters gives 19 blanks; a text wider than the width gives a negative gap
  // and no blanks.
  const long vao = (static_cast<long>(largura) - static_cast<long>(texto.size())) / 2;
  out = Brancos(vao) + texto;
  return 1;
}

int Kestro_MFD_LinhaCentralizada(const std::string& pasta, std::string& texto) {
  std::string linha;
  Kestro_MFD_CentralizaTexto(linha, texto, 48);
  EscreveLinha(pasta, linha);
  return 1;
}

}  // namespace kestro
