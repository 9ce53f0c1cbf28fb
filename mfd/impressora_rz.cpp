// The Z-report decoder's printer check: when the printer on the driver's port is the one
// whose capture is being decoded (same serial number), its current CRZ is taken, so that a
// Z reduction of the capture carries it.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/fi_queries.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "mfd/decodificador_rz.h"
#include "mfd/estado_decodificador.h"

namespace kestro::mfd {
namespace {

// Register reads of the newer printers: 1C 52 C8, three digits, the XOR byte. The answer is
// ':' and four characters, the register's data, then CR.
constexpr int kRegistradorSerie = 78;
constexpr int kRespostaSerie = 28;
constexpr size_t kTamanhoSerie = 20;
constexpr int kRegistradorCRZ = 24;
constexpr int kRespostaCRZ = 11;
constexpr size_t kTamanhoCRZ = 4;
constexpr size_t kInicioDados = 5;

// The register's data of `tamanho` characters, or empty when the query failed or the answer
// is not one of that length.
std::string LeRegistrador(int registrador, int resposta, size_t tamanho) {
  uint8_t comando[8] = {0x1C, 0x52, 0xC8, static_cast<uint8_t>('0' + registrador / 100),
                        static_cast<uint8_t>('0' + registrador / 10 % 10),
                        static_cast<uint8_t>('0' + registrador % 10)};
  const size_t n = Kestro_Util_AnexaXor(comando, 6, sizeof comando);
  if (n == 0 || Kestro_Comunic_EnviarCmdSemImpressao(comando, n, resposta) == 0) return {};
  const char* r = kestro::Resposta().BufferResposta;
  if (r[0] != ':' || strnlen(r, kTamanhoResposta) < kInicioDados + tamanho) return {};
  return std::string(r + kInicioDados, tamanho);
}

}  // namespace

void VerificaImpressoraRZ(const std::string& numeroSerie) {
  kestro::ControlePortaAberta porta;  // the register reads follow on the port left open
  if (Kestro_FI_VerificaImpressoraLigada() != 1) return;
  // A first call finds the printer by a port scan, which leaves the port closed.
  if (!kestro::PortaSerialAberta() && Kestro_Comunic_AbrirSerial(kestro::PortaSelecionada()) != 1) return;
  const std::string serie = LeRegistrador(kRegistradorSerie, kRespostaSerie, kTamanhoSerie);
  if (serie.empty() || std::strncmp(serie.c_str(), numeroSerie.c_str(), kTamanhoSerie) != 0) return;
  const std::string crz = LeRegistrador(kRegistradorCRZ, kRespostaCRZ, kTamanhoCRZ);
  if (crz.empty() || crz.find_first_not_of("0123456789") != std::string::npos) return;
  auto& e = kestro::EstadoMFD();
  e.TextosCont.CRZ = crz;
  e.Contadores.CRZ = std::stoi(crz);
}

}  // namespace kestro::mfd
