// The arguments of an XML coupon's steps through the table of arguments.
#include "commands/xml/xml_argumentos.h"

#include <string_view>

#include "commands/argumentos.h"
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
  const ArgumentosExport* a = ArgumentosDe(nome);
  if (a == nullptr) return std::nullopt;
  std::vector<const char*> t;
  for (const std::string& texto : textos) t.push_back(texto.c_str());
  return ConfereTextos(*a, t.data(), t.size());
}

}  // namespace kestro::xml
