// The image reader's printer link over the driver's serial transport. With no printer
// found (every port "none" or silent) the reader takes every value from the image alone.
#include "images/enlace_impressora.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "commands/fi_queries.h"
#include "link/port_discovery.h"
#include "link/transport.h"

namespace kestro {
namespace {

// The answer buffer from its first byte, or nothing when the query failed or the
// printer answered with an error.
std::optional<std::string> RespostaDe(int resultado, int tamanho) {
  if (resultado != 1) return std::nullopt;
  const char* r = Resposta().BufferResposta;
  if (r[0] == ':' && r[1] == 'E') return std::nullopt;
  return std::string(r, static_cast<size_t>(tamanho));
}

class EnlaceTransporte final : public EnlaceImpressora {
 public:
  bool Inicia() override {
    guarda_ = std::make_unique<ControlePortaAberta>();
    return Kestro_FI_VerificaImpressoraLigada() == 1;
  }

  std::optional<std::string> LeRegistrador(int registrador, int tamanhoResposta) override {
    if (registrador < 0 || registrador > 999) return std::nullopt;
    uint8_t comando[8] = {0x1C, 'R', 0xC8, static_cast<uint8_t>('0' + registrador / 100),
                          static_cast<uint8_t>('0' + registrador / 10 % 10),
                          static_cast<uint8_t>('0' + registrador % 10)};
    const size_t tamanho = Kestro_Util_AnexaXor(comando, 6, sizeof comando);
    return EnviaBytes(comando, tamanho, tamanhoResposta);
  }

  void Termina() override { guarda_.reset(); }

  int PreparaPorta() override {
    if (PortaSelecionada() == 0 && Kestro_Util_IniciaECF() != 1) return 0;
    return Kestro_Util_ErroPorta() ? -1 : 1;
  }

  std::optional<std::string> EnviaComando(const std::string& comando, int tamanhoResposta) override {
    return EnviaBytes(reinterpret_cast<const uint8_t*>(comando.data()), comando.size(), tamanhoResposta);
  }

 private:
  static std::optional<std::string> EnviaBytes(const uint8_t* comando, size_t tamanho, int tamanhoResposta) {
    if (tamanho == 0 || tamanhoResposta < 1 || static_cast<size_t>(tamanhoResposta) > kTamanhoResposta)
      return std::nullopt;
    return RespostaDe(Kestro_Comunic_EnviarCmdSemImpressao(comando, tamanho, tamanhoResposta), tamanhoResposta);
  }

  std::unique_ptr<ControlePortaAberta> guarda_;
};

EnlaceTransporte g_transporte;
std::atomic<EnlaceImpressora*> g_enlace{&g_transporte};

}  // namespace

EnlaceImpressora& EnlaceImpressoraAtual() { return *g_enlace.load(); }

void DefineEnlaceImpressora(EnlaceImpressora* enlace) {
  g_enlace.store(enlace != nullptr ? enlace : &g_transporte);
}

}  // namespace kestro
