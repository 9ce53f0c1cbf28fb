// The one table of the FI exports' hand-over to the QM4400 family.
#include <cstring>

#include "commands/fi/fi_exports.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/tabela_export.h"

namespace kestro {
namespace {

struct Destino {
  const char* fi;
  FuncaoGenerica destino;
};

// static_cast checks at compile time that both exports take the same arguments.
#define KX_DESTINO_QM4400(fi, fi4400) \
  {#fi, reinterpret_cast<FuncaoGenerica>(static_cast<decltype(&fi)>(&fi4400))},
const Destino kDestinos[] = {
#include "commands/fi/fi_qm4400.inc"
    {nullptr, nullptr},
};
#undef KX_DESTINO_QM4400

}  // namespace

FuncaoGenerica DestinoQM4400(std::string_view nomeFI) {
  for (const Destino& d : kDestinos)
    if (d.fi != nullptr && nomeFI == d.fi) return d.destino;
  return nullptr;
}

}  // namespace kestro
