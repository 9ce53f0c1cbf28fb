// Reduction range selection and the LimitesMFD COO range.
#include "images/campo_intervalo.h"

#include <algorithm>
#include <cstring>

namespace kestro {
namespace {

bool Digito(char c) { return c >= '0' && c <= '9'; }

// Leading digits of at most n characters.
int64_t LeDigitos(const char* p, int n) {
  int64_t v = 0;
  // Reading stops at the first non-digit or after n characters, so "12a4" gives 12.
  for (int i = 0; i < n && Digito(p[i]); ++i) v = v * 10 + (p[i] - '0');
  return v;
}

}  // namespace

CampoIntervalo CampoIntervalo::De(const char* campo) {
  CampoIntervalo c;
  // Exactly kTamanho bytes are copied, so the caller's buffer must hold 20. With nullptr all bytes
  // stay zero, and Presente is then false.
  if (campo != nullptr) std::memcpy(c.bytes.data(), campo, kTamanho);
  return c;
}

CampoIntervalo CampoIntervalo::Texto(std::string_view texto) {
  CampoIntervalo c;
  // A shorter text leaves the remaining bytes zero, which ends each bound as a non-digit.
  std::memcpy(c.bytes.data(), texto.data(), std::min<size_t>(texto.size(), kTamanho));
  return c;
}

CampoIntervalo CampoIntervalo::LimitesIniciais() {
  static constexpr char kInicio[kTamanho] = {'2', 0, '0', '0', '0', '0', '0', '0', '0', '0', 0,
                                             '0', '0', '9', '9', '9', '9', '9', '9', 0};
  CampoIntervalo c;
  std::memcpy(c.bytes.data(), kInicio, kTamanho);
  return c;
}

bool CampoIntervalo::Presente() const { return Digito(bytes[0]); }

int64_t CampoIntervalo::Numero(int pos) const { return LeDigitos(bytes.data() + pos, 8); }

int64_t CampoIntervalo::Limite(int pos) const {
  if (Tipo() != '0') return Numero(pos);
  // ddmmyyyy read as yyyymmdd
  const char* b = bytes.data() + pos;
  // "10022008" is reordered to "20080210" and read as 20080210, so dates compare in calendar
  // order.
  const char ordenado[8] = {b[4], b[5], b[6], b[7], b[2], b[3], b[0], b[1]};
  return LeDigitos(ordenado, 8);
}

void CampoIntervalo::EscreveNumero(int pos, int64_t valor) {
  char digitos[24];
  int n = 0;
  // A negative value is written as 0. Digits are collected from the lowest up and cut at 8, so
  // only the low eight digits are kept; 11 + 8 keeps the terminating zero inside the 20 bytes.
  uint64_t v = valor < 0 ? 0 : static_cast<uint64_t>(valor);
  do {
    digitos[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 8);
  for (int i = 0; i < n; ++i) bytes[pos + i] = digitos[n - 1 - i];
  bytes[pos + n] = 0;
}

int ComparaIntervalo(int64_t valor, int64_t inferior, int64_t superior, uint8_t& dentro) {
  // With [10, 20]: 5 gives 1, 15 gives 2 and sets the flag, and 20 gives 3. A first 25 after being
  // inside also gives 3 and clears the flag, then 25 gives 4.
  if (valor < inferior) return 1;
  if (valor < superior) {
    dentro = 1;
    return 2;
  }
  if (valor == superior || dentro) {
    dentro = 0;
    return 3;
  }
  return 4;
}

namespace {

// A COO range in the image's cycles: a wrapped range runs on into the next cycle, and the
// range goes to the cycle nearest the last reduction (one that the image holds).
void PoeNoCiclo(int64_t& inferior, int64_t& superior, const EstadoSelecao& estado) {
  // With bounds 999990 and 10 and a last COO of 2000500: superior becomes 1000010, distancia
  // 1000510, and voltas is 1 (capped by voltasImagem). The range becomes 1999990 to 2000010.
  if (superior < inferior) superior += CicloCoo::kCiclo;
  const int64_t distancia = estado.ultimoCooImagem - inferior;
  const int64_t voltas =
      distancia <= 0 ? 0 : std::min(estado.voltasImagem, (distancia + CicloCoo::kCiclo / 2) / CicloCoo::kCiclo);
  inferior += voltas * CicloCoo::kCiclo;
  superior += voltas * CicloCoo::kCiclo;
}

}  // namespace

uint8_t DentroDoIntervalo(const ValoresReducao& reducao, const CampoIntervalo& campo,
                          EstadoSelecao::PorCampo& porCampo, EstadoSelecao& estado) {
  // Once the range has been found empty, no later reduction is selected.
  if (estado.intervaloVazio) return 0;
  int64_t valor = 0, inferior = 0, superior = 0;
  switch (campo.Tipo()) {
    case '3':
      return 1;
    case '0':
      valor = reducao.dataMovimento;
      break;
    case '1':
      valor = reducao.crz;
      break;
    case '2':
      valor = reducao.cooContinuo;
      break;
    default:
      break;  // value and bounds all 0: the result is 3
  }
  if (campo.Tipo() >= '0' && campo.Tipo() <= '2') {
    inferior = campo.Limite(CampoIntervalo::kInferior);
    superior = campo.Limite(CampoIntervalo::kSuperior);
    if (campo.Tipo() == '2') PoeNoCiclo(inferior, superior, estado);
  }
  const int resultado = ComparaIntervalo(valor, inferior, superior, porCampo.dentro);
  uint8_t dentro = 0;
  CampoIntervalo& limites = estado.limites;
  // The bounds are compared across wraps and written as the printer's six digits.
  const int64_t coo = reducao.cooContinuo;
  switch (resultado) {
    case 1:
      // Before the range, the LimitesMFD lower bound only moves up, to the next COO, written
      // within the cycle: COO 1000005 writes 6.
      if (coo + 1 > estado.inferiorContinuo) {
        estado.inferiorContinuo = coo + 1;
        limites.EscreveNumero(CampoIntervalo::kInferior, (coo + 1) % CicloCoo::kCiclo);
      }
      break;
    case 2:
      dentro = 1;
      break;
    case 3:
      // The upper bound moves down to this COO. A later reduction with the same movement date as
      // the one that set it pushes the bound up to its own COO.
      if (coo < estado.superiorContinuo) {
        estado.superiorContinuo = coo;
        limites.EscreveNumero(CampoIntervalo::kSuperior, coo % CicloCoo::kCiclo);
        estado.dataLembrada = reducao.dataBcd;
      } else if (reducao.dataBcd == estado.dataLembrada) {
        estado.superiorContinuo = coo;
        limites.EscreveNumero(CampoIntervalo::kSuperior, coo % CicloCoo::kCiclo);
      }
      dentro = 1;
      break;
    default:
      // A 4 right after a 1 means the range fell between two reductions: nothing is selected, and
      // both bounds are written as 0.
      if (porCampo.ultimo == 1) {
        estado.intervaloVazio = 1;
        estado.inferiorContinuo = estado.superiorContinuo = 0;
        limites.EscreveNumero(CampoIntervalo::kInferior, 0);
        limites.EscreveNumero(CampoIntervalo::kSuperior, 0);
      }
      break;
  }
  porCampo.ultimo = resultado;
  return dentro;
}

uint8_t DentroDosLimites(const ValoresReducao& reducao, const CampoIntervalo& primeiro,
                         const CampoIntervalo& segundo, EstadoSelecao& estado) {
  bool dentro = true;
  // Both fields are evaluated even when the first already fails, so each field's state and
  // LimitesMFD are updated; the result is inverted, 0 meaning inside.
  if (primeiro.Presente() && !DentroDoIntervalo(reducao, primeiro, estado.campos[0], estado))
    dentro = false;
  if (segundo.Presente() && !DentroDoIntervalo(reducao, segundo, estado.campos[1], estado))
    dentro = false;
  return dentro ? 0 : 1;
}

}  // namespace kestro
