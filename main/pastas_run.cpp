// Work folders, output folder and names, model tables and stored capture sets.
#include "main/pastas_run.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/console.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace kestro {
namespace {

constexpr char kTemp[] = ".\\temp\\";
// E files are numbered 1 to 25; a higher number is never copied or removed.
constexpr int kArquivosE = 25;

// The order is the index PrefixoModelo takes. SeparaConjunto matches these only as prefixes, so
// any model that starts with one of them is accepted.
const char* const kPrefixos[] = {"MFD", "QM510", "QM3310T", "QM720_L", "QM720_H",
                                 "QM720_M", "BRIV_1", "BRIV_2", "BRIV_3"};

struct LinhaModelo {
  const char* nome;
  int tipo;
};
// The first name that is a prefix of the model gives the type, so "QM510_USB" is tested before
// "QM510". A model matching no name gives 0.
const LinhaModelo kTipoDecodificador[] = {
    {"Nenhum", 0}, {"MFD", 1},      {"QM510_USB", 1}, {"QM510", 1},   {"QM3310T", 2}, {"QM720_L", 10},
    {"QM720_H", 11}, {"QM720_M", 12}, {"BRIV_1", 13},  {"BRIV_2", 14}, {"BRIV_3", 15},
};

// Beneath the work folder itself, which the run prepared (platform::PrepareWorkFolder).
const char* const kPastasTrabalho[] = {"NFP\\",           "MFDsplit\\",
                                       "qm510\\", "qm510\\ReducaoZ\\", "qm510\\ReducaoZ\\AtoCotep\\",
                                       "qm510\\mfd\\", "qm510\\mfd\\AtoCotep\\"};

bool Alfanumerico(unsigned char c) { return std::isalnum(c) != 0; }

// Two non-negative digits of n modulo 100: a tm_year of 125 gives "25", and -1 gives "99".
std::string Dois(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((n % 100) + 100) % 100);
  return b;
}

std::string Minusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string NomeE(const std::string& pasta, int i) {
  // "%s\E%d.txt": a folder that ends in "\" gives a doubled separator, which paths accept.
  return pasta + "\\E" + std::to_string(i) + ".txt";
}

}  // namespace

std::string CaminhoTemp(const std::string& nome) { return kTemp + nome; }

// When the absolute form fails, the resolved path is returned as it is; the result is converted to
// CP-1252 for display.
std::string CaminhoAbsoluto(const std::string& caminho) {
  std::error_code ec;
  const std::string resolvido = platform::ResolvePath(caminho);
  const fs::path absoluto = fs::absolute(resolvido, ec).lexically_normal();
  return platform::Cp1252FromLocale(ec ? resolvido : absoluto.string());
}

// A path ending in a separator gives an empty name; one with no separator is returned whole.
std::string NomeDe(const std::string& caminho) {
  const size_t barra = caminho.find_last_of("\\/");
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string PastaAbertaAOutros(const std::string& rotulo, const std::string& pasta, bool acentos) {
  return rotulo + " " + platform::OpenFolderText(pasta, acentos);
}

// The absolute path of one of the two databases under the work folder. When the current folder
// cannot be read the result stays relative, and so shorter.
std::string CaminhoBancoMaisLongo(bool relatorioZ) {
  std::error_code ec;
  const fs::path atual = fs::current_path(ec);
  const char* banco = relatorioZ ? "QM510\\Reducaoz\\Z.mdb" : "qm510\\mfd\\MFD.mdb";
  return (atual / platform::ResolvePath(CaminhoTemp(banco))).lexically_normal().string();
}

// The path's length in bytes is compared with the database limit; a path exactly at the limit
// passes.
std::optional<std::string> CaminhoLongoDemais(bool acentos) {
  const std::string caminho = CaminhoBancoMaisLongo(acentos);
  const size_t limite = dao::LongestDatabasePath();
  if (caminho.size() <= limite) return std::nullopt;
  const std::string texto = acentos ? "Caminho da instalação longo demais: " : "Caminho da instalacao longo demais: ";
  return texto + std::to_string(caminho.size()) + (acentos ? " caracteres em " : " caracteres em ") +
         platform::Cp1252FromLocale(caminho) + (acentos ? "; o limite é " : "; o limite e ") + std::to_string(limite);
}

// The depth check runs before the folder is prepared, and the templates are checked only once it
// is ready. A folder open to others is reported against the installation folder, EPERM against the
// work folder, and any other code is passed on with the absolute path.
std::optional<RecusaPasta> PreparaPastaTrabalho(bool acentos) {
  // Every database of a run lies in the work folder: too deep a folder fails every decode.
  if (auto longo = CaminhoLongoDemais(acentos)) return RecusaPasta{*longo};
  const int erro = platform::PrepareWorkFolder(kTemp);
  if (erro == 0) {
    // The templates become the run's databases: one that another user may change could carry
    // what they like into the signed outputs (a trigger, rows of their own).
    for (const char* modelo : {"Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"})
      if (platform::FileExists(modelo) && platform::OthersMayChange(platform::ResolvePath(modelo)))
        return RecusaPasta{PastaAbertaAOutros(acentos ? "A base modelo" : "Base modelo", modelo, acentos)};
    return std::nullopt;
  }
  if (erro == platform::kFolderOpenToOthers)
    return RecusaPasta{PastaAbertaAOutros(acentos ? "A pasta de instalação" : "Pasta de instalacao", ".", acentos)};
  if (erro == EPERM)
    return RecusaPasta{PastaAbertaAOutros(acentos ? "A pasta de trabalho" : "Pasta de trabalho", kTemp, acentos)};
  return RecusaPasta{"Pasta de trabalho insegura (" + CaminhoAbsoluto(kTemp) + ")", erro};
}

std::optional<RecusaPasta> PreparaPastaCapturas(bool acentos) {
  constexpr char kCapturas[] = ".\\mfd\\";
  const int erro = platform::PrepareOutputFolder(kCapturas);
  if (erro == 0) return std::nullopt;
  if (erro == platform::kFolderOpenToOthers)
    return RecusaPasta{PastaAbertaAOutros(acentos ? "A pasta de capturas" : "Pasta de capturas", kCapturas, acentos)};
  return RecusaPasta{"Erro na pasta de capturas " + CaminhoAbsoluto(kCapturas), erro};
}

// Success is judged by the folder being there, so an existing folder counts. When creation raised
// no error but the name is not a folder, errno becomes ENOTDIR.
bool CriaPasta(const std::string& pasta) {
  std::error_code ec;
  const std::string caminho = platform::ResolvePath(pasta);
  fs::create_directories(caminho, ec);
  if (fs::is_directory(caminho)) return true;
  errno = ec ? ec.value() : ENOTDIR;
  return false;
}

// The wrappers put the platform's error into errno, so callers report failures the same way for
// every copy.
bool CopiaArquivo(const std::string& origem, const std::string& destino) {
  int erro = 0;
  if (platform::CopyFileWhole(origem, destino, &erro)) return true;
  errno = erro;
  return false;
}

bool CopiaTrabalho(const std::string& origem, const std::string& destino) {
  int erro = 0;
  if (platform::CopyToWorkFile(origem, destino, &erro)) return true;
  errno = erro;
  return false;
}

bool LigaTrabalho(const std::string& origem, const std::string& destino) {
  int erro = 0;
  if (platform::LinkToWorkFile(origem, destino, &erro)) return true;
  errno = erro;
  return false;
}

// Returns false when nothing is there to remove, otherwise whether remove_all reported no error.
bool ApagaPasta(const std::string& pasta) {
  std::error_code ec;
  const std::string caminho = platform::ResolvePath(pasta);
  if (!fs::exists(caminho, ec)) return false;
  fs::remove_all(caminho, ec);
  return !ec;
}

int TipoModelo(const std::string& prefixoModelo) {
  // Set names are found without regard to case (as files are); so is their model.
  for (const auto& linha : kTipoDecodificador)
    if (strncasecmp(prefixoModelo.c_str(), linha.nome, std::strlen(linha.nome)) == 0) return linha.tipo;
  return 0;
}

const char* PrefixoModelo(int indice) {
  return indice >= 0 && indice < static_cast<int>(std::size(kPrefixos)) ? kPrefixos[indice] : nullptr;
}

// Splits at the last underscore: "QM720_L_AB12" gives model "QM720_L" and series "AB12". No
// underscore, one at either end, an unknown model, or a character outside letters, digits and (in
// the model) underscores gives nullopt.
std::optional<NomeConjunto> SeparaConjunto(const std::string& nome) {
  const size_t sep = nome.rfind('_');
  if (sep == std::string::npos || sep == 0 || sep + 1 == nome.size()) return std::nullopt;
  NomeConjunto c{nome.substr(0, sep), nome.substr(sep + 1)};
  const bool aceito = std::any_of(std::begin(kPrefixos), std::end(kPrefixos), [&](const char* p) {
    return strncasecmp(c.modelo.c_str(), p, std::strlen(p)) == 0;
  });
  if (!aceito) return std::nullopt;
  if (!std::all_of(c.modelo.begin(), c.modelo.end(), [](unsigned char ch) { return Alfanumerico(ch) || ch == '_'; }))
    return std::nullopt;
  if (!std::all_of(c.serie.begin(), c.serie.end(), Alfanumerico)) return std::nullopt;
  return c;
}

bool CriaPastasTrabalho() {
  bool ok = true;
  // The creation is put before && so every folder is tried even after one fails.
  for (const char* p : kPastasTrabalho) ok = platform::CreateWorkSubfolders(kTemp, p) && ok;
  return ok;
}

// Removes the decode outputs, the E files in the work folder itself and its efiles, NFP and
// NFP\efiles, then the whole qm510 and MFDsplit trees.
void LimpaTrabalho() {
  for (const char* f : {"Ato.txt", "MF.bin", "MF.txt", "MFD1.bin", "MFD2.bin", "MFD.txt", "TDM.txt"})
    platform::RemoveFile(CaminhoTemp(f));
  for (const char* p : {"", "efiles", "NFP", "NFP\\efiles"}) ApagaArquivosE(CaminhoTemp(p));
  for (const char* p : {"qm510", "MFDsplit"}) ApagaPasta(CaminhoTemp(p));
  // The decoders' repair trials of a run killed while they ran.
  platform::RemoveTrialFolders(kTemp);
}

void VarreTemporarios() {
  platform::SweepTemporaries(".\\Saida", 2);
  platform::SweepTemporaries(kTemp, 4);
  platform::SweepTemporaries(".\\mfd", 0);
  // The reader's stored images.
  platform::SweepTemporaries(".\\bin", 0);
}

void CopiaArquivosE(const std::string& origem, const std::string& destino) {
  // A folder of the work folder is made only while the work folder is there.
  const bool trabalho = destino.rfind(kTemp, 0) == 0;
  if (trabalho) platform::CreateWorkSubfolders(kTemp, destino.substr(std::strlen(kTemp)));
  else CriaPasta(destino);
  // Each number is tested on its own, so gaps in the numbering are kept.
  for (int i = 1; i <= kArquivosE; ++i)
    if (platform::FileExists(NomeE(origem, i))) {
      if (trabalho) LigaTrabalho(NomeE(origem, i), NomeE(destino, i));  // the first name goes after
      else CopiaArquivo(NomeE(origem, i), NomeE(destino, i));
    }
}

void ApagaArquivosE(const std::string& pasta) {
  for (int i = 1; i <= kArquivosE; ++i) platform::RemoveFile(NomeE(pasta, i));
}

// The E files are first gathered into the work folder's efiles and only then removed from where
// they were.
void RecolheArquivosE(const std::string& origem) {
  CopiaArquivosE(origem, CaminhoTemp("efiles"));
  ApagaArquivosE(origem);
}

// Prepares the output root, the model folder and the series folder in that order and stops at the
// first that fails. falha_ names it, aberta_ is set only when it is open to others, and errno is
// EACCES in that case.
bool PastaSaida::Cria(const NomeConjunto& conjunto, std::time_t agora) {
  // One folder per printer however the set's name was typed.
  serie_ = Maiusculas(conjunto.serie);
  const std::string modelo = ".\\Saida\\" + Maiusculas(conjunto.modelo);
  const std::string pasta = modelo + "\\" + serie_ + "\\";
  // Each folder is the run's own or the user's: one that others may write in would let them
  // put a link in place of the next one while the run writes there.
  aberta_.clear();
  falha_.clear();
  for (const std::string& p : {std::string(".\\Saida\\"), modelo + "\\", pasta}) {
    const int erro = platform::PrepareOutputFolder(p);
    if (erro == platform::kFolderOpenToOthers) aberta_ = p;
    if (erro != 0) {
      falha_ = p;
      errno = erro == platform::kFolderOpenToOthers ? EACCES : erro;
      return false;
    }
  }
  std::vector<std::string> existentes;
  std::error_code ec;
  // Existing names are lowercased, like the series, so a name that differs only in case still
  // counts as taken.
  for (fs::directory_iterator it(platform::ResolvePath(pasta), ec), fim; !ec && it != fim; it.increment(ec))
    existentes.push_back(Minusculas(it->path().filename().string()));
  const std::string serie = Minusculas(serie_);
  // Two runs of one printer in one second would share their names: the later takes the
  // next second no file of the folder carries.
  for (std::time_t t = agora;; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::string data = Dois(tm.tm_year) + Dois(tm.tm_mon + 1) + Dois(tm.tm_mday);
    const std::string hora = Dois(tm.tm_hour) + Dois(tm.tm_min) + Dois(tm.tm_sec);
    const std::string comBase = "_" + serie + "_" + data + hora + ".";
    // The form NomeComCauda writes, with "20" before the date and "_" before the time: 14:05:09
    // gives "_140509".
    const std::string comCauda = "_20" + data + "_" + hora + ".";
    const bool ocupado = std::any_of(existentes.begin(), existentes.end(), [&](const std::string& n) {
      return n.find(comBase) != std::string::npos || n.find(comCauda) != std::string::npos;
    });
    if (!ocupado) {
      carimbo_ = data + hora;
      break;
    }
  }
  pasta_ = pasta;
  base_ = serie_ + "_" + carimbo_;
  return true;
}

std::string PastaSaida::Nome(const std::string& prefixo, const std::string& extensao) const {
  return pasta_ + prefixo + base_ + "." + extensao;
}

// The last six characters of the series, or all of a shorter one. It needs a successful Cria: with
// an empty carimbo_, substr(6, 6) throws.
std::string PastaSaida::NomeComCauda(const std::string& prefixo) const {
  const std::string cauda = serie_.size() > 6 ? serie_.substr(serie_.size() - 6) : serie_;
  return pasta_ + prefixo + cauda + "_20" + carimbo_.substr(0, 6) + "_" + carimbo_.substr(6, 6) + ".TXT";
}

// The twelve digits are year, month, day, hour, minute and second in pairs, read back as
// day/month/year hours:minutes:seconds; any other length gives an empty text.
std::string PastaSaida::DataRun() const {
  const std::string& c = carimbo_;
  if (c.size() != 12) return {};
  return c.substr(4, 2) + "/" + c.substr(2, 2) + "/" + c.substr(0, 2) + " " + c.substr(6, 2) + ":" +
         c.substr(8, 2) + ":" + c.substr(10, 2);
}

// The name is resolved before the lookup, so two spellings of one file count once. Only a
// non-empty kept name with no error is recorded, and the error code is returned to the caller.
int SaidasDoRun::GuardaAnterior(const std::string& caminhoSistema) {
  const std::string nome = platform::ResolvePath(caminhoSistema);
  std::lock_guard<std::mutex> trava(mutex_);
  for (const auto& g : guardados_)
    if (g.first == nome) return 0;  // a name given twice keeps what stood before the first
  int erro = 0;
  // A copy (no hard links here) is synced only if it ever goes back.
  std::string guardado = platform::KeepAside(nome, erro, false);
  if (erro == 0 && !guardado.empty()) guardados_.emplace_back(nome, std::move(guardado));
  return erro;
}

void SaidasDoRun::Anota(const std::string& caminho) {
  std::lock_guard<std::mutex> trava(mutex_);
  postos_.push_back(platform::ResolvePath(caminho));
}

// Keeps the run's outputs: the copies kept aside are deleted, and both lists are emptied.
void SaidasDoRun::Solta() {
  std::lock_guard<std::mutex> trava(mutex_);
  for (const auto& g : guardados_) ::unlink(g.second.c_str());
  guardados_.clear();
  postos_.clear();
}

// Undoes the run. Each placed file, last placed first, either gets its earlier content back or is
// removed (one already gone counts as removed). Failures are collected with their errno, and each
// folder touched is synced once at the end.
SaidasDoRun::Retirada SaidasDoRun::Retira() {
  std::lock_guard<std::mutex> trava(mutex_);
  Retirada r;
  std::vector<std::string> pastas;
  // Resolved paths use "/": "/a" gives "/", and a name with no "/" gives ".".
  const auto pastaDe = [](const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? std::string(".") : caminho.substr(0, barra == 0 ? 1 : barra);
  };
  // The last placed first: a name given twice ends with what stood before the first.
  for (auto p = postos_.rbegin(); p != postos_.rend(); ++p) {
    const auto g = std::find_if(guardados_.begin(), guardados_.end(), [&](const auto& x) { return x.first == *p; });
    int erro = 0;
    if (g != guardados_.end()) {
      // A copy kept aside reaches the disk before it takes its name back.
      const int fd = ::open(g->second.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::fsync(fd) != 0) erro = errno;
      if (fd >= 0) ::close(fd);
      if (erro == 0 && ::rename(g->second.c_str(), p->c_str()) != 0) erro = errno;
      // One that cannot go back is let go: the run's file, whole, stays in its place.
      if (erro != 0) ::unlink(g->second.c_str());
      guardados_.erase(g);
    } else if (::unlink(p->c_str()) != 0 && errno != ENOENT) {
      erro = errno;
    }
    if (erro != 0) {
      r.falhas.emplace_back(*p, erro);
      continue;
    }
    ++r.retirados;
    if (std::find(pastas.begin(), pastas.end(), pastaDe(*p)) == pastas.end()) pastas.push_back(pastaDe(*p));
  }
  // Earlier files whose names the run did not take in the end stand in place already.
  for (const auto& g : guardados_) ::unlink(g.second.c_str());
  guardados_.clear();
  postos_.clear();
  for (const std::string& pasta : pastas)
    if (!platform::SyncFolder(pasta)) r.falhas.emplace_back(pasta, errno);
  return r;
}

// Characters 5 to 7 must be digits: "XXXX012.txt" gives "MFD parte 012", and "000" names the
// index. A name shorter than seven characters gives nullopt.
std::optional<std::string> TipoParteMFD(const std::string& nomeArquivo) {
  if (nomeArquivo.size() < 7) return std::nullopt;
  const std::string numero = nomeArquivo.substr(4, 3);
  if (!std::all_of(numero.begin(), numero.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return numero == "000" ? std::string("MFD Indice") : "MFD parte " + numero;
}

// Regular files ending in ".txt" in any case, sorted by byte; a missing folder gives an empty
// list.
std::vector<std::string> PartesMFD() {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (fs::directory_iterator it(platform::ResolvePath(CaminhoTemp("MFDsplit")), ec), fim; !ec && it != fim;
       it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (it->is_regular_file(ec) && nome.size() > 4 && strcasecmp(nome.c_str() + nome.size() - 4, ".txt") == 0)
      nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

namespace {

// Size and last-write time of a part; nullopt when it does not exist.
std::optional<LinhaBinario> Parte(const std::string& caminho) {
  // tipo is left 0 for LocalizaBinario to set.
  struct stat st {};
  if (!platform::FileExists(caminho) || ::stat(platform::ResolvePath(caminho).c_str(), &st) != 0)
    return std::nullopt;
  return LinhaBinario{0, static_cast<uint64_t>(st.st_size), st.st_mtime};
}

}  // namespace

// A ".1" part alone is type 1, with ".2" type 2, and with ".2" and ".4" type 3, the sizes summed
// and the date taken from ".1". Without ".1", a ".4" or else a ".MF" part is type 1. A ".5" part
// always adds a last row of type 4.
std::vector<LinhaBinario> LocalizaBinario(const std::string& pasta, const std::string& base) {
  const std::string b = pasta + base;
  std::vector<LinhaBinario> linhas;
  const auto rz = Parte(b + ".5");
  if (auto um = Parte(b + ".1")) {
    um->tipo = 1;
    if (const auto dois = Parte(b + ".2")) {
      um->tipo = 2;
      um->tamanho += dois->tamanho;
      if (const auto quatro = Parte(b + ".4")) {
        um->tipo = 3;
        um->tamanho += quatro->tamanho;
      }
    }
    linhas.push_back(*um);
  } else if (auto mf = Parte(b + ".4") ? Parte(b + ".4") : Parte(b + ".MF")) {
    mf->tipo = 1;
    linhas.push_back(*mf);
  } else if (rz) {
    linhas.push_back({4, rz->tamanho, rz->data});
    return linhas;
  }
  if (rz) linhas.push_back({4, rz->tamanho, rz->data});
  return linhas;
}

// A set holding only a ".5" part gives 4; one with no part gives 0.
int TipoConjunto(const std::string& pasta, const std::string& base) {
  const auto linhas = LocalizaBinario(pasta, base);
  return linhas.empty() ? 0 : linhas.front().tipo;
}

}  // namespace kestro
