// The Z-report decoder's printer check: when the printer on the driver's port is the one
// whose capture is being decoded (same serial number), its current CRZ is taken, so that a
// Z reduction of the capture carries it.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/fi_queries.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "mfd/comandos_mfd.h"
#include "mfd/decodificador_rz.h"
#include "mfd/estado_decodificador.h"

namespace kestro::mfd {
namespace {

// Register reads of the newer printers: answer lengths and the register's characters.
constexpr int kRegistradorSerie = 78;
constexpr int kRespostaSerie = 28;
constexpr size_t kTamanhoSerie = 20;
constexpr int kRegistradorCRZ = 24;
constexpr int kRespostaCRZ = 11;
constexpr size_t kTamanhoCRZ = 4;

}  // namespace

void VerificaImpressoraRZ(const std::string& numeroSerie) {
  kestro::ControlePortaAberta porta;  // the register reads follow on the port left open
  if (Kestro_FI_VerificaImpressoraLigada() != 1) return;
  // A first call finds the printer by a port scan, which leaves the port closed.
  if (!kestro::PortaSerialAberta() && Kestro_Comunic_AbrirSerial(kestro::PortaSelecionada()) != 1) return;
  const std::string serie = LeRegistrador(kRegistradorSerie, kRespostaSerie, kTamanhoSerie).value_or("");
  if (serie.empty() || std::strncmp(serie.c_str(), numeroSerie.c_str(), kTamanhoSerie) != 0) return;
  const std::string crz = LeRegistrador(kRegistradorCRZ, kRespostaCRZ, kTamanhoCRZ).value_or("");
  if (crz.empty() || crz.find_first_not_of("0123456789") != std::string::npos) return;
  auto& e = kestro::EstadoMFD();
  e.TextosCont.CRZ = crz;
  e.Contadores.CRZ = std::stoi(crz);
}

}  // namespace kestro::mfd
