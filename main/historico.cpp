// History records: listing, date texts, deletion of a run and the files a result may open.
#include "main/historico.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "main/pastas_run.h"
#include "main/resultado_decodificacao.h"
#include "platform/paths.h"
#include "platform/trust.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

const std::string kSaida = ".\\Saida\\";

bool MenorSemCaixa(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// The entries of a folder that are folders (`pastas`) or regular files, sorted by name.
std::vector<std::string> Entradas(const std::string& pasta, bool pastas) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (fs::directory_iterator it(platform::ResolvePath(pasta), ec), fim; !ec && it != fim; it.increment(ec)) {
    const bool ehPasta = it->is_directory(ec);
    // Every regular file stands for one with the archive attribute.
    if (pastas ? ehPasta : it->is_regular_file(ec)) nomes.push_back(it->path().filename().string());
  }
  std::sort(nomes.begin(), nomes.end(), MenorSemCaixa);
  return nomes;
}

// A folder of the outputs the history may read and delete in: itself, not a link, and no one
// but the user and root may change it. Through another user's folder, or a link they placed,
// a deletion would reach whatever they chose.
bool PastaFechada(const std::string& pasta) {
  std::string caminho = platform::ResolvePath(pasta);
  while (caminho.size() > 1 && caminho.back() == '/') caminho.pop_back();
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(caminho, ec)) && !platform::OthersMayChange(caminho);
}

bool ComecaComModelo(const std::string& nome) {
  for (int i = 0; const char* p = PrefixoModelo(i); ++i)
    if (strncasecmp(nome.c_str(), p, std::strlen(p)) == 0) return true;
  return false;
}

bool NomePlano(const std::string& nome) {
  return !nome.empty() && nome != "." && nome != ".." &&
         std::none_of(nome.begin(), nome.end(), [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20; });
}

// A file name as a pattern that matches only itself.
std::string Literal(const std::string& texto) {
  std::string p;
  for (char c : texto) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') p += '\\';
    p += c;
  }
  return p;
}

}  // namespace

std::vector<ModeloHistorico> ListaHistorico() {
  std::vector<ModeloHistorico> modelos;
  if (!PastaFechada(kSaida)) return modelos;
  for (const std::string& modelo : Entradas(kSaida, true)) {
    if (!ComecaComModelo(modelo) || !NomePlano(modelo) || !PastaFechada(kSaida + modelo)) continue;
    ModeloHistorico m{modelo, {}};
    for (const std::string& serie : Entradas(kSaida + modelo + "\\", true)) {
      if (!NomePlano(serie) || !PastaFechada(kSaida + modelo + "\\" + serie)) continue;
      SerieHistorico s{serie, {}};
      const std::string pasta = kSaida + modelo + "\\" + serie + "\\";
      for (const std::string& nome : Entradas(pasta, false))
        if (fnmatch("dec*.bin", nome.c_str(), FNM_CASEFOLD) == 0 && NomePlano(nome))
          s.registros.push_back({TextoRegistro(nome), pasta + nome});
      m.series.push_back(std::move(s));
    }
    modelos.push_back(std::move(m));
  }
  return modelos;
}

std::string TextoRegistro(const std::string& nomeRegistro) {
  const size_t sublinhado = nomeRegistro.rfind('_');
  const std::string c = sublinhado == std::string::npos ? std::string() : nomeRegistro.substr(sublinhado + 1, 12);
  if (c.size() < 12) return c;
  return c.substr(4, 2) + "/" + c.substr(2, 2) + "/" + c.substr(0, 2) + " " + c.substr(6, 2) + ":" + c.substr(8, 2) +
         ":" + c.substr(10, 2);
}

std::string PerguntaExclusaoRun(const std::string& modelo, const std::string& serie, const std::string& texto) {
  return "A decodificação de:\r\n\r\n" + modelo + "-" + serie + "\r\n" + texto +
         "\r\n\r\nserá excluída.\r\nDeseja continuar?";
}

std::string PastaDoRegistro(const std::string& caminhoRegistro) {
  const size_t barra = caminhoRegistro.find_last_of('\\');
  return barra == std::string::npos ? std::string() : caminhoRegistro.substr(0, barra + 1);
}

void ExcluiRun(const std::string& caminhoRegistro) {
  const std::string pasta = PastaDoRegistro(caminhoRegistro);
  std::string nome = caminhoRegistro.substr(pasta.size());
  if (nome.size() <= 3) return;
  // Every folder from the outputs' own down to the record's.
  const size_t desde = pasta.rfind(kSaida, 0) == 0 ? kSaida.size() - 1 : pasta.size() - 1;
  for (size_t barra = pasta.find('\\', desde); barra != std::string::npos;
       barra = pasta.find('\\', barra + 1))
    if (!PastaFechada(pasta.substr(0, barra))) return;
  // The files the record lists, whatever their names (the TDM file, the state-programme
  // files), from its own folder. A per-day file bears the same name in every run: it goes
  // only when no later run has written it again since this record was made.
  if (const auto resultado = LeResultado(caminhoRegistro)) {
    std::error_code ec;
    const auto quandoRegistro = fs::last_write_time(platform::ResolvePath(caminhoRegistro), ec);
    const auto exclui = [&](const LinhaGrade& linha, bool porDia) {
      if (!NomePlano(linha.arquivo) || linha.tipo.rfind("BINÁRIO", 0) == 0) return;
      const std::string caminho = platform::ResolvePath(pasta + linha.arquivo);
      std::error_code erro;
      if (!fs::is_regular_file(caminho, erro)) return;
      if (porDia && (ec || fs::last_write_time(caminho, erro) > quandoRegistro || erro)) return;
      platform::RemoveFile(pasta + linha.arquivo);
    };
    for (const auto& linha : resultado->gerados) exclui(linha, false);
    for (const auto& linha : resultado->notas) exclui(linha, linha.arquivo.rfind("QZ", 0) == 0);
  }
  nome = nome.substr(3);
  // "Dec_S_stamp.bin" gives "*_S_stamp.*": every file of that run, whatever its prefix.
  const size_t ponto = nome.rfind('.');
  const std::string padrao = "*" + Literal(ponto == std::string::npos ? nome : nome.substr(0, ponto)) + ".*";
  for (const std::string& arquivo : Entradas(pasta, false))
    if (fnmatch(padrao.c_str(), arquivo.c_str(), FNM_CASEFOLD) == 0) platform::RemoveFile(pasta + arquivo);
}

std::optional<std::string> ArquivoDaPasta(const std::string& pasta, const std::string& nome) {
  if (!NomePlano(nome)) return std::nullopt;
  const std::string caminho = platform::ResolvePath(pasta + nome);
  std::error_code ec;
  if (!fs::is_regular_file(caminho, ec)) return std::nullopt;
  if (!std::ifstream(caminho, std::ios::binary)) return std::nullopt;
  return caminho;
}

}  // namespace kestro::ordalix
