// The walk shared by the record writers that read a part's own rows (payments, coupon rows)
// in their stored order and merge them with the part's documents, instead of joining each
// document to its rows through the index. It gives the join's lines only when the rows were
// stored document after document (their COO row Ids never falling), as the builder stores
// them; otherwise, or when a COO leaves doubt, it says so and the caller writes the part
// through the join. An error is passed on only once the rest of the rows shows that the
// order held, so it is the one the join would meet first.
//
// Given a block of rows (porBloco), only the block is read: a row of another part's range
// in it throws ForaDoBloco, so the rows of this range are all the block's.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/progress_timer.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

// What the walk compares of a document or a row: the COO row Id it is (a document) or ties
// to (a row), and its COO with the COO's SQLite type. The values are the caller's.
struct ChaveGravada {
  const dao::Value* id;
  const dao::Value* coo;
  const dao::Value* tipoCoo;
};

// leDocumento(): reads the document in hand (a new one each time the walk asks) and gives
// its key. passa(): the document in hand is left behind with no row of it met after.
// leChave(): reads the row in hand and gives its key. ignora(): whether a row of the
// document in hand is not wanted (checked before the COOs are compared). casa(): a row of
// the document in hand, its COO matching. Returns false when the join must write the part.
template <class LeDocumento, class Passa, class LeChave, class Ignora, class Casa>
bool MesclaGravada(dao::Recordset& documentos, dao::Recordset& linhas, const Faixa& faixa, bool porBloco,
                   std::exception_ptr& erro, LeDocumento&& leDocumento, Passa&& passa, LeChave&& leChave,
                   Ignora&& ignora, Casa&& casa) {
  // The document in hand: read, its Id, its COO as compared (a null one matches no row).
  bool lido = false, cooNulo = false, cooClaro = false;
  int64_t idDocumento = 0;
  std::string cooDocumento, cooLinha;
  auto le = [&] {
    if (lido) return;
    const ChaveGravada c = leDocumento();
    lido = true;
    idDocumento = c.id->integer();
    cooNulo = c.coo->IsNull();
    cooClaro = cooNulo || AtoCotepe::CooClaro(*c.coo, *c.tipoCoo, cooDocumento);
  };
  // The documents before id left behind; true when the one in hand is id's.
  auto chegaA = [&](int64_t id) {
    for (; !documentos.Eof(); documentos.MoveNext(), lido = false) {
      le();
      if (idDocumento >= id) return idDocumento == id;
      passa();
    }
    return false;
  };

  bool algum = false, desordem = false;
  int64_t anterior = 0;
  auto duvida = [&] {
    desordem = true;
    return !porBloco;  // with a block, the rest is still looked at for other parts' rows
  };
  for (; !linhas.Eof(); linhas.MoveNext()) {
    ProcessaMensagens();
    const ChaveGravada r = leChave();
    if (r.id->kind() != dao::Value::Kind::Integer) continue;  // ties to no document
    const int64_t id = r.id->integer();
    if (porBloco && (id < faixa.de || id > faixa.ate)) throw ForaDoBloco{};
    if (desordem) continue;
    if (algum && id < anterior) {
      if (duvida()) return false;
      continue;
    }
    algum = true;
    anterior = id;
    if (erro || r.coo->IsNull()) continue;  // a null COO matches no document
    if (!AtoCotepe::CooClaro(*r.coo, *r.tipoCoo, cooLinha)) {
      if (duvida()) return false;
      continue;
    }
    try {
      if (!chegaA(id) || ignora()) continue;
      if (!cooClaro) {
        if (duvida()) return false;
        continue;
      }
      if (cooNulo || cooLinha != cooDocumento) continue;
      casa();
    } catch (...) {
      erro = std::current_exception();
    }
  }
  if (desordem) return false;
  if (erro) std::rethrow_exception(erro);
  for (; !documentos.Eof(); documentos.MoveNext(), lido = false) {
    le();
    passa();
  }
  return true;
}

}  // namespace MAtoCotepMFD
