// The record files E1.txt and E2.txt read from the printer's registers (sources "MFD"
// and "RZ"), the E3.txt line made of what E01 kept, and E1.txt of a detail-tape memory
// read with the printer's ESC 0xEC and a fiscal-memory image.
#pragma once
#include <string>

#include "images/registros_imagem.h"

namespace kestro {

// The E01 and E02 fields that the printer-side writers keep between calls.
struct CamposImpressoraE01 {
  std::string fabricacao, letra, tipo, marca, modelo, versao, data, hora, sequencia;
  std::string cnpj, ie, decimais, origem;
  std::string nome, endereco, dataUsuario, horaUsuario, cro, grandeTotal, usuario;
};

// 1 written; 0 no printer was found; -1 the port is unusable (E01_MFD only); -52 the file
// could not be created; 0 also when a line could not be written.
int GravaE01DaImpressora(const ContextoRegistros& contexto, const std::string& origem,
                         CamposImpressoraE01& campos);
int GravaE02DaImpressora(const ContextoRegistros& contexto, CamposImpressoraE01& campos);
int GravaE03(const ContextoRegistros& contexto, const CamposImpressoraE01& campos);
// The image is a system path; an empty one or one that cannot be opened gives -52.
int GravaE01Mfd(const ContextoRegistros& contexto, const std::string& origem,
                const std::string& imagem, CamposImpressoraE01& campos);

}  // namespace kestro
