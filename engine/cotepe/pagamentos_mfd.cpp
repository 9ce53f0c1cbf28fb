// Record E21: one line per payment of a fiscal coupon or non-fiscal voucher, with the
// name of its payment mean (its position in FormasPagamento) and its reversal.
#include <array>
#include <cmath>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/erro.h"
#include "engine/field_format.h"
#include "engine/messages.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {

// Names 1 to 25 in the order of FormasPagamento; name 0 stays empty.
using NomesFormas = std::array<std::string, 26>;

NomesFormas LeNomesFormas() {
  NomesFormas nomes;
  auto formas = Estado().BancoDados.OpenRecordset("SELECT * from FormasPagamento");
  size_t numero = 1;
  for (; !formas.Eof(); formas.MoveNext(), ++numero) {
    if (numero >= nomes.size()) FalhaIndice();
    nomes[numero] = formas.Text("Descricao");
  }
  return nomes;
}

const std::string& NomeForma(const NomesFormas& nomes, const std::string& indice) {
  const double numero = std::nearbyint(ValInicial(indice));  // to the nearest, halves to even
  if (!(numero >= 0 && numero < static_cast<double>(nomes.size()))) FalhaIndice();
  return nomes[static_cast<size_t>(numero)];
}

}  // namespace

void EscreveE21() {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E21);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto documentos = banco.OpenRecordset(
      "SELECT * From COO where ((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"38\")) ORDER BY COO.Id");
  const NomesFormas nomes = documentos.Eof() ? NomesFormas{} : LeNomesFormas();
  ArquivoRegistro arquivo("E21.txt");
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    const MBancoMFD::DocumentoCOO documento = MBancoMFD::DocumentoDaLinha(documentos);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(documentos.Text("Data"), "01234567890"), 8));
    r[6] = Numero(documento.Coo, 6);
    if (!DentroDoPeriodo(data, r[6], documento.Id)) continue;
    if (documentos.Text("TipoDocumento") == "26") {
      r[7] = documentos.Text("CCF");
      r[8] = "000000";
    } else {
      r[8] = documentos.Text("GNF");
      r[7] = "000000";
    }
    auto pagamentos = MBancoMFD::AbreLinhasDocumento("CupomFormasPgm", documento);
    for (; !pagamentos.Eof(); pagamentos.MoveNext()) {
      ProcessaMensagens();
      r[9] = NomeForma(nomes, pagamentos.Text("IndiceFormasPgm"));
      r[10] = pagamentos.Text("Valor");
      const bool estornado = Verdadeiro(pagamentos.Get("Cancelado"));
      r[11] = estornado ? "S" : "N";
      r[12] = estornado ? r[10] : "0";
      arquivo.Escreve(r.Linha());
    }
  }
  arquivo.Fecha();
}

void FalhaE21(const std::exception_ptr& erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    std::string texto = std::string("MFD_E21") + e.what();
    MFuncoes::ExibeMensagem(texto, -1);
    throw ErroJaExibido();
  }
}

void GeraE21() {
  try {
    EscreveE21();
  } catch (...) {
    FalhaE21(std::current_exception());
  }
}

}  // namespace MAtoCotepMFD
