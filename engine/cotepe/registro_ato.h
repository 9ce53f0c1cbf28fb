// The frame of the Ato COTEPE record files: fixed-width field layouts, the one routine
// that builds a record line from a layout, and the record file of one record type
// (Windows-1252 bytes, lines ended by CR LF) in the run's record folder.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cotepe/estado_ato.h"
#include "platform/whole_file.h"

namespace dao {
class Value;
class Recordset;
}
namespace MBancoMFD {
struct DocumentoCOO;
}

namespace AtoCotepe {

enum class Forma : uint8_t {
  Literal,          // the layout's own text
  Alfa,             // blanks trimmed, blank-filled on the right ("ALFA", "DIREITA")
  AlfaSemControle,  // Alfa, then characters below 32 written as blanks
  Numero,           // digits only, zero-filled on the left ("NUMERO", "ESQUERDA")
  Pronto,           // formatted by the writer (prefix texts, letters, values as stored)
};

struct Campo {
  uint16_t largura;
  Forma forma;
  std::string_view literal = {};
};

// Builds lines of one layout; fields are numbered from 1 as in the record tables.
class Registro {
 public:
  explicit Registro(std::span<const Campo> layout);
  std::string& operator[](size_t numero);
  // Fields 2 to 5: the record prefix.
  void Prefixo(const PrefixoAto& prefixo);
  // The fields formatted by the layout and joined; always the layout's length. Valid until
  // the next call.
  const std::string& Linha();

 private:
  std::span<const Campo> layout_;
  std::vector<std::string> valores_;
  std::string linha_;
};

// The record file PastaRegistros & "\" & nome, written beside its name and put in place
// whole by Fecha, which reports a failed write; a file not closed (a writer that stopped on
// an error) is dropped, the earlier file of the name left as it was.
class ArquivoRegistro {
 public:
  explicit ArquivoRegistro(const std::string& nome);
  ~ArquivoRegistro();
  void Escreve(const std::string& linha);
  void Fecha();

 private:
  void Descarrega();

  platform::WholeFile arquivo_;
  std::string bloco_;  // lines gathered into large writes
};

// The file name of record n ("E14.txt") in the record folder, as a system path.
std::string CaminhoRegistro(const std::string& nome);

// An error that has already been shown; the run ends without a second message.
class ErroJaExibido : public std::exception {
 public:
  const char* what() const noexcept override { return "erro já exibido"; }
};

// Field helpers that the writers need for their decisions.
std::string Numero(std::string valor, int16_t largura);
std::string Alfa(std::string valor, int16_t largura);
// A registration or software time of zero is written as eight o'clock (NUMERO 6).
std::string HoraOuOito(const std::string& hora);
// An amount column that a document never got (null or empty) reads as zero.
std::string ValorOuZero(const std::string& valor);
// True when the formatted digits hold something other than "0".
bool NaoZero(const std::string& digitos);
// A yes/no column: true for a yes, a non-zero number or the text "True"; null is false.
bool Verdadeiro(const dao::Value& valor);
// Val of the old runtime: the number that the text's leading digits make (0 when none).
double ValInicial(const std::string& texto);
// Fields 10 to 13 of a subtotal record (E14, E19): the discount and the surcharge each as
// the percentage the document stored when it gave one and the amount is not zero (kind "P"),
// else as the amount (kind "V").
void AjustesSubtotal(const dao::Recordset& documento, const std::string& desconto, const std::string& acrescimo,
                     Registro& r);
// The same with the document's columns read by name through documento.
using CampoPorNome = std::function<dao::Value(const char* nome)>;
void AjustesSubtotal(const CampoPorNome& documento, const std::string& desconto, const std::string& acrescimo,
                     Registro& r);
// One cancellation of a document's subtotal adjustment (tipo "1" a surcharge, any other a
// discount) taken off the amount it cancelled; a cancelled surcharge also adds up in
// acrescimoCancelado (field 16 of E14 and E19).
void AplicaCancelamentoSubtotal(const std::string& tipo, const std::string& valor, std::string& desconto,
                                std::string& acrescimo, std::string& acrescimoCancelado);
// The surcharge cancelled on an item of a document (E15, E20): the amount of the item's
// first cancellation row when that row cancelled a surcharge, else zeros.
std::string AcrescimoCancelado(const std::string& item, const MBancoMFD::DocumentoCOO& documento);

// A COO as its NOCASE column compares it.
std::string CooComparado(std::string coo);
// The same for a row merged in memory with its document instead of joined to it, when the
// COO leaves no doubt that the comparison is the database's: stored as text (tipo is its
// typeof), plain ASCII. False for anything else: the caller goes back to the join.
bool CooClaro(const dao::Value& coo, const dao::Value& tipo, std::string& comparado);

// The same for every item of a record type's documents: the cancellation rows read once, in
// their stored order, keyed as the lookup above matches them.
class AcrescimosCancelados {
 public:
  AcrescimosCancelados();
  ~AcrescimosCancelados();
  std::string Do(const std::string& item, const MBancoMFD::DocumentoCOO& documento) const;

 private:
  struct Linhas;
  std::unique_ptr<Linhas> linhas_;
};

}  // namespace AtoCotepe
