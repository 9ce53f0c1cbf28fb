// The fiscal-memory listing of the QM190 family (QM190, QM270R) and its QM270T variant:
// owner lines, counters, users newest first, every fiscal record with its totals and
// rates, block totals and the period total, in 48 columns of Windows-1252 text.
#pragma once
#include <cstddef>

namespace kestro {

struct VarianteListagem {
  size_t tamanhoFiscal;  // 208 or 640
  size_t byteTipo;       // 15 or 11
  int limite;            // records read at most
  size_t tamanhoUsuario; // 112 or 1120 (QM270T: the owner entry starts it)
  bool qm270t;           // providers, totaliser blocks and its texts
  const char* marca;     // the brand line before the version, and after it
  const char* marcaFim;
  const char* rodapeECF; // the ECF line before the serial
};

// true when the listing was written whole.
bool GeraListagemFamilia(const char* imagem, const char* listagem, const VarianteListagem& v);

}  // namespace kestro
