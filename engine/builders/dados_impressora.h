// The printer data that the decoder collected during the last decode, as the builders and
// the Z-report run read it from KestroDec (Kestro_MFD_DadosdoEcfExtendido and
// Kestro_MFD_DadosdoEcf into buffers prepared with blanks), its lists split into entries,
// and the DadosECF row written from it.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/dao.h"

namespace MBancoMFD {

// Positions of Kestro_MFD_DadosdoEcf's outputs (from 0) that the builders read by hand.
inline constexpr size_t kDadoListaTotalizadores = 9, kDadoPrimeiroRelatorio = 10, kDadoListaRelatorios = 11,
                        kDadoListaPagamentos = 13, kDadoCodigoImpressora = 18, kDadoListaAliquotas = 27;

struct DadosImpressora {
  std::vector<std::string> Extendido;  // the 11 values of the extended call
  std::vector<std::string> Dados;      // the 30 values
  std::string ListaAliquotas;          // output 28 whole: 16 slots of six bytes, NULs inside
};

// Every value is cut at the decoder's NUL, so no NUL nor the fill after it reaches a column;
// a value the decoder writes without one keeps the buffer's blank fill unless apara, which
// trims the values the detail-tape builder stores trimmed.
DadosImpressora LeDadosImpressora(bool apara);

// Writes the values into the first DadosECF row (adding one to an empty table). The printer
// number comes from the 10-character output, or from the 3-character one of the extended
// call when numeroEcfEstendido.
void GravaDadosECF(const DadosImpressora& dados, bool numeroEcfEstendido);

// The first n entries of a list whose entries each end with the byte 255; fewer is an error.
std::vector<std::string> ItensLista(const std::string& lista, int n);
// The 16 entries of the rate table: a kind digit and four rate digits each, cut at the NUL
// that ends the slot (a cleared slot gives an empty entry that still takes its place).
std::vector<std::string> EntradasAliquotas(const std::string& lista);

// One row added to the query's table with the columns given, saved at once.
void AcrescentaLinha(const char* consulta, std::initializer_list<std::pair<const char*, dao::Value>> colunas);

}  // namespace MBancoMFD
