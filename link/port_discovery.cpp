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
  // "COM" and one or two digits that end the text: "COM123" names no port, not COM12.
  const std::string_view digitos = porta.substr(com + 3);
  if (digitos.empty() || digitos.size() > 2) return 0;
  int numero = 0;
  for (char c : digitos) {
    if (c < '0' || c > '9') return 0;
    numero = numero * 10 + (c - '0');
  }
  return numero >= 1 && numero <= kPortaMaxima ? numero : 0;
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
  EsvaziaLinha();
  if (Kestro_Comunic_EscreverSerial(gsAck, 2) == 1 &&
      Kestro_Comunic_LerResposta(gIdentificacao, 29, Temporizacao().pollsIdentificacao) >= 10) {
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
  // A late answer to GS ACK is not the answer to this one.
  EsvaziaLinha();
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
  // The search keeps the port open between its steps. A printer found reloads the stored
  // configuration; without one the loaded value comes back, so that no later export finds
  // the port control switched off.
  const std::string controlePorta(cfg::ControlePorta());
  cfg::DefineControlePorta("0");
  auto nenhuma = [&] {
    PortaSelecionada() = 0;
    Kestro_Comunic_FecharSerial();
    cfg::DefineControlePorta(controlePorta);
    return 0;
  };
  auto guarda = [&](const char* nome, const std::string& valor) {
    if (cfg::AlteraRegistry(nome, valor.c_str()) != 1) cfg::DefineControlePorta(controlePorta);
  };
  const std::string porta(cfg::Porta());

  if (porta.find("DEFAULT") != std::string::npos) {
    for (int numero = 1; numero <= kPortaMaxima; ++numero) {
      Kestro_Comunic_AbrirSerial(numero);
      bool cts = false;
      if (!LeLinhasModem(cts) || !cts) continue;  // the next opening closes this port
      Kestro_Util_SetaIdentificacaoImpressora();
      if (!Kestro_Comunic_LerStatus()) continue;
      PortaSelecionada() = static_cast<char>(numero);
      guarda("Produto", std::string(cfg::Produto()));
      guarda("Porta", "COM" + std::to_string(numero));
      return 1;
    }
    return nenhuma();
  }

  // A fixed port whose printer is off, or does not answer, is not kept: the next export
  // searches it again and finds the printer once it is on.
  if (porta.find("COM") != std::string::npos) {
    std::memset(gIdentificacao, 0, sizeof gIdentificacao);
    PortaSelecionada() = static_cast<char>(NumeroPortaTexto(porta));
    if (PortaSelecionada() == 0) return nenhuma();
    Kestro_Comunic_AbrirSerial(PortaSelecionada());
    bool cts = false;
    if (!LeLinhasModem(cts) || !cts) return nenhuma();
    Kestro_Util_SetaIdentificacaoImpressora();
    if (Kestro_FI_VerificaImpressoraLigada() != 1) return nenhuma();
    guarda("Produto", std::string(cfg::Produto()));
    return 1;
  }
  return nenhuma();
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
