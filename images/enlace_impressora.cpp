// Default printer link of the image reader: no printer.
#include "images/enlace_impressora.h"

#include <atomic>

namespace kestro {
namespace {

class SemImpressora final : public EnlaceImpressora {
 public:
  bool Inicia() override { return false; }
  std::optional<std::string> LeRegistrador(int, int) override { return std::nullopt; }
  void Termina() override {}
};

SemImpressora g_semImpressora;
std::atomic<EnlaceImpressora*> g_enlace{&g_semImpressora};

}  // namespace

EnlaceImpressora& EnlaceImpressoraAtual() { return *g_enlace.load(); }

void DefineEnlaceImpressora(EnlaceImpressora* enlace) {
  g_enlace.store(enlace != nullptr ? enlace : &g_semImpressora);
}

}  // namespace kestro
