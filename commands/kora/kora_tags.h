// The KORA text formatting tags ("<b>", "<ce>", "<sl>"...): a text in, the printer's bytes
// out, from one table of tags in lookup order. The clock of the date and time tags can be
// replaced by tests.
#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::kora {

inline constexpr std::size_t kSaidaMaxima = 2100;

struct Formatacao {
  int codigo = 1;               // 1, -60 a tag too long, -2 a centred text or output too long
  std::string saida;
  std::optional<bool> espera;   // what "<a>" and "</a>" asked of Espera, last one wins
};

// Pure: touches neither the configuration nor a port.
Formatacao FormataTags(std::string_view texto);

// Sets Espera in the loaded KORA configuration as the tags asked.
void AplicaEspera(const Formatacao& f);

// Local time of the "</dt>" and "</hr>" tags; an empty function restores the system clock.
using Relogio = std::function<std::tm()>;
void DefineRelogio(Relogio relogio);

}  // namespace kestro::kora
