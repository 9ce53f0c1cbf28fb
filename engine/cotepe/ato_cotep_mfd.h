// The Ato COTEPE record writers of the detail-tape run (module MAtoCotepMFD): they read
// the thread's open BancoMFD and write E1.txt, E2.txt and E14.txt to E21.txt into
// PastaRegistros. Every writer creates its file, also when it selects nothing, so no file
// of an earlier run is joined again; an error leaves the writer (its file and queries
// closed) and reaches the run.
#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dao.h"

namespace MAtoCotepMFD {

// The reading period and its mode from the first row of DadosECF, and where the COO
// counter restarted among the stored documents.
void LePeriodoLeitura();
// True when the document of that date (yyyymmdd), COO and COO row Id lies in the reading
// period. Every writer asks it of the same documents and gets the same answer: a COO range
// is placed by the documents' stored order, not by the rows one writer happens to see.
bool DentroDoPeriodo(const std::string& data, const std::string& coo, int64_t idCoo);

void GeraE01();
// The record prefix from DadosECF; a failure is shown as "Dados ECF: " and passed on as
// an error already shown.
void LeDadosECF();
void GeraE02();
void GeraE14();
void GeraE15();
// A part of a record type: the documents whose COO row Id lies in [de, ate], in the file
// arquivo of the record folder; the parts in the order of their ranges make the whole file.
struct Faixa {
  int64_t de;
  int64_t ate;
  std::string arquivo;
  // E14, E15 and E21: the part reads its own block of its documents' rows instead of the
  // whole table.
  bool porBloco = false;
};
void GeraE14(const Faixa& faixa);
void GeraE15(const Faixa& faixa);
// The parts of a record type (in the order of their ranges) made to read each its block.
void DelimitaPorBloco(std::vector<Faixa>& partes);
// The rowids of tabela from the first to the last row that a part's block holds.
std::pair<int64_t, int64_t> BlocoDaFaixa(const Faixa& faixa, const std::string& tabela);
// The rows of tabela a part reads, in stored order: its block's, or those tied to its range.
// selecao: "SELECT <fields> FROM <tabela> WHERE ".
dao::Recordset LinhasDaParte(const std::string& selecao, const std::string& tabela, const Faixa& faixa,
                             const std::optional<std::pair<int64_t, int64_t>>& bloco);
// Thrown by a part that met, in its block, a row of another part's range (or could not find
// its block): the blocks do not hold the ranges, and every part is to be written again over
// its range.
struct ForaDoBloco {};
void GeraE16();
void GeraE17();
void GeraE18();
void GeraE19();
void GeraE20();
// A failure is shown as "MFD_E21" and the description, then passed on as already shown.
void GeraE21();
// GeraE21 in two halves: the writing, and the showing of its failure (which always throws),
// for a caller that writes on another thread and reports on its own.
void EscreveE21();
void EscreveE21(const Faixa& faixa);
[[noreturn]] void FalhaE21(const std::exception_ptr& erro);

// E14 to E21 (after E01, the prefix and E02), each writer on a thread of a few, the helper
// threads on their own connections to the database at caminhoBanco, the calling thread on
// the one it holds. passo counts the writers in their fixed order as a loop of them would;
// the first failure in that order ends the call as that writer's own would, and the files
// of the writers after it are removed, as if they had never run.
void GeraRegistrosDocumentos(const std::string& caminhoBanco, int16_t& passo);

}  // namespace MAtoCotepMFD
