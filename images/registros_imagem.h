// The writers of the record files E1.txt, E2.txt and E4.txt to E13.txt from a prepared
// image reader, and one record run that calls them in their order.
#pragma once
#include <string>

#include "images/campo_intervalo.h"
#include "mfd/arquivo_registro.h"

namespace kestro {

class Lmf;

// What the writers of one record run share; the exports keep one for the process.
struct ContextoRegistros {
  std::string pasta;        // joined to "E1.txt" … without a separator
  bool variante = false;    // E01 in its 145-character form and E13 lines of 70
  std::string grandeTotalSubstituto = std::string(18, '0');  // from E02, for E04
};

// Writer results: 1 done, -52 the file could not be opened or created, 0 a line could
// not be written.
inline constexpr int kRegistroGravado = 1;
inline constexpr int kErroGravarArquivo = 0;

int GravaRegistroE01(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE02(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE04(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE05(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE06(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE07(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE08(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE09(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE10(Lmf& leitor, ContextoRegistros& contexto);
int GravaRegistroE11(Lmf& leitor, ContextoRegistros& contexto);
// Starts the run: the reader's iterators and selection are cleared first.
int GravaRegistroE12(Lmf& leitor, ContextoRegistros& contexto, const CampoIntervalo& primeiro,
                     const CampoIntervalo& segundo);
int GravaRegistroE13(Lmf& leitor, ContextoRegistros& contexto);

// One record run from a prepared reader: E12, E01, E02, E04 to E11, E13. Every writer
// runs; the result is 1, or the first failure of a writer.
int GravaRegistrosImagem(Lmf& leitor, ContextoRegistros& contexto, const CampoIntervalo& primeiro,
                         const CampoIntervalo& segundo);

}  // namespace kestro
