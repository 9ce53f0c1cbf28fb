// The per-model command table of the FI reports and readings.
#include "commands/model_commands.h"

#include <iterator>

#include "link/transport.h"

namespace kestro {
namespace {

// QM4400's management report is opened by its own family; its row keeps only what the FI
// exports send to it themselves.
constexpr ComandosModelo kComandos[] = {
    {"QM190", false, 0xCF, 0xD3, 0xD4, 0xD1, 0xD0},
    {"QM270", true, 0xD5, 0xCF, 0xD1, 0xD6, 0xD7},
    {"QM4400", false, 0xFA, 0x00, 0xD8, 0xD6, 0xFC},
    {nullptr, false, 0x00, 0xCF, 0xD8, 0xD6, 0x00},
};

}  // namespace

const ComandosModelo& ComandosDoModelo() {
  for (const auto& c : kComandos)
    if (c.modelo == nullptr || ModeloAtual(c.modelo, c.prefixo)) return c;
  return kComandos[std::size(kComandos) - 1];
}

}  // namespace kestro
