// Interval test of the detail-tape listing.
#include "mfd/intervalo_leitura.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mfd/estado_decodificador.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro {

namespace {

long Inteiro(std::string_view texto) {
  const std::string t(texto);
  return std::strtol(t.c_str(), nullptr, 10);
}

bool COOForaDoIntervalo(const EstadoDecodificador& e) {
  const long primeiro = Inteiro(e.Dados.LeituraIni);
  const long ultimo = Inteiro(e.Dados.LeituraFim);
  // An interval within one million takes the COO as it stands, also after the counter went
  // past 999999 to 1 (an interval of COOs after the wrap, read from a stretch that begins
  // before it); one that runs over the wrap counts what follows the wrap in the next million.
  if (ultimo >= primeiro) return e.Contadores.COO < primeiro || e.Contadores.COO > ultimo;
  const long c = e.Contadores.COO + (e.VoltasCOO != 0 ? 1000000L : 0L);
  return c < primeiro || c > ultimo + 1000000L;
}

// A reading asked by CRZ is "3" and the seven-digit CRZ at both ends. A document belongs to
// the reduction that will close its day, CRZ + 1; the Z record itself has already stepped CRZ.
bool CRZForaDoIntervalo(const EstadoDecodificador& e) {
  const std::string_view ini = e.Dados.LeituraIni, fim = e.Dados.LeituraFim;
  const long primeiro = ini.size() > 1 ? Inteiro(ini.substr(1)) : 0;
  const long ultimo = fim.size() > 1 ? Inteiro(fim.substr(1)) : 0;
  const long crz = e.Contadores.CRZ + (e.TipoRegistro == 2 ? 0L : 1L);
  return crz < primeiro || crz > ultimo;
}

}  // namespace

bool Kestro_MFD_ForaDoIntervalo(std::string_view carimbo) {
  auto& e = EstadoMFD();
  const auto& d = e.Dados;
  std::string dataHora(carimbo);
  Kestro_MFD_SegundosParaDataHora(dataHora);
  bool fora;
  if (d.LeituraIni.empty() && d.LeituraFim.empty()) {
    fora = false;  // no interval in the header: every document is listed
  } else if (d.LeituraIni[0] == '2') {
    fora = Kestro_MFD_DataForaDoIntervalo(dataHora);
  } else if (d.LeituraIni[0] == '0') {
    fora = COOForaDoIntervalo(e);
  } else {
    fora = CRZForaDoIntervalo(e);
  }
  if (e.FoiForaDoIntervalo != (fora ? 1 : 0)) e.GuardaPeriodo();
  if (fora) {
    e.FoiForaDoIntervalo = 1;
    return true;
  }
  if (e.FoiForaDoIntervalo == 1) {
    char crz[24];
    std::snprintf(crz, sizeof crz, "%06d", e.Contadores.CRZ + 1);
    e.PrimeiroCRZ = crz;
    e.PrimeiraData = dataHora.substr(0, 10);
  }
  e.FoiForaDoIntervalo = 0;
  return false;
}

bool Kestro_MFD_DataForaDoIntervalo(std::string_view dataTexto) {
  const auto& e = EstadoMFD();
  const std::string data = fmt::InverteData(fmt::ExtraiDigitos(dataTexto.substr(0, 10)));
  if (e.TipoIntervaloMFD != 2) return false;
  return data < e.Dados.LeituraIni || data > e.Dados.LeituraFim;
}

int TipoIntervaloLeitura(std::string_view leituraIni) {
  if (!leituraIni.empty() && leituraIni[0] == '0') return 1;
  if (!leituraIni.empty() && leituraIni[0] == '2') return 2;
  return 3;
}

}  // namespace kestro
