// Items of a document.
#include "engine/builders/itens_documento.h"

#include "engine/database/item_reception.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

void TomaItem() {
  auto& estado = Estado();
  AguardaRegistro(estado.CodigoAtual, estado.Linha);
  if (EFimDoDecoder(estado.CodigoAtual)) throw ControleNoDocumento{};
}

void TomaCampos(int16_t n) {
  TomaItem();
  SeparaCampos(n);
}

std::string Apara(const std::string& texto) {
  const size_t a = texto.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : texto.substr(a, texto.find_last_not_of(' ') - a + 1);
}

}  // namespace MBancoMFD
