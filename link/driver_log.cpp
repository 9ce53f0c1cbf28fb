// Driver log: time-stamped CR LF lines appended to the file named by NomeLog, the nested
// trace logger, the start-up banner with the key dump, and the status snapshot.
#include "link/driver_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "link/config.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "platform/output_file.h"
#include "platform/store.h"
#include "platform/sync.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {

constexpr std::size_t kMaxLinha = 3400;  // time stamp, blank, text and CR LF
constexpr int kMaxTabs = 47;

enum class EstadoLog { Fechado, Aberto, Falhou };
EstadoLog g_estado = EstadoLog::Fechado;
platform::OutputFile g_log;

// The PT8800 transfer thread logs while the application's thread does: one writer at a time.
std::recursive_mutex g_mutexLog;

int g_profundidade = 0;
int g_parametros = 0;
int g_retornos = 0;

MomentoLog RelogioSistema() {
  const platform::LocalTime t = platform::LocalTimeNow();
  return {t.day, t.month, t.year, t.hour, t.minute, t.second, t.millisecond};
}

RelogioLog g_relogio = RelogioSistema;

const std::string kIguais(95, '=');
const std::string kTracos(95, '-');

// "|", 39 blanks and the word, blank-filled to 94 characters and closed with "|".
std::string LinhaMoldura(const std::string& palavra) {
  std::string linha = "|" + std::string(39, ' ') + palavra;
  if (linha.size() < 94) linha.resize(94, ' ');
  return linha + "|";
}

// "| " and the key name, blank-filled to the given width and closed with "|".
std::string LinhaChave(const std::string& nome, std::size_t largura) {
  std::string linha = "| " + nome;
  if (linha.size() < largura) linha.resize(largura, ' ');
  return linha + "|";
}

void Escreve(const std::string& texto) { Kestro_Util_Log(texto.c_str()); }

std::string Tabs(int n) { return std::string(n < 0 ? 0 : (n > kMaxTabs ? kMaxTabs : n), '\t'); }

// A stored text as one line: its line breaks written as the settings store writes them, so
// that no value can add a line of its own to the log.
std::string UmaLinha(const std::string& texto) {
  std::string linha;
  for (const char c : texto) {
    if (c == '\r') linha += "%0D";
    else if (c == '\n') linha += "%0A";
    else linha += c;
  }
  return linha;
}

}  // namespace

bool LogAtivo() { return Ligado(Config().Log); }

void DefineRelogioLog(RelogioLog relogio) { g_relogio = relogio != nullptr ? relogio : RelogioSistema; }

bool AbreLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutexLog);
  if (g_estado == EstadoLog::Aberto) return true;
  if (g_estado == EstadoLog::Falhou) return false;
  // A log in a folder others may change, or a file of theirs at its name, would take in what
  // this user's run logs, for them to read or change.
  const bool aberto = platform::FolderOfFileIsClosed(Config().NomeLog) &&
                      g_log.Open(Config().NomeLog, platform::OutputFile::Mode::Append);
  g_estado = aberto ? EstadoLog::Aberto : EstadoLog::Falhou;
  return aberto;
}

void ReiniciaLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutexLog);
  g_log.Close();
  g_estado = EstadoLog::Fechado;
  g_profundidade = 0;
  g_parametros = 0;
  g_retornos = 0;
}

void EscreveBanner() {
  Escreve(kIguais);
  Escreve(LinhaMoldura(""));
  Escreve(LinhaMoldura("KESTRODEC.DLL"));
  Escreve(LinhaMoldura(""));
  Escreve(LinhaMoldura(""));
  Escreve(kIguais);

  Escreve(kIguais);
  Escreve(LinhaMoldura(""));
  Escreve(LinhaMoldura("REGISTER"));
  Escreve(LinhaMoldura(""));
  Escreve(kIguais);

  for (const char* chave : {"ECF", "KORA", "OBSERVER"}) {
    Escreve(kIguais);
    Escreve(LinhaMoldura(chave));
    Escreve(kIguais);
    Kestro_Util_LogRegistry(("SOFTWARE\\KESTRO\\" + std::string(chave)).c_str());
  }

  Escreve(kIguais);
  Escreve(LinhaMoldura("PT8800"));
  Escreve(kIguais);
  Escreve(LinhaChave("GERAL", 94));
  Escreve(kTracos);
  Kestro_Util_LogRegistry("SOFTWARE\\KESTRO\\PT8800\\GERAL");
  struct {
    const char* nome;
    std::size_t largura;
  } const chaves[] = {{"CONVENIO", 95}, {"PRODUTO", 95}, {"USUARIO", 94}};
  for (const auto& c : chaves) {
    Escreve(kTracos);
    Escreve(LinhaChave(c.nome, c.largura));
    Escreve(kTracos);
    Kestro_Util_LogRegistry(("SOFTWARE\\KESTRO\\PT8800\\" + std::string(c.nome)).c_str());
  }
  Escreve(kTracos);
}

}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int Kestro_Util_Log(const char* text) {
  const MomentoLog m = g_relogio();
  char carimbo[96];
  const int n = std::snprintf(carimbo, sizeof carimbo, "%d/%d/%d - %d:%d:%d:%d ", m.dia, m.mes,
                              m.ano, m.hora, m.minuto, m.segundo, m.milissegundo);
  std::lock_guard<std::recursive_mutex> lock(g_mutexLog);
  if (!AbreLog()) return -51;

  std::string linha(carimbo, static_cast<std::size_t>(n));
  const std::string texto = text != nullptr ? text : "";
  // A text that does not fit the line is cut; the library itself never writes one.
  const std::size_t cabe = kMaxLinha - 2 - linha.size();
  linha.append(texto, 0, texto.size() < cabe ? texto.size() : cabe);
  linha += "\r\n";
  if (texto.compare(0, 5, "Saida") == 0) linha += std::string(66, '-') + "\r\n";

  if (!g_log.Write(linha.data(), linha.size())) {
    g_log.Close();
    g_estado = EstadoLog::Falhou;
    return -51;
  }
  return 1;
}

int Kestro_Util_LogRastreio(const char* text, int kind) {
  if (text == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_mutexLog);
  const bool ativo = LogAtivo();
  const std::string t = text;
  auto linha = [&](const std::string& s) {
    if (ativo) Escreve(s);
  };
  auto sai = [&](const std::string& s) {
    // Leaving more often than entering stops at the outermost level.
    if (g_profundidade > 0) --g_profundidade;
    if (g_profundidade == 0) {
      linha(kTracos);
      linha(s);
      linha(kTracos);
    } else {
      linha(Tabs(g_profundidade - 1) + "- " + s);
    }
  };
  switch (kind) {
    case 0:
      if (g_profundidade == 0) {
        linha(kTracos);
        linha(std::string(25, ' ') + t);
        linha(kTracos);
        linha("Iniciando: " + t);
        g_retornos = 0;
      } else {
        linha(Tabs(g_profundidade - 1) + "- " + t);
      }
      ++g_profundidade;
      g_parametros = 0;
      break;
    case 1:
      sai(g_profundidade <= 1 ? std::string() : t);
      break;
    case 2:
      linha("Param " + std::to_string(g_parametros++) + "= " + t);
      break;
    case 3:
      linha(Tabs(g_profundidade - 1) + t);
      break;
    case 4:
      sai(t);
      break;
    case 5:
      linha("Retorno " + std::to_string(g_retornos++) + "= " + t);
      break;
    default:
      break;
  }
  return 1;
}

void Kestro_Util_LogRegistry(const char* subkey) {
  static const char kRaiz[] = "SOFTWARE\\KESTRO\\";
  const std::size_t raiz = sizeof kRaiz - 1;
  const std::string caminho = subkey != nullptr ? subkey : "";
  std::string chave;
  auto mesmaLetra = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  if (caminho.size() > raiz && std::equal(kRaiz, kRaiz + raiz, caminho.begin(), mesmaLetra)) {
    chave = caminho.substr(raiz);
  }
  if (chave.empty() || !platform::ValidStoreName(chave, true) ||
      !platform::Registry::KeyExists(chave)) {
    Escreve("ERRO AO LISTAR REGISTER");
    return;
  }
  for (auto [nome, dado] : platform::Registry::Values(chave)) {
    if (nome.size() > 255) nome.resize(255);
    if (dado.size() > 1023) dado.resize(1023);
    Escreve(UmaLinha(nome) + " =  " + UmaLinha(dado) + " ");
  }
}

void Kestro_Util_LogStatus(const char* title) {
  const StatusECF& s = Status();
  Escreve(std::string(21, '-'));
  Escreve("ST1 = " + std::to_string(s.ST1));
  Escreve("ST2 = " + std::to_string(s.ST2));
  Escreve("Retorno = " + std::to_string(UltimoRetornoRegistro()));
  Escreve("Status = " + std::string(s.texto, strnlen(s.texto, 12)));
  // A copy is cut: the answer buffer still belongs to the command that filled it.
  const char* rx = Resposta().BufferResposta;
  Escreve("RxBuffer = " + std::string(rx, strnlen(rx, 30)));
  Escreve(kIguais);
  Escreve(title != nullptr ? title : "");
  Escreve(kIguais);
}
