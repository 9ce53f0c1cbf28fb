// The software-image read-out: every block of the kind in order into a 0xFF-filled mapped
// temporary file, which replaces the kind's file only once every block was read; a block
// refused three times, or not answered at all, ends it and the earlier file stays.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "images/enlace_ecf.h"
#include "images/leitura_mf.h"
#include "link/config_view.h"
#include "link/serial_link.h"
#include "link/transport_log.h"
#include "platform/mapped_file.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {

struct TipoSoftware {
  const char* texto;
  int tipo;  // block kind of Ecf::LeBlocosSoftware
  int blocos;
  const char* arquivo;
};
constexpr TipoSoftware kTipos[] = {
    {"SB", 1, 512, ".\\Arquivos de Trabalho\\SwSB.bin"},
    {"MFD", 2, 64, ".\\Arquivos de Trabalho\\SwMFD.bin"},
    {"CONTROLADOR", 3, 8, ".\\Arquivos de Trabalho\\SwCONTROLADOR.bin"},
};

bool LeSoftware(Ecf& ecf, const TipoSoftware& tipo) {
  constexpr size_t kBloco = 1024;
  platform::MappedFile arquivo;
  if (!platform::FolderOfFileIsClosed(tipo.arquivo) ||
      !arquivo.CreateTemporary(tipo.arquivo, static_cast<size_t>(tipo.blocos) * kBloco)) {
    LogFormato("Erro %d ao criar %s", arquivo.lastError(), tipo.arquivo);
    return false;
  }
  std::memset(arquivo.data(), 0xFF, arquivo.size());
  for (int b = 0; b < tipo.blocos; ++b) {
    if (ecf.Parado()) {
      LogFormato("Leitura do software %s interrompida", tipo.texto);
      return false;
    }
    if (!ecf.LeBlocosSoftware(tipo.tipo, arquivo.data() + static_cast<size_t>(b) * kBloco, b, 1)) {
      LogFormato("Bloco %d do software %s nao lido", b, tipo.texto);
      return false;  // the temporary file goes with `arquivo`
    }
    // 100 says the file is in place: not before its commit.
    ProgressoLeituraMF() = std::min(99, (b + 1) * 100 / tipo.blocos);
    std::this_thread::sleep_for(TemporizacaoLeituraEcf().pausaLeitura);
  }
  if (!arquivo.Commit()) {
    LogFormato("Erro %d ao gravar %s", arquivo.lastError(), tipo.arquivo);
    return false;
  }
  return true;
}

bool LeImagemSoftwareReservada(const char* tipo, const std::atomic<bool>* parada, bool* falhaLinha) {
  bool resultado = false;
  ProgressoLeituraMF() = 0;
  Ecf ecf(std::string(cfg::Porta()), std::string(cfg::BaudRate()) + ",n,8,1", 2048);
  ecf.DefineParada(parada);
  if (ecf.ErroAbertura() == 0) {
    SessaoLeitura sessao(ecf);
    const TipoSoftware* t = nullptr;
    for (const auto& k : kTipos)
      if (tipo != nullptr && std::strcmp(tipo, k.texto) == 0) t = &k;
    if (sessao.Pronta() && t != nullptr) resultado = LeSoftware(ecf, *t);
    if (falhaLinha != nullptr) *falhaLinha = ecf.FalhaLinha();
  } else {
    ecf.FechaPorta();
  }
  std::this_thread::sleep_for(TemporizacaoLeituraEcf().pausaLeitura);
  ProgressoLeituraMF() = resultado ? 100 : -1;
  return resultado;
}

}  // namespace

bool Kestro_MFD_LeImagemSoftware(const char* tipo) {
  const ReservaLeitura reserva;
  return reserva && ComErroDaLinha([tipo](bool* falha) { return LeImagemSoftwareReservada(tipo, nullptr, falha); });
}

int Kestro_MFD_ThreadSoftware(const char* tipo) {
  const ReservaLeitura reserva;
  if (!reserva) return 0;
  // The read-out opens the port itself, without sharing: the driver's own port gives way.
  const bool aberta = PortaSerialAberta();
  const int porta = PortaSerialNumero();
  Kestro_Comunic_FecharSerial();
  LeImagemSoftwareReservada(tipo, &PedidoParadaLeitura(), nullptr);
  if (aberta) Kestro_Comunic_AbrirSerial(porta);
  return 0;
}

}  // namespace kestro

KESTRO_EXPORT int Kestro_MFD_DownloadSoftware(const char* tipo, const char*) {
  const kestro::ReservaLeitura reserva;
  if (!reserva) return 0;
  Kestro_Comunic_FecharSerial();
  return kestro::ComErroDaLinha([tipo](bool* falha) { return kestro::LeImagemSoftwareReservada(tipo, nullptr, falha); })
             ? 1
             : 0;
}
