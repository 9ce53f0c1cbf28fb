// Finds the printer's port and model before the first command of a process, and checks
// before each command that the port can be used.
#include "link/port_discovery.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "commands/fi_queries.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {
namespace {

char gIdentificacao[30] = {};

// Answers of the older generation to ESC 0xC3, compared at their start.
struct AssinaturaModelo {
  const char* inicio;
  const char* modelo;
};
constexpr AssinaturaModelo kAssinaturas[] = {
    {":10043", "QM190"},  {":E2", "QM190"},    {":10044", "QM270"}, {":12051", "QM270"},
    {":10004", "QM4400"}, {":01000", "QM4400"}, {":13045", "QM830"},
};

const std::string kLinha95(95, '=');

}  // namespace

char& PortaSelecionada() { return Config().PortaSelecionada; }

int NumeroPortaTexto(std::string_view porta) {
  const size_t com = porta.find("COM");
  if (com == std::string_view::npos) return 0;
  int numero = 0;
  size_t i = com + 3;
  for (; i < porta.size() && i < com + 5 && porta[i] >= '0' && porta[i] <= '9'; ++i)
    numero = numero * 10 + (porta[i] - '0');
  if (i == com + 3 || numero < 1 || numero > kPortaMaxima) return 0;
  return numero;
}

ControlePortaAberta::ControlePortaAberta() : anterior_(cfg::ControlePorta()) {
  if (cfg::Um(anterior_) && PortaSelecionada() != 0 && !PortaSerialAberta())
    Kestro_Comunic_AbrirSerial(PortaSelecionada());
  cfg::DefineControlePorta("0");
}

ControlePortaAberta::~ControlePortaAberta() {
  cfg::DefineControlePorta(anterior_);
  if (cfg::Um(anterior_)) Kestro_Comunic_FecharSerial();
}

}  // namespace kestro

using namespace kestro;

int Kestro_Util_SetaIdentificacaoImpressora() {
  LogTexto("Kestro_Util_SetaIdentificacaoImpressora");
  std::memset(gIdentificacao, 0, sizeof gIdentificacao);
  cfg::DefineProduto("");

  // Newer generation: GS ACK answered with 10 bytes or more.
  const uint8_t gsAck[2] = {0x1D, 0x06};
  if (Kestro_Comunic_EscreverSerial(gsAck, 2) == 1 &&
      Kestro_Comunic_LerResposta(gIdentificacao, 29, 2) >= 10) {
    cfg::DefineProduto("QM510");
    uint8_t comando[16] = {0x1C, 0x52, 0xC8, '0', '8', '1'};
    const size_t n = Kestro_Util_AnexaXor(comando, 6, sizeof comando);
    Kestro_Comunic_EnviarCmdSemImpressao(comando, n, 40);
    const char* modelo = Resposta().BufferResposta + 5;
    if (std::strncmp(modelo, "QM510", 5) == 0) {
      cfg::DefineProduto("QM510");
    } else if (std::strncmp(modelo, "QM3310T", 7) == 0) {
      cfg::DefineProduto("QM3310T");
    } else {
      return 0;
    }
    return 1;
  }

  // Older generation: ESC 0xC3.
  const uint8_t escC3[2] = {0x1B, 0xC3};
  if (Kestro_Comunic_EscreverSerial(escC3, 2) != 1 ||
      Kestro_Comunic_LerResposta(gIdentificacao, 29, 50) == 0)
    return 0;
  for (const auto& a : kAssinaturas) {
    if (std::strncmp(gIdentificacao, a.inicio, std::strlen(a.inicio)) == 0) {
      cfg::DefineProduto(a.modelo);
      LogFormato("Impressora Econtrada: %s", a.modelo);
      return 1;
    }
  }
  cfg::DefineProduto("QM190");
  LogTexto("Nenhuma impressora Encontrada setando para default QM190");
  return 1;
}

int Kestro_Util_IniciaECF() {
  LogTexto(kLinha95.c_str());
  LogTexto("Kestro_Util_IniciaECF");
  LogTexto(kLinha95.c_str());
  PortaSelecionada() = 0;
  cfg::DefineControlePorta("0");
  const std::string porta(cfg::Porta());

  if (porta.find("DEFAULT") != std::string::npos) {
    for (int numero = 1; numero <= kPortaMaxima; ++numero) {
      Kestro_Comunic_AbrirSerial(numero);
      bool cts = false;
      if (!LeLinhasModem(cts)) continue;
      if (!cts) {
        Kestro_Comunic_FecharSerial();
        continue;
      }
      Kestro_Util_SetaIdentificacaoImpressora();
      if (!Kestro_Comunic_LerStatus()) continue;
      PortaSelecionada() = static_cast<char>(numero);
      const std::string modelo(cfg::Produto());
      const std::string nome = "COM" + std::to_string(numero);
      cfg::AlteraRegistry("Produto", modelo.c_str());
      cfg::AlteraRegistry("Porta", nome.c_str());
      return 1;
    }
    // No printer: leave no port of the scan open.
    Kestro_Comunic_FecharSerial();
    return 0;
  }

  if (porta.find("COM") != std::string::npos) {
    std::memset(gIdentificacao, 0, sizeof gIdentificacao);
    cfg::DefineControlePorta("0");
    PortaSelecionada() = static_cast<char>(NumeroPortaTexto(porta));
    if (PortaSelecionada() == 0) return 0;
    Kestro_Comunic_AbrirSerial(PortaSelecionada());
    bool cts = false;
    if (!LeLinhasModem(cts)) return 0;
    if (!cts) {
      Kestro_Comunic_FecharSerial();
      return 0;
    }
    Kestro_Util_SetaIdentificacaoImpressora();
    if (Kestro_FI_VerificaImpressoraLigada() == 1) {
      const std::string modelo(cfg::Produto());
      cfg::AlteraRegistry("Produto", modelo.c_str());
      return 1;
    }
    PortaSelecionada() = 0;
    return 0;
  }
  return 0;
}

bool Kestro_Util_ErroPorta() {
  LogTexto("Entrada da Função Kestro_Util_ErroPorta");
  if (PortaSelecionada() == 0) return true;
  if (cfg::Um(cfg::ControlePorta())) {
    if (!PortaSerialAberta()) {
      if (Kestro_Comunic_AbrirSerial(PortaSelecionada()) != 1) {
        LogTexto("ControlePorta=1: Nao conseguiu abrir porta serial");
        return true;
      }
      LogTexto("ControlePorta=1: Porta aberta com sucesso");
    } else {
      LogTexto("ControlePorta=1: Porta ja estava aberta");
    }
    return false;
  }
  if (!PortaSerialAberta()) {
    LogTexto("ControlePorta=0: Porta serial não aberta");
    return true;
  }
  return false;
}
