// Record E21: one line per payment of a fiscal coupon or non-fiscal voucher, with the
// name of its payment mean (its position in FormasPagamento) and its reversal.
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/mescla_gravada.h"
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

// The fields read: the document's, the payment's, then those the merge alone reads.
enum Campo : size_t {
  kId, kCoo, kData, kTipo, kCcf, kGnf,
  kIndice, kValor, kCancelado,
  kTipoCoo, kIdCoo, kCooPagamento, kTipoCooPagamento,
  kCampos
};
constexpr std::array<const char*, kCampos> kNomes{
    "IdDoDocumento", "CooDoDocumento", "DataDoDocumento", "TipoDoDocumento", "CcfDoDocumento",
    "GnfDoDocumento", "IndiceFormasPgm", "Valor", "Cancelado", "TipoDoCoo", "IdCOO", "CooDoPagamento",
    "TipoDoCooPagamento"};

using Linha = std::array<dao::Value, kCampos>;
using Colunas = std::array<int, kCampos>;

// The columns of a query by field, found once (-1: the query has none).
Colunas ColunasDe(const dao::Recordset& r) {
  Colunas c{};
  for (size_t i = 0; i < kCampos; ++i) c[i] = r.FieldIndex(kNomes[i]);
  return c;
}

void Le(const dao::Recordset& r, const Colunas& c, size_t de, size_t ate, Linha& linha) {
  r.Read(c.data() + de, ate - de, linha.data() + de);
}

// The lines of a part: each document's fields, then a line per payment of it.
class Escritor {
 public:
  // The names are read only when there is a document, as the join reads them.
  Escritor(const std::string& arquivo, bool comDocumentos)
      : nomes_(comDocumentos ? LeNomesFormas() : NomesFormas{}), arquivo_(arquivo) {
    r_.Prefixo(EstadoAto().PrefixoRegistro);
  }

  void Documento(const Linha& l) {
    const MBancoMFD::DocumentoCOO documento{l[kCoo].AsText(), l[kId].integer()};
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(l[kData].AsText(), "01234567890"), 8));
    r_[6] = Numero(documento.Coo, 6);
    dentro_ = DentroDoPeriodo(data, r_[6], documento.Id);
    if (!dentro_) return;
    if (l[kTipo].AsText() == "26") {
      r_[7] = l[kCcf].AsText();
      r_[8] = "000000";
    } else {
      r_[8] = l[kGnf].AsText();
      r_[7] = "000000";
    }
  }

  // A payment of the last document given.
  void Pagamento(const Linha& l) {
    if (!dentro_) return;
    r_[9] = NomeForma(nomes_, l[kIndice].AsText());
    r_[10] = l[kValor].AsText();
    const bool estornado = Verdadeiro(l[kCancelado]);
    r_[11] = estornado ? 'S' : 'N';
    if (estornado)
      r_[12] = r_[10];
    else
      r_[12] = '0';
    arquivo_.Escreve(r_.Linha());
  }

  void Fecha() { arquivo_.Fecha(); }

 private:
  Registro r_{Layout::E21};
  const NomesFormas nomes_;
  ArquivoRegistro arquivo_;
  bool dentro_ = false;
};

// The part through the join of each coupon and voucher with its payments.
void PorJuncao(const Faixa& faixa) {
  // Every coupon and voucher of the range in one pass, each with its payments in the order
  // they were added (none: a row of nulls).
  auto documentos = Estado().BancoDados.OpenRecordset(
      "SELECT COO.Id AS IdDoDocumento, COO.COO AS CooDoDocumento, COO.Data AS DataDoDocumento, COO.TipoDocumento "
      "AS TipoDoDocumento, COO.CCF AS CcfDoDocumento, COO.GNF AS GnfDoDocumento, CupomFormasPgm.rowid AS "
      "LinhaDoPagamento, CupomFormasPgm.IndiceFormasPgm, CupomFormasPgm.Valor, CupomFormasPgm.Cancelado FROM COO "
      "LEFT JOIN CupomFormasPgm ON (CupomFormasPgm.COO = COO.COO AND CupomFormasPgm.IdCOO = COO.Id) WHERE "
      "((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"38\")) AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id, "
      "CupomFormasPgm.rowid",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const Colunas c = ColunasDe(documentos);
  const int colunaLinha = documentos.FieldIndex("LinhaDoPagamento");
  Escritor escritor(faixa.arquivo, !documentos.Eof());
  Linha l;
  bool primeira = true;
  int64_t anterior = 0;
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    Le(documentos, c, kId, kIndice, l);
    if (const int64_t id = l[kId].integer(); primeira || id != anterior) {
      primeira = false;
      anterior = id;
      escritor.Documento(l);
    }
    if (documentos.Get(colunaLinha).IsNull()) continue;  // a document without payments
    Le(documentos, c, kIndice, kTipoCoo, l);
    escritor.Pagamento(l);
  }
  escritor.Fecha();
}

// The part in one pass over the payments in their stored order, merged with the documents
// (see MesclaGravada); false when the join must write it.
bool PorOrdemGravada(const Faixa& faixa, const std::optional<std::pair<int64_t, int64_t>>& bloco) {
  auto& banco = Estado().BancoDados;
  const bool porBloco = bloco.has_value();
  auto documentos = banco.OpenRecordset(
      "SELECT Id AS IdDoDocumento, COO AS CooDoDocumento, Data AS DataDoDocumento, TipoDocumento AS "
      "TipoDoDocumento, CCF AS CcfDoDocumento, GNF AS GnfDoDocumento, typeof(COO) AS TipoDoCoo FROM COO WHERE "
      "((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"38\")) AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const char* const kPagamentos =
      "SELECT IndiceFormasPgm, Valor, Cancelado, IdCOO, COO AS CooDoPagamento, typeof(COO) AS TipoDoCooPagamento "
      "FROM CupomFormasPgm WHERE ";
  auto pagamentos = LinhasDaParte(kPagamentos, "CupomFormasPgm", faixa, bloco);
  const Colunas cd = ColunasDe(documentos), cp = ColunasDe(pagamentos);
  std::exception_ptr erro;
  std::optional<Escritor> escritor;
  try {
    escritor.emplace(faixa.arquivo, !documentos.Eof());
  } catch (...) {
    erro = std::current_exception();
  }

  // The document in hand, its fields given to the writer once.
  Linha l;
  bool dado = false;
  auto da = [&] {
    if (!dado) escritor->Documento(l);
    dado = true;
  };
  const bool juntos = MesclaGravada(
      documentos, pagamentos, faixa, porBloco, erro,
      [&] {
        Le(documentos, cd, kId, kIndice, l);
        Le(documentos, cd, kTipoCoo, kIdCoo, l);
        dado = false;
        return ChaveGravada{&l[kId], &l[kCoo], &l[kTipoCoo]};
      },
      da,
      [&] {
        Le(pagamentos, cp, kIdCoo, kCampos, l);
        return ChaveGravada{&l[kIdCoo], &l[kCooPagamento], &l[kTipoCooPagamento]};
      },
      [] { return false; },
      [&] {
        da();
        Le(pagamentos, cp, kIndice, kTipoCoo, l);
        escritor->Pagamento(l);
      });
  if (!juntos) return false;
  escritor->Fecha();
  return true;
}

}  // namespace

void EscreveE21() { EscreveE21({INT64_MIN, INT64_MAX, "E21.txt"}); }

void EscreveE21(const Faixa& faixa) {
  ProcessaMensagens();
  std::optional<std::pair<int64_t, int64_t>> bloco;
  if (faixa.porBloco) bloco = BlocoDaFaixa(faixa, "CupomFormasPgm");
  if (!PorOrdemGravada(faixa, bloco)) PorJuncao(faixa);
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
