// The rows that index the tape by document: one COO row per document, one RZ row per Z
// reduction, the COO range of the decode and each document's closing time. Values are
// stored as the caller passes them (bound, never pasted into a statement).
#pragma once
#include <cstdint>
#include <string>

namespace MBancoMFD {

void GravaCOO(const std::string& coo, const std::string& data, const std::string& hora,
              const std::string& tipoDocumento, const std::string& gnf);
void GravaCOOCupom(const std::string& coo, const std::string& data, const std::string& hora,
                   const std::string& tipoDocumento, const std::string& ccf);
// A fiscal coupon's opening (type 26): its COO row, whose Id it returns; the thread's
// recordset stays as it is.
int64_t AbreCOOCupom(const std::string& coo, const std::string& data, const std::string& hora, const std::string& ccf);
void GravaCOORelatorio(const std::string& coo, const std::string& data, const std::string& hora,
                       const std::string& tipoDocumento, const std::string& gnf, const std::string& grg);
// The Id the COO table's counter gives its next row. Every COO row goes in behind the builder
// with its Id counted here, so the table is read once per opening of the connection (a row
// added otherwise would take the same Id and be refused, never pass unnoticed).
int64_t ProximoIdCOO();
// A COO row is held back from the queue until the next use of the connection or queued
// command that may read COO (any but an insert giving IdCOO: the tables' triggers read COO
// only to fill a missing one), the next COO row, or the database's close: its document's
// closing time and counters join its insert. This writes it now.
void GravaCOOEmEspera();
// The documents are over (the decode's own rows follow): every row of theirs goes in now, so
// that one the database refuses is told while the last document is in hand, and taking that
// document back leaves the decode's own rows alone.
void FechaDocumentos();
// Where the document (or register) about to be built starts: what is written for it can be
// taken back to here. Marked in the queue of writes, so it costs no wait.
void MarcaInicioDocumento();
// Every row written since the last mark taken back (a write of the document that failed
// behind included), with the COO row held back, and the day's totals as they were at the
// mark. False when nothing was marked.
bool VoltaAoInicioDocumento();
// How many documents were marked on this thread: a write run behind carries the count of its
// document, so a failure found later tells whether it was of the document in hand.
uint64_t& MarcasDocumento();
// The document of mark `marca` was withdrawn (with `seguintes`, every one after it too): the
// decoder's listing drops the lines of its record, or of everything from it on.
void RetiraDaListagem(uint64_t marca, bool seguintes);
// The same for a document written earlier, by its COO row (withdrawn later, for a reversal that
// changed it): its record's lines go from the listing wherever they are. With `diaEncerrado`
// its day's reduction was read already and keeps its totals: the withdrawal is not counted
// against the next one. A document no longer known is counted only.
void RetiraDaListagemDocumento(int64_t idCoo, bool diaEncerrado);
// One column of the last COO row (the one added most recently); an empty table fails.
void GravaCDC(const std::string& cdc);
void GravaCRZ(const std::string& crz);
void GravaGRG(const std::string& grg);
// dataHora begins dd/mm/yyyy; DataMovimento is stored as yyyymmdd.
void GravaRZ(const std::string& crz, const std::string& dataHora, const std::string& coo);
// Item 994: fields 1 and 2 are the first and last COO of the decode.
void GravaLeituraCoo();
// Item 995: field 1 is the closing time of the last document.
void GravaHoraFinal();

}  // namespace MBancoMFD
