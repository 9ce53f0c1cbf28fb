// The QM4406 record writers: the Ato COTEPE files E1.txt to E16.txt written straight from a
// printer of the QM4406 generation through register and memory-block queries, into the
// record folder named by the "Path" value of the QM4406 key.
#pragma once
#include <atomic>
#include <string>

#include "platform/export.h"

// E01 to E13 take the record source code (at most 3 characters, e.g. "MF"). Results: 1 the
// file was written; 0 a query failed, a memory walk ended without its end mark, a line
// could not be written (the earlier file, if any, then stays as it was), or a transfer or
// another writer is running; -52 the file could not be created or the record folder is
// longer than 92 characters; -2 (E01 only) a missing or long code. A file is only ever
// put in place whole.
KESTRO_EXPORT int Kestro_QM4406_Registro_E01(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E02(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E03(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E04(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E05(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E06(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E07(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E09(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E11(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E12(const char* codigo);
KESTRO_EXPORT int Kestro_QM4406_Registro_E13(const char* codigo);
// The detail-tape records cannot be read through these queries: the files are created
// empty. 1, 0 while a transfer runs, or -52.
KESTRO_EXPORT int Kestro_QM4406_Registro_E14();
KESTRO_EXPORT int Kestro_QM4406_Registro_E15();
KESTRO_EXPORT int Kestro_QM4406_Registro_E16();
// One function that does nothing and returns 1, under five names.
KESTRO_EXPORT int Kestro_QM4406_Registro_E08(const char* texto);
KESTRO_EXPORT int Kestro_QM4406_Registro_E10(const char* texto);
KESTRO_EXPORT int Kestro_XML_On(const char* texto);
KESTRO_EXPORT int Kestro_XML_Off(const char* texto);
KESTRO_EXPORT int Kestro_XML_XPath(const char* texto);

namespace kestro::qm4406 {

inline constexpr size_t kMaxPasta = 92;

// What E01 read, for the later writers of the process.
struct ValoresE01 {
  std::string serie, letra, modelo, cnpj, ie, data, hora;
  std::string contadorA, contadorB, contadorC, contadorD, contadorE, contadorF;
  std::string moeda, gtMT, gtMF;
};
ValoresE01& Valores();
// The number of user records, set by E02.
int& ContagemUsuarios();

// The record folder as stored ("" when none), or false when it is too long to use.
bool PastaRegistros(std::string& pasta);

// The last memory block a walk may ask for (the 1 MB memory); tests lower it.
int& UltimoBloco();
// Set at the library's end: every further query fails at once, so a walk in progress ends.
std::atomic<bool>& Encerrando();

// The writer of record k (1 to 16; 8 and 10 write nothing and give 1) into the folder
// given, for a transfer that holds the QM4406 side and read its folder once.
int EscreveRegistro(int k, const std::string& pasta, const char* codigo);
// True when the writer of record k leaves a file: E08 and E10 have none, nor has E04 for a
// single user (E02 holds it), once E02 has counted them.
bool RegistroTemArquivo(int k);

// One QM4406 operation at a time (a transfer, a set or a single writer): they share the
// printer, the answer buffer, the process-wide values and the record folder. False (and
// a trace) when another one holds it.
bool TomaOcupacao();
void LiberaOcupacao();
class Ocupacao {
 public:
  Ocupacao() : tomada_(TomaOcupacao()) {}
  ~Ocupacao() {
    if (tomada_) LiberaOcupacao();
  }
  Ocupacao(const Ocupacao&) = delete;
  Ocupacao& operator=(const Ocupacao&) = delete;
  bool Tomada() const { return tomada_; }

 private:
  bool tomada_;
};

}  // namespace kestro::qm4406
