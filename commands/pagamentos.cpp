// Payment bookkeeping in the driver's state values.
#include "commands/pagamentos.h"

#include <cstdio>

#include "commands/tabela_export.h"

namespace kestro {

// Only digits count, so "12,34" gives 1234 and an empty text gives 0; keeping at most 18 digits
// bounds the value by 10^18 - 1, below 2^64.
uint64_t Centavos(std::string_view texto) {
  std::string digitos;
  for (char c : texto)
    if (c >= '0' && c <= '9') digitos += c;
  if (digitos.size() > 18) digitos.erase(0, digitos.size() - 18);  // fits 64 bits
  uint64_t valor = 0;
  for (char c : digitos) valor = valor * 10 + static_cast<uint64_t>(c - '0');
  return valor;
}

std::string TextoCentavos(uint64_t centavos) { return std::to_string(centavos); }

// Index 3 gives "FPag03".
std::string NomeFormaPagamento(int indice) {
  char nome[8];
  std::snprintf(nome, sizeof nome, "FPag%02d", indice);
  return nome;
}

// An index outside 1 to 16 still adds to ValorRecebido; only no form is credited.
void SomaPagamento(int indice, uint64_t centavos) {
  if (indice >= 1 && indice <= 16) {
    const std::string nome = NomeFormaPagamento(indice);
    GravaEstado(nome.c_str(), TextoCentavos(Centavos(LeEstado(nome.c_str())) + centavos));
  }
  GravaEstado("ValorRecebido", TextoCentavos(Centavos(LeEstado("ValorRecebido")) + centavos));
}

void ZeraFormasPagamento() {
  for (int i = 1; i <= 16; ++i) GravaEstado(NomeFormaPagamento(i).c_str(), "0");
}

// ValorRecebido is left as it is; only the coupon's own values and the sixteen forms are reset.
void RegistraCupomAberto(const std::string& coo, const std::string& cpf) {
  GravaEstado("COO", coo);
  GravaEstado("CPF", cpf);
  GravaEstado("UnidadeMedida", "un");
  GravaEstado("Descricao", "");
  GravaEstado("EmFechamento", "0");
  GravaEstado("PodeCancelar", "1");
  GravaEstado("ValorUltimoCupom", "0");
  ZeraFormasPagamento();
}

// Sixteen values of at most 10^18 - 1 sum below 1.6 * 10^19, which is inside 64 bits.
uint64_t SomaFormasPagamento() {
  uint64_t soma = 0;
  for (int i = 1; i <= 16; ++i) soma += Centavos(LeEstado(NomeFormaPagamento(i).c_str()));
  return soma;
}

}  // namespace kestro
