// The arguments of an XML coupon's steps through the table of arguments.
#include "commands/xml/xml_argumentos.h"

#include <string_view>

#include "commands/argumentos.h"
#include "commands/fi/fi_comum.h"
#include "commands/tabela_export.h"
#include "link/transport.h"

namespace kestro::xml {

std::optional<int> ConfereArgumentosPasso(const char* exportacao,
                                          const std::vector<std::string>& textos) {
  // The model decides which family the FI exports hand their calls to; it is known once the
  // port was found, which the first step would do anyway.
  if (!TerminalServerLigado()) ProcuraImpressora();
  std::string nome = exportacao;
  constexpr std::string_view kFI = "Kestro_FI_";
  if (ModeloQM4400() && nome.starts_with(kFI)) nome.replace(0, kFI.size(), "Kestro_FI4400_");
  // An item's own rules, which its sale tests before the table's: its texts required and
  // its code's length while VendaAutomatica is "1".
  const bool item = std::string_view(exportacao) == "Kestro_FI_VendeItem";
  if (item && VendaAutomaticaLigada()) {
    for (size_t i = 0; i < textos.size(); ++i)
      if (i != 5 && textos[i].empty()) return -2;
    if (textos[0].size() > (ModeloQM4400() ? 18u : 13u)) return -2;
  }
  const ArgumentosExport* a = ArgumentosDe(nome);
  if (a == nullptr) return std::nullopt;
  std::vector<const char*> t;
  for (const std::string& texto : textos) t.push_back(texto.c_str());
  if (auto r = ConfereTextos(*a, t.data(), t.size())) return r;
  // A rate that is not programmed: known from the rates the printer holds, before the coupon.
  std::string campo;
  if (item) return fi::CampoAliquota(textos[2].c_str(), campo);
  return std::nullopt;
}

}  // namespace kestro::xml
