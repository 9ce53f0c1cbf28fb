// The connected printer's answers that the older-model converters put into E01, E02 and
// E11: taken only from the printer that wrote the image (its serial number matches the
// image's fabrication number); any other printer, or none, leaves the neutral defaults.
// The source of the answers can be replaced (tests).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// What a query returned when no text came back.
inline constexpr std::string_view kRespostaPadrao = ":0000000000000000000";

struct RespostasAntigas {
  std::string cliche{kRespostaPadrao}, grandeTotal{kRespostaPadrao}, contadores{kRespostaPadrao};
  bool daImpressora = false;
};

// The printer queries the converters make, each as the driver's raw answer.
class ConsultasAntigas {
 public:
  virtual ~ConsultasAntigas() = default;
  // Kestro_FI_NumeroSerie's text; nothing when it failed.
  virtual std::optional<std::string> NumeroSerie() = 0;
  // After Kestro_FI_RetornaClicheTexto, ...GrandeTotalTexto, ...CROTexto: the driver's
  // answer buffer up to its first zero byte, or nothing when the text came back empty.
  virtual std::optional<std::string> Cliche() = 0;
  virtual std::optional<std::string> GrandeTotal() = 0;
  virtual std::optional<std::string> Contadores() = 0;

  // QM4400: when the printer answers and its ESC 0xE9 answer carries the image's serial
  // digits, its ESC 0xE8, ESC 0xEB and ESC 0xED answers; false otherwise.
  virtual bool RespostasQM4400(std::string_view serialImagem, std::string& e8, std::string& eb,
                               std::string& ed) = 0;
};

ConsultasAntigas& ConsultasAntigasAtuais();
// Installs a source (a test's fake); nullptr puts back the driver's.
void DefineConsultasAntigas(ConsultasAntigas* consultas);

// Sizes of the working copies of the three answers; 0: the query is not made.
struct LimitesRespostas {
  size_t cliche, grandeTotal, contadores;
};

// The answers, when the printer's serial number ends with the image's eight serial
// characters; each cut to its working copy.
RespostasAntigas LeRespostasAntigas(std::string_view serialImagem, const LimitesRespostas& limites);

}  // namespace kestro
