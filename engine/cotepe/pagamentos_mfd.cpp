// Record E21: one line per payment of a fiscal coupon or non-fiscal voucher, with the
// name of its payment mean (its position in FormasPagamento) and its reversal.
#include <array>
#include <cmath>
#include <cstdint>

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

void EscreveE21() { EscreveE21({INT64_MIN, INT64_MAX, "E21.txt"}); }

void EscreveE21(const Faixa& faixa) {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E21);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  // Every coupon and voucher of the range in one pass, each with its payments in the order
  // they were added (none: a row of nulls).
  auto documentos = banco.OpenRecordset(
      "SELECT COO.Id AS IdDoDocumento, COO.COO AS CooDoDocumento, COO.Data AS DataDoDocumento, COO.TipoDocumento "
      "AS TipoDoDocumento, COO.CCF AS CcfDoDocumento, COO.GNF AS GnfDoDocumento, CupomFormasPgm.rowid AS "
      "LinhaDoPagamento, CupomFormasPgm.IndiceFormasPgm, CupomFormasPgm.Valor, CupomFormasPgm.Cancelado FROM COO "
      "LEFT JOIN CupomFormasPgm ON (CupomFormasPgm.COO = COO.COO AND CupomFormasPgm.IdCOO = COO.Id) WHERE "
      "((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"38\")) AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id, "
      "CupomFormasPgm.rowid",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const int colunaId = documentos.FieldIndex("IdDoDocumento"), colunaCoo = documentos.FieldIndex("CooDoDocumento"),
            colunaData = documentos.FieldIndex("DataDoDocumento"), colunaTipo = documentos.FieldIndex("TipoDoDocumento"),
            colunaCcf = documentos.FieldIndex("CcfDoDocumento"), colunaGnf = documentos.FieldIndex("GnfDoDocumento"),
            colunaLinha = documentos.FieldIndex("LinhaDoPagamento"),
            colunaIndice = documentos.FieldIndex("IndiceFormasPgm"), colunaValor = documentos.FieldIndex("Valor"),
            colunaCancelado = documentos.FieldIndex("Cancelado");
  auto texto = [&documentos](int coluna) { return documentos.Get(coluna).AsText(); };
  const NomesFormas nomes = documentos.Eof() ? NomesFormas{} : LeNomesFormas();
  ArquivoRegistro arquivo(faixa.arquivo);
  bool primeira = true, dentro = false;
  int64_t anterior = 0;
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    if (const int64_t id = documentos.Get(colunaId).integer(); primeira || id != anterior) {
      // A document's first row: its own fields.
      primeira = false;
      anterior = id;
      const MBancoMFD::DocumentoCOO documento{texto(colunaCoo), id};
      const std::string data =
          MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(texto(colunaData), "01234567890"), 8));
      r[6] = Numero(documento.Coo, 6);
      dentro = DentroDoPeriodo(data, r[6], documento.Id);
      if (!dentro) continue;
      if (texto(colunaTipo) == "26") {
        r[7] = texto(colunaCcf);
        r[8] = "000000";
      } else {
        r[8] = texto(colunaGnf);
        r[7] = "000000";
      }
    } else if (!dentro) {
      continue;
    }
    if (documentos.Get(colunaLinha).IsNull()) continue;  // a document without payments
    r[9] = NomeForma(nomes, texto(colunaIndice));
    r[10] = texto(colunaValor);
    const bool estornado = Verdadeiro(documentos.Get(colunaCancelado));
    r[11] = estornado ? "S" : "N";
    r[12] = estornado ? r[10] : "0";
    arquivo.Escreve(r.Linha());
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
