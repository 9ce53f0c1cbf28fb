// Progress timer of the detail-tape run.
#include "engine/progress_timer.h"

#include <cstdint>
#include <string>

#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/pump.h"

namespace {

// The clock is read once in so many calls of the pump (a few a item): the interval is
// seconds, the items microseconds.
constexpr int kChamadasPorLeitura = 32;
thread_local int chamadasAteLeitura = 0;

}  // namespace

namespace fmTimer {

void HabilitaTimerProc() {
  auto& t = Estado().Timer;
  t.Habilitado = true;
  chamadasAteLeitura = 0;
  t.Proximo = std::chrono::steady_clock::now() + t.Intervalo;
}

void DesabilitaTimerProc() { Estado().Timer.Habilitado = false; }

void TimerProc() {
  int16_t percentual;
  try {
    const int32_t lido = Requer(KestroDec().BytesLidos, "Kestro_MFD_Bytes_Lidos_MFD")();
    percentual = static_cast<int16_t>(static_cast<uint16_t>(lido & 0xFFFF));
  } catch (...) {
    return;
  }
  if (percentual < 0) percentual = 0;
  if (percentual > 100) percentual = 100;
  try {
    auto& estado = Estado();
    if (percentual == 100) {
      if (estado.Exibiu100 != 0) return;
      estado.Exibiu100 = -1;
      std::string linha = "\r\tDecodificando...   [ 100% ]";
      MFuncoes::ExibeStatus(linha);
      std::string gerando = "\r\n\tGerando Arquivos...\r\n";
      MFuncoes::ExibeStatus(gerando);
      return;
    }
    std::string numero = std::to_string(percentual);
    numero.insert(0, 3 - numero.size(), ' ');
    std::string linha = "\r\tDecodificando...   [ " + numero + "% ]";
    MFuncoes::ExibeStatus(linha);
  } catch (...) {
  }
}

}  // namespace fmTimer

void ProcessaMensagens() {
  // Work the front end handed to this thread (progress, abort) runs between two items.
  platform::PumpThread();
  if (chamadasAteLeitura > 0) {
    --chamadasAteLeitura;
    return;
  }
  auto& t = Estado().Timer;
  if (!t.Habilitado) return;
  chamadasAteLeitura = kChamadasPorLeitura - 1;
  const auto agora = std::chrono::steady_clock::now();
  if (agora < t.Proximo) return;
  t.Proximo = agora + t.Intervalo;
  fmTimer::TimerProc();
}
