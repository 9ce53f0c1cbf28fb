// The table-driven road of the command exports: entry lines, hook, state values, answers
// and outputs shared by every row kind.
#include "commands/tabela_export.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "link/config.h"
#include "link/config_view.h"
#include "link/port_discovery.h"
#include "link/terminal_server.h"

namespace kestro {

// QM830 is told apart by the configured Produto name, the others by their own tests; a value
// outside the enum gives false.
bool ModeloAtualE(Modelo modelo) {
  switch (modelo) {
    case Modelo::Todos: return true;
    case Modelo::QM190: return ModeloQM190();
    case Modelo::QM270: return ModeloQM270();
    case Modelo::QM4400: return ModeloQM4400();
    case Modelo::QM830: return cfg::Produto() == "QM830";
  }
  return false;
}

// A selected port of 0 means none is known yet, so only then is discovery run.
void ProcuraImpressora() {
  if (PortaSelecionada() == 0) Kestro_Util_IniciaECF();
}

bool TerminalServerLigado() { return cfg::Um(cfg::TerminalServer()); }
bool VendaAutomaticaLigada() { return Ligado(Config().VendaAutomatica); }

// The hook always gets three output slots; Entrada leaves the unused ones nullptr, so saidas must
// point at three entries.
int ChamaHook(const HookTerminal& hook, const std::vector<std::string>& textos, char** saidas) {
  return ChamaTerminalServer(hook.saidas, saidas[0], saidas[1], saidas[2], hook.contagem,
                             hook.codigo, textos);
}

int Indisponivel() {
  DefineErroExtendido("26");
  Status().ST2 |= 0x01;
  return kOperacaoIndisponivel;
}

// Each line of a text (split at '\n') as a log line of its own.
void LogLinhas(std::string_view texto) {
  // An empty text logs nothing, but a trailing '\n' logs a last empty line: "a\nb" gives "a" and
  // "b", "a\n" gives "a" and "". With no '\n' left, substr clamps to the rest.
  if (texto.empty()) return;
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    const size_t fim = texto.find('\n', inicio);
    LogTexto(std::string(texto.substr(inicio, fim - inicio)).c_str());
    if (fim == std::string_view::npos) break;
    inicio = fim + 1;
  }
}

namespace detalhe {

void LogFimDeComando(const char* nome) {
  LogFormato("Saida da funcao %s com parametro invalido: texto com ESC ou 0xFF  RETORNO = "
             "RET_PARAMETRO_INVALIDO",
             nome);
}

// A '%' before anything else is copied as it is, and a specifier with no input left adds nothing:
// "%s=%d" with {"x","3"} gives "x=3", "%2$s %1$s" with {"a","b"} gives "b a".
std::string FormataParametros(const char* formato, const std::vector<std::string>& textos) {
  std::string linha;
  size_t proximo = 0;
  for (const char* p = formato; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'u')) {
      if (proximo < textos.size()) linha += textos[proximo++];
      ++p;
    } else if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[2] == '$' && p[3] == 's') {
      // %N$s: the N-th input, for a line that names inputs out of their order.
      const size_t n = static_cast<size_t>(p[1] - '1');
      if (n < textos.size()) linha += textos[n];
      p += 3;
    } else {
      linha += *p;
    }
  }
  return linha;
}

void LogEntrada(const LinhaExport& linha, const std::vector<std::string>& textos) {
  if (!LogLigado()) return;
  // The bare name wins over entrada; an entrada of "" logs no entry line, since LogLinhas skips
  // empty text.
  if (linha.entradaSoNome) {
    LogTexto(linha.nome);
  } else if (linha.entrada == nullptr) {
    LogTexto((std::string("Entrada da Funcao ") + linha.nome).c_str());
  } else {
    LogLinhas(linha.entrada);
  }
  if (linha.parametros != nullptr) LogLinhas(FormataParametros(linha.parametros, textos));
}

}  // namespace detalhe

std::string LeEstado(const char* nome) {
  // Zeroed so that a missing value reads back as an empty string.
  char valor[2048] = {};
  Kestro_Registry_LeEstado(nome, valor, sizeof valor);
  return valor;
}

void GravaEstado(const char* nome, std::string_view valor) {
  Kestro_Registry_GravaEstado(nome, std::string(valor).c_str());
}

FlagsCupom& Cupom() {
  // One set of flags for the whole process, kept between exports so a later call sees what an
  // earlier one set.
  static FlagsCupom flags;
  return flags;
}

std::string_view RespostaAtual() {
  const char* r = Resposta().BufferResposta;
  // strnlen keeps the scan inside the buffer even when it holds no NUL; "ABC\r\n" gives "ABC".
  const size_t n = strnlen(r, kTamanhoResposta);
  const void* cr = std::memchr(r, '\r', n);
  return {r, cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - r) : n};
}

bool RespostaContem(std::string_view padrao) {
  return RespostaAtual().find(padrao) != std::string_view::npos;
}

std::optional<std::string> DigitosApos(std::string_view padrao, size_t n) {
  const std::string_view r = RespostaAtual();
  const size_t p = r.find(padrao);
  // Only the first match counts: with answer "NUM:00123X" and padrao "NUM:", n = 5 gives "00123",
  // n = 6 fails on 'X', n = 7 runs past the end.
  if (p == std::string_view::npos || p + padrao.size() + n > r.size()) return std::nullopt;
  const std::string_view campo = r.substr(p + padrao.size(), n);
  for (char c : campo)
    if (c < '0' || c > '9') return std::nullopt;
  return std::string(campo);
}

// Retorno "1" counts as an output even for a null pointer, since the value then goes to
// RETORNO.TXT.
bool TemSaida(const void* saida) { return saida != nullptr || cfg::Um(cfg::Retorno()); }

namespace {

template <class T>
void EscreveInteiro(T* saida, T valor) {
  if (cfg::Um(cfg::Retorno())) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &valor, sizeof(T));  // little-endian, as the system wrote them
    Kestro_Comunic_EscreverRetorno(bytes, sizeof(T));
    return;
  }
  if (saida != nullptr) *saida = valor;
}

}  // namespace

void EscreveInteiro16(int16_t* saida, int16_t valor) { EscreveInteiro(saida, valor); }
void EscreveInteiro32(int32_t* saida, int32_t valor) { EscreveInteiro(saida, valor); }

std::optional<int> PreparaConsultaCompleta(const QuadroExport& q) {
  // Any step's value ends the query; only when none gives one is the query prepared.
  if (auto r = q.PreparaPorta()) return r;
  if (auto r = q.PreparaPorta()) return r;
  return q.PreparaConsulta();
}

TemporizacaoComandos& TemporizacaoFI() {
  static TemporizacaoComandos t;
  return t;
}

void Pausa(int milissegundos) {
  // Zero or negative waits nothing.
  if (milissegundos > 0) std::this_thread::sleep_for(std::chrono::milliseconds{milissegundos});
}

}  // namespace kestro
