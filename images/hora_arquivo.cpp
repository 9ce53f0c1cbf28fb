// File time stamps of the fiscal-memory outputs.
#include "images/hora_arquivo.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "platform/paths.h"

namespace kestro {
namespace {

// Default source: stat's last-access time, or nothing when stat fails.
std::optional<std::time_t> UltimoAcesso(const std::string& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return std::nullopt;
  return st.st_atime;
}

FonteHoraArquivo& Fonte() {
  // Built on first use and replaced for the whole process by DefineFonteHoraArquivo.
  static FonteHoraArquivo fonte = UltimoAcesso;
  return fonte;
}

}  // namespace

void DefineFonteHoraArquivo(FonteHoraArquivo fonte) {
  // An empty function puts UltimoAcesso back, so an empty std::function is never called.
  Fonte() = fonte ? std::move(fonte) : FonteHoraArquivo(UltimoAcesso);
}

namespace {

std::optional<std::time_t> Criacao(const std::string& caminho) {
  const std::optional<int64_t> t = platform::FileCreationTime(caminho);
  if (!t) return std::nullopt;
  return static_cast<std::time_t>(*t);
}

FonteHoraArquivo& FonteCriacao() {
  static FonteHoraArquivo fonte = Criacao;
  return fonte;
}

bool Formata(const std::optional<std::time_t>& t, std::string& data, std::string& hora) {
  if (!t) return false;
  // File times are UTC; the outputs carry Brasília time.
  const std::time_t local = *t - 10800;
  std::tm tm{};
  // gmtime_r on the shifted value keeps the host's time zone out of the result.
  if (gmtime_r(&local, &tm) == nullptr) return false;
  char d[32], h[32];
  std::snprintf(d, sizeof d, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(h, sizeof h, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  data = d;
  hora = h;
  return true;
}

}  // namespace

bool DataHoraArquivo(const std::string& caminho, std::string& data, std::string& hora) {
  return Formata(Fonte()(caminho), data, hora);
}

void DefineFonteHoraCriacao(FonteHoraArquivo fonte) {
  FonteCriacao() = fonte ? std::move(fonte) : FonteHoraArquivo(Criacao);
}

bool DataHoraCriacao(const std::string& caminho, std::string& data, std::string& hora) {
  return Formata(FonteCriacao()(caminho), data, hora);
}

namespace {
FonteHoraAtual& Relogio() {
  static FonteHoraAtual relogio;
  return relogio;
}
}  // namespace

void DefineFonteHoraAtual(FonteHoraAtual fonte) { Relogio() = std::move(fonte); }

std::tm HoraLocalAtual() {
  // An empty clock falls back to std::time; unlike file times, this converts with localtime_r in
  // the host's zone.
  const std::time_t agora = Relogio() ? Relogio()() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&agora, &tm);
  return tm;
}

}  // namespace kestro
