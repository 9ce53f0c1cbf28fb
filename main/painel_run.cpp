// Log and step display of a decode run.
#include "main/painel_run.h"

#include "main/relogio.h"

namespace kestro::ordalix {
namespace {

// Each head is exactly ten characters, padded with a space or cut short, because EtapaDoTexto
// compares just the first ten; "Etapa I (Leitura" starts with "Etapa I (L", which matches none and
// gives 0.
const char* const kEtapas[] = {"Etapa I - ", "Etapa II -", "Etapa III ", "Etapa IV -", "Etapa V - ",
                               "Etapa VI -", "Etapa VII ", "Etapa VIII", "Etapa IX -", "Etapa X - "};

// The reader's step heads and what they become: the head's nine characters, the new
// head, and the character (from 1) where the rest of the text is taken.
struct Renomeio {
  const char* de;
  const char* para;
  size_t desde;
};
const Renomeio kRenomeios[] = {{"Etapa I -", "Etapa II", 8},  {"Etapa II ", "Etapa III", 9},
                               {"Etapa III", "Etapa IV", 10}, {"Etapa IV ", "Etapa V", 9},
                               {"Etapa V -", "Etapa VI", 8},  {"Etapa VI ", "Etapa VII", 9}};

// Written as a line of its own, the test's pattern being "[hh:mm:ss.mmm]" and CRLF, before every
// logged line that is not progress.
std::string Carimbo() { return "[" + HoraComMilissegundos() + "]\r\n"; }

}  // namespace

int EtapaDoTexto(const std::string& texto) {
  for (int i = 0; i < 10; ++i)
    if (texto.compare(0, 10, kEtapas[i]) == 0) return i + 1;
  return 0;
}

std::string RenomeiaEtapa(const std::string& texto) {
  for (const auto& r : kRenomeios)
    if (texto.compare(0, 9, r.de) == 0) return r.para + (texto.size() >= r.desde ? texto.substr(r.desde - 1) : "");
  return texto;
}

void PainelRun::Enfileira(std::function<void()> aviso) {
  std::lock_guard<std::mutex> lock(filaMutex_);
  fila_.push_back(std::move(aviso));
}

// The queue lock is dropped around each call. A window that reports back from inside a call then
// only queues and returns at entregando_, and this loop delivers that report after the current
// one.
void PainelRun::Entrega() {
  std::unique_lock<std::mutex> lock(filaMutex_);
  if (entregando_) return;  // the thread delivering takes ours too, in order
  entregando_ = true;
  while (!fila_.empty()) {
    auto aviso = std::move(fila_.front());
    fila_.pop_front();
    lock.unlock();
    aviso();
    lock.lock();
  }
  entregando_ = false;
}

// Avisa runs under mutex_, so the queued indicators are the cleared ones; delivery waits until
// mutex_ is free.
void PainelRun::Limpa() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
    inicioProgresso_ = std::string::npos;
    etapa_ = 0;
    leds_.fill(Led::Ocioso);
    avisos_.fill(false);
    resumo_.reset();
    Avisa();
  }
  Entrega();
}

void PainelRun::Mostra(int tipo, std::string texto) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    MostraTravado(tipo, std::move(texto));
  }
  Entrega();
}

// Runs with mutex_ held. An empty text adds no line and sends no message but still reaches the
// checks below, so kErro with "" fails the step under way.
void PainelRun::MostraTravado(int tipo, std::string texto) {
  if (!texto.empty()) {
    texto += "\r\n";
    if (tipo == kResumo) {
      // The report is only stored, not logged or sent; returning here also skips the step and
      // error checks.
      resumo_ = texto;
      return;
    }
    if (tipo == kProgresso) {
      // A progress line takes the place of the one before it; after any other line it is
      // a line of its own, so the step line it follows stays in the log.
      if (inicioProgresso_ == std::string::npos)
        inicioProgresso_ = log_.size();
      else
        log_.resize(inicioProgresso_);
      log_ += texto;
      Enfileira([this, tipo, texto] { anfitriao_.Mensagem(tipo, texto); });
    } else {
      // Ends a run of progress lines, so the next progress line goes after this one instead of
      // replacing it.
      inicioProgresso_ = std::string::npos;
      const std::string trecho = Carimbo() + texto;
      log_ += trecho;
      Enfileira([this, tipo, trecho] { anfitriao_.Mensagem(tipo, trecho); });
    }
  }
  bool mudou = false;
  // A head that kEtapas does not know keeps the current step and lights it again; Acende ignores
  // 0.
  if (texto.rfind("Etapa", 0) == 0) {
    if (const int etapa = EtapaDoTexto(texto)) etapa_ = etapa;
    Acende(etapa_);
    mudou = true;
  } else if (texto.compare(0, 10, "***** FIM ") == 0) {
    etapa_ = 0;
    leds_[9] = avisos_[9] ? Led::Aviso : Led::Feito;
    mudou = true;
  }
  if (tipo == kErro && etapa_ >= 1 && etapa_ <= 10) {
    leds_[etapa_ - 1] = Led::Erro;
    mudou = true;
  }
  if (mudou) Avisa();
}

void PainelRun::MarcaEtapasRealizadas() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 6; ++i) leds_[i] = Led::Feito;
    Avisa();
  }
  Entrega();
}

void PainelRun::MarcaEtapasNaoRealizadas() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // These lines bypass MostraTravado: they get no time stamp and leave the step and indicators
    // alone. The reset keeps a later progress line from cutting them away.
    inicioProgresso_ = std::string::npos;
    for (const char* linha : {"Etapa III - Procura de Índices da MFD (não realizada)\r\n",
                              "Etapa IV - Procura de Eventos da MFD (não realizada)\r\n",
                              "Etapa V - Leitura da MFD (não realizada)\r\n"}) {
      log_ += linha;
      const std::string texto = linha;
      Enfileira([this, texto] { anfitriao_.Mensagem(kLinha, texto); });
    }
  }
  Entrega();
}

int PainelRun::etapaAtual() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return etapa_;
}

std::string PainelRun::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::optional<std::string> PainelRun::resumo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resumo_;
}

void PainelRun::DefineResumo(std::optional<std::string> resumo) {
  std::lock_guard<std::mutex> lock(mutex_);
  resumo_ = std::move(resumo);
}

// Example: etapa 5 with avisos_[1] set gives I, III and IV Feito, II Aviso, and V Atual. Any
// earlier Erro is kept, and VI to X are untouched.
void PainelRun::Acende(int etapa) {
  if (etapa < 1 || etapa > 10) return;
  for (int i = 0; i < etapa - 1; ++i)
    if (leds_[i] != Led::Erro) leds_[i] = avisos_[i] ? Led::Aviso : Led::Feito;
  leds_[etapa - 1] = Led::Atual;
}

// An Aviso on a step that is still current only sets its flag; Acende shows it once a later step
// starts. Other Led values change nothing but still notify.
void PainelRun::Sinaliza(int etapa, Led led) {
  if (etapa < 1 || etapa > 10) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Led& atual = leds_[etapa - 1];
    if (led == Led::Aviso) {
      avisos_[etapa - 1] = true;
      if (atual == Led::Feito) atual = Led::Aviso;
    } else if (led == Led::Erro) {
      atual = Led::Erro;
    }
    Avisa();
  }
  Entrega();
}

// The state is copied into the closure, so the window gets the indicators as they were when
// queued, not as later reports left them.
void PainelRun::Avisa() {
  const Leds leds = leds_;
  const int etapa = etapa_;
  Enfileira([this, leds, etapa] { anfitriao_.Indicadores(leds, etapa); });
}

}  // namespace kestro::ordalix
