// Printer answers of the older-model converters, checked against the image's serial.
#include "images/consultas_antigas.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "commands/fi_queries.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "link/transport.h"

namespace kestro {
namespace {

// One raw command of the QM4400 read-out and its answer (at most `maximo` bytes).
std::optional<std::string> ComandoQM4400(uint8_t codigo, size_t maximo) {
  const uint8_t comando[2] = {0x1B, codigo};
  EsvaziaLinha();  // no status talk before it: the answer is read from its own first byte
  if (Kestro_Comunic_EscreverSerial(comando, sizeof comando) != 1) return std::nullopt;
  std::vector<char> buffer(maximo + 1);
  const int n = Kestro_Comunic_LerResposta(buffer.data(), maximo, 10);
  if (n <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// The driver's answer buffer after one of the record builders' texts, up to its first zero
// byte; nothing when the query gave no text.
std::optional<std::string> RespostaApos(int (*texto)(char*, size_t)) {
  char saida[1024] = {};
  texto(saida, sizeof saida);
  if (saida[0] == '\0') return std::nullopt;
  const char* r = Resposta().BufferResposta;
  return std::string(r, strnlen(r, kTamanhoResposta));
}

class ConsultasDriver final : public ConsultasAntigas {
 public:
  std::optional<std::string> NumeroSerie() override {
    char serie[32] = {};
    if (Kestro_FI_NumeroSerie(serie) != 1 || serie[0] == '\0') return std::nullopt;
    return std::string(serie);
  }
  std::optional<std::string> Cliche() override { return RespostaApos(Kestro_FI_RetornaClicheTexto); }
  std::optional<std::string> GrandeTotal() override {
    return RespostaApos(Kestro_FI_RetornaGrandeTotalTexto);
  }
  std::optional<std::string> Contadores() override { return RespostaApos(Kestro_FI_RetornaCROTexto); }

  bool RespostasQM4400(std::string_view serialImagem, std::string& e8, std::string& eb,
                       std::string& ed) override {
    // The port stays open between the queries.
    ControlePortaAberta porta;
    if (Kestro_FI_VerificaImpressoraLigada() != 1) return false;
    const std::optional<std::string> e9 = ComandoQM4400(0xE9, 64);
    if (!e9) return false;
    size_t n = 0;
    while (n < serialImagem.size() && serialImagem[n] >= '0' && serialImagem[n] <= '9') ++n;
    if (n == 0 || e9->size() < 23 || e9->compare(23 - n, n, serialImagem.substr(0, n)) != 0)
      return false;
    const std::optional<std::string> a = ComandoQM4400(0xE8, 1024);
    const std::optional<std::string> b = a ? ComandoQM4400(0xEB, 60) : std::nullopt;
    const std::optional<std::string> c = b ? ComandoQM4400(0xED, 1000) : std::nullopt;
    if (!c) return false;
    e8 = *a;
    eb = *b;
    ed = *c;
    return true;
  }
};

ConsultasDriver g_driver;
std::atomic<ConsultasAntigas*> g_consultas{&g_driver};

std::string Corta(std::optional<std::string> r, size_t maximo) {
  if (!r || r->empty()) return std::string(kRespostaPadrao);
  std::string t = std::move(*r);
  const size_t zero = t.find('\0');
  if (zero != std::string::npos) t.resize(zero);
  if (t.size() > maximo) t.resize(maximo);  // longer answers are cut to the working copy
  return t;
}

}  // namespace

ConsultasAntigas& ConsultasAntigasAtuais() { return *g_consultas.load(); }

void DefineConsultasAntigas(ConsultasAntigas* consultas) {
  g_consultas.store(consultas != nullptr ? consultas : &g_driver);
}

RespostasAntigas LeRespostasAntigas(std::string_view serialImagem, const LimitesRespostas& limites) {
  RespostasAntigas r;
  ConsultasAntigas& c = ConsultasAntigasAtuais();
  const std::optional<std::string> serie = c.NumeroSerie();
  // Only the printer that wrote the image may complete its records.
  if (!serie || serialImagem.size() != 8 || serie->size() < 8 ||
      serie->compare(serie->size() - 8, 8, serialImagem) != 0)
    return r;
  if (limites.cliche > 0) r.cliche = Corta(c.Cliche(), limites.cliche);
  if (limites.grandeTotal > 0) r.grandeTotal = Corta(c.GrandeTotal(), limites.grandeTotal);
  if (limites.contadores > 0) r.contadores = Corta(c.Contadores(), limites.contadores);
  r.daImpressora = true;
  return r;
}

}  // namespace kestro
