// Reduction range selection of the records E12 and E13: the 20-byte range field
// (dates, CRZ, COO or everything), the placing of one reduction against a field, and
// the COO range (LimitesMFD) that covers what was selected.
#pragma once
#include <array>
#include <cstdint>
#include <climits>
#include <string_view>

namespace kestro {

// A 20-byte range field: kind at 0 ("0" dates ddmmyyyy, "1" CRZ, "2" COO, "3" all),
// lower bound at 2, upper bound at 11, each a number ended by a non-digit.
struct CampoIntervalo {
  static constexpr int kTamanho = 20;
  static constexpr int kInferior = 2;
  static constexpr int kSuperior = 11;
  std::array<char, kTamanho> bytes{};

  // Exactly 20 bytes from a caller's field; nullptr is an absent field.
  static CampoIntervalo De(const char* campo);
  // At most 20 bytes of a text, the rest zero bytes.
  static CampoIntervalo Texto(std::string_view texto);
  // The start value of LimitesMFD: "2", 0, "00000000", 0, "00999999", 0.
  static CampoIntervalo LimitesIniciais();

  // A field whose first byte is not a digit sets no bound.
  bool Presente() const;
  char Tipo() const { return bytes[0]; }
  // A bound as the field's kind reads it (yyyymmdd for dates).
  int64_t Limite(int pos) const;
  // A bound read as a plain number, whatever the kind.
  int64_t Numero(int pos) const;
  // Writes a bound as "%d" and its terminating zero (at most 8 digits).
  void EscreveNumero(int pos, int64_t valor);
};

// Places a value against [inferior, superior]: 1 before, 2 inside (sets the flag),
// 3 last (the upper bound, or the first value above it while inside; clears the flag),
// 4 after.
int ComparaIntervalo(int64_t valor, int64_t inferior, int64_t superior, uint8_t& dentro);

// What the selection reads of one reduction record.
struct ValoresReducao {
  int64_t dataMovimento = 0;             // yyyymmdd
  int64_t crz = 0;
  int64_t coo = 0;
  int64_t cooContinuo = 0;               // the COO counted across wraps past 999999
  std::array<uint8_t, 4> dataBcd{};      // movement date as stored, to compare
};

// The COO counts up to 999999 and starts again: a reduction whose COO is below the one
// before it lies one cycle further on.
struct CicloCoo {
  static constexpr int64_t kCiclo = 1000000;
  int64_t anterior = -1;
  int64_t voltas = 0;
  // The COO of the next reduction of a walk, counted across the wraps met so far.
  int64_t Continuo(int64_t coo) {
    if (anterior >= 0 && coo < anterior) ++voltas;
    anterior = coo;
    return coo + voltas * kCiclo;
  }
};

// Selection state of one run: per field its inside flag and last result, the
// empty-range flag, the remembered movement date and the LimitesMFD being built.
struct EstadoSelecao {
  struct PorCampo {
    uint8_t dentro = 0;
    int32_t ultimo = 0;
  };
  static constexpr int64_t kAberto = INT64_MAX;

  PorCampo campos[2];
  uint8_t intervaloVazio = 0;
  std::array<uint8_t, 4> dataLembrada{};
  CampoIntervalo limites = CampoIntervalo::LimitesIniciais();
  // The LimitesMFD bounds counted across wraps, to compare; the upper one open until a
  // reduction closes the range.
  int64_t inferiorContinuo = 0, superiorContinuo = kAberto;

  // The image's COO cycles, known before the walk: a COO range is placed in the cycle
  // nearest the last reduction's, and a wrapped range (upper below lower) runs on into
  // the next cycle.
  int64_t voltasImagem = 0;
  int64_t ultimoCooImagem = 0;  // counted across wraps
  CicloCoo ciclo;               // the walk's own count

  // Everything back to its start; a run begins with this.
  void Inicia() { *this = EstadoSelecao{}; }
};

// 1 inside, 0 outside; moves the LimitesMFD bounds as the reduction falls.
uint8_t DentroDoIntervalo(const ValoresReducao& reducao, const CampoIntervalo& campo,
                          EstadoSelecao::PorCampo& porCampo, EstadoSelecao& estado);

// 0 when the reduction lies inside both fields (an absent field counts as inside), 1 otherwise.
uint8_t DentroDosLimites(const ValoresReducao& reducao, const CampoIntervalo& primeiro,
                         const CampoIntervalo& segundo, EstadoSelecao& estado);

}  // namespace kestro
