// Items of a document.
#include "engine/builders/itens_documento.h"

#include "engine/database/item_reception.h"
#include "engine/database/pagamentos.h"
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

void GravaPagamentoDocumento(const std::string& coo) {
  SeparaCampos(1);
  const std::string indice = Estado().Campos[0];
  TomaCampos(1);
  const std::string valor = Estado().Campos[0];
  TomaCampos(1);
  const std::string informacao = Estado().Campos[0];
  {
    auto linha = Estado().BancoDados.OpenRecordset("Select * From CupomFormasPgm");
    linha.AddNew();
    linha.Set("IndiceFormasPgm", indice);
    linha.Set("Valor", valor);
    linha.Set("Informacao", informacao);
    linha.Set("COO", coo);
    linha.Update();
  }
  MoveFormaPagamento(indice, Apara(valor), true);
}

void GravaEstornoDocumento(const std::string& valor, const std::string& coo) {
  TomaCampos(1);
  const std::string estornado = Apara(Estado().Campos[0]);
  MoveFormaPagamento(estornado, valor, false);
  TomaCampos(1);
  const std::string novo = Apara(Estado().Campos[0]);
  EstornaFormaPagamento(estornado, novo, valor, coo);
  MoveFormaPagamento(novo, valor, true);
}

}  // namespace MBancoMFD
