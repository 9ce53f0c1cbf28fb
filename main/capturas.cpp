// Stored capture sets: listing, sizes, dates, sort keys and deletion.
#include "main/capturas.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "main/configuracao_tela.h"
#include "main/pastas_run.h"
#include "main/texto_erro.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

// Width each cell's sort value is padded to in a key (name, kind, date, size); a longer value is
// kept whole, so a name past 260 characters or the kind "RZ" lengthens its key.
constexpr int kLarguras[4] = {260, 1, 20, 15};
// Cells put into a key for each sort column: the sorted column first, the others after it to break
// ties; sorting by size (3) gives size, name, date, kind.
constexpr int kOrdemCelulas[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {3, 0, 2, 1}};

// True when the name starts, ignoring case, with any prefix PrefixoModelo gives for 0, 1, 2 and
// on, until it returns null.
bool ComecaComModelo(const std::string& nome) {
  for (int i = 0; const char* p = PrefixoModelo(i); ++i)
    if (strncasecmp(nome.c_str(), p, std::strlen(p)) == 0) return true;
  return false;
}

bool MenorSemCaixa(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// "1,50" as hundredths, read digit by digit (no rounding of binary fractions).
long Centesimos(const std::string& numero) {
  long inteiro = 0, decimais = 0;
  int casas = 0;
  bool fracao = false;
  // Digits before the first comma or point make the whole part and at most two after it the
  // decimals; blanks and letters are skipped and a third decimal is dropped, so "1,505" gives 150.
  for (char c : numero) {
    if (c == ',' || c == '.') {
      fracao = true;
    } else if (c >= '0' && c <= '9') {
      if (!fracao)
        inteiro = inteiro * 10 + (c - '0');
      else if (casas < 2)
        decimais = decimais * 10 + (c - '0'), ++casas;
    }
  }
  while (casas++ < 2) decimais *= 10;
  return inteiro * 100 + decimais;
}

}  // namespace

std::vector<LinhaCaptura> ListaCapturas(const std::string& pasta, bool recuperacao) {
  std::vector<std::string> bases;
  // Sets are taken only from a folder no one else may fill.
  if (platform::PrepareOutputFolder(pasta) != 0) return {};
  // The error_code overloads stop the walk at an unreadable folder or entry instead of throwing;
  // bases gathered before that are still listed.
  std::error_code ec;
  for (fs::directory_iterator it(platform::ResolvePath(pasta), ec), fim; !ec && it != fim; it.increment(ec)) {
    // Every regular file stands for a file with the archive attribute.
    if (!it->is_regular_file(ec)) continue;
    const std::string nome = it->path().filename().string();
    // The last dot splits base and extension, so earlier dots stay in the base.
    const size_t ponto = nome.rfind('.');
    // A "\" would be read as a folder separator by the path function: no such name is a set.
    if (ponto == std::string::npos || !ComecaComModelo(nome) || nome.find('\\') != std::string::npos) continue;
    const std::string extensao = nome.substr(ponto + 1);
    // Extensions are compared with case, so ".mf" makes no set, and ".2" or ".3" alone make none
    // either.
    if (extensao == "1" || extensao == "4" || extensao == "MF" || extensao == "5") bases.push_back(nome.substr(0, ponto));
  }
  // Names that differ only in case are two sets here, as the file system keeps them.
  std::sort(bases.begin(), bases.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  // One base per set: the ".1" and ".4" of one set gave the same base twice; unique compares with
  // ==, so bases differing only in case both stay.
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  std::vector<LinhaCaptura> linhas;
  // LocalizaBinario may give one base several rows, such as a TDM set and the RZ of its ".5"; the
  // recovery mode keeps only the kTipoMFD rows.
  for (const std::string& base : bases)
    for (const LinhaBinario& l : LocalizaBinario(pasta, base))
      if (!recuperacao || l.tipo == kTipoMFD)
        linhas.push_back({base, TipoBinario(l.tipo), DataArquivo(l.data), TamanhoArquivo(l.tamanho)});
  return linhas;
}

std::string TamanhoArquivo(uint64_t bytes) {
  char texto[64];
  constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  // The unit is chosen before rounding, so 1048575 bytes stays below kMB and shows as 1024,00 KB.
  if (bytes >= kGB)
    std::snprintf(texto, sizeof texto, "%.2f GB", static_cast<double>(bytes) / kGB);
  else if (bytes >= kMB)
    std::snprintf(texto, sizeof texto, "%.2f MB", static_cast<double>(bytes) / kMB);
  else if (bytes >= kKB)
    std::snprintf(texto, sizeof texto, "%.2f KB", static_cast<double>(bytes) / kKB);
  else
    std::snprintf(texto, sizeof texto, "%d bytes", static_cast<int>(bytes));
  char alinhado[80];
  // Right-aligned in at least 12 characters; a longer text is not cut.
  std::snprintf(alinhado, sizeof alinhado, "%12s", texto);
  std::string s = alinhado;
  // The last point, the decimal one, becomes a comma: "1.50 KB" gives "1,50 KB"; the bytes form
  // has none.
  if (const size_t ponto = s.rfind('.'); ponto != std::string::npos) s[ponto] = ',';
  return s;
}

std::string DataArquivo(std::time_t ultimaEscrita) {
  // Brasília's offset, with no daylight-saving rule.
  const std::time_t t = ultimaEscrita - 3 * 3600;
  std::tm tm{};
  // gmtime_r on the shifted time keeps the machine's own zone out: 12:30:07 UTC on 25/12/2010
  // shows as "25/12/10 09:30:07".
  gmtime_r(&t, &tm);
  char texto[40];
  std::snprintf(texto, sizeof texto, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900 - 2000, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return texto;
}

std::string ValorCelula(int coluna, const std::string& texto) {
  switch (coluna) {
    case 1:
      // The kind's index among TipoBinario(0) to TipoBinario(kTipoTDM), so "TDM" gives "3"; a text
      // none matches, such as "RZ", stays as it is and sorts after the digits.
      for (int i = 0; i <= kTipoTDM; ++i)
        if (texto == TipoBinario(i)) return std::to_string(i);
      return texto;
    case 2:
      // The fields of "dd/MM/yy hh:mm:ss" at 0, 3, 6, 9, 12 and 15 rearranged as yyMMddhhmmss so
      // text order is time order: "25/12/10 09:30:07" gives "101225093007".
      if (texto.size() < 17) return texto;
      return texto.substr(6, 2) + texto.substr(3, 2) + texto.substr(0, 2) + texto.substr(9, 2) + texto.substr(12, 2) +
             texto.substr(15, 2);
    case 3: {
      // The number ends at the last non-blank before the last blank: in "     1,50 KB" that blank
      // is at 8, and "     1,50" reads as 150.
      const size_t fimNumero = texto.find_last_not_of(' ', texto.rfind(' '));
      const size_t branco = texto.rfind(' ');
      if (branco == std::string::npos) return texto;
      const std::string unidade = texto.substr(branco + 1);
      // The unit letter ranks bytes (A) below KB, MB and GB, and nine digits of hundredths order
      // within a unit: "     1,50 KB" gives "B000000150", "   512 bytes" "A000051200".
      const char letra = unidade == "KB" ? 'B' : unidade == "MB" ? 'C' : unidade == "GB" ? 'D' : 'A';
      char valor[32];
      std::snprintf(valor, sizeof valor, "%c%09ld", letra,
                    Centesimos(fimNumero == std::string::npos ? std::string() : texto.substr(0, fimNumero + 1)));
      return valor;
    }
    default:
      return texto;
  }
}

std::string ChaveOrdem(int coluna, const LinhaCaptura& linha, int numero) {
  std::string chave;
  // A column outside 0 to 3 is clamped to the nearest end.
  for (int celula : kOrdemCelulas[std::clamp(coluna, 0, 3)]) {
    std::string valor = ValorCelula(celula, linha[static_cast<size_t>(celula)]);
    // Padding fixes each cell's place in the key, so a short value is never compared against the
    // next cell of another row.
    if (valor.size() < static_cast<size_t>(kLarguras[celula])) valor.resize(static_cast<size_t>(kLarguras[celula]), ' ');
    chave += valor;
  }
  char n[16];
  // The row number last makes the keys of equal rows differ; row 7 adds "0007".
  std::snprintf(n, sizeof n, "%04d", numero);
  return chave + n;
}

void OrdemCapturas::Clica(int novaColuna) {
  // Descending only on a second click of the ascending column; a third click, or another column,
  // sorts ascending.
  descendente = novaColuna == coluna && !descendente;
  coluna = novaColuna;
}

std::vector<LinhaCaptura> OrdemCapturas::Ordena(const std::vector<LinhaCaptura>& linhas) const {
  std::vector<std::pair<std::string, size_t>> chaves;
  for (size_t i = 0; i < linhas.size(); ++i)
    chaves.emplace_back(ChaveOrdem(coluna, linhas[i], static_cast<int>(i + 1)), i);
  // std::sort is not stable; the row number in each key keeps equal rows in list order.
  std::sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return MenorSemCaixa(a.first, b.first); });
  // Descending is the ascending order reversed, equal rows included.
  if (descendente) std::reverse(chaves.begin(), chaves.end());
  std::vector<LinhaCaptura> ordenadas;
  for (const auto& [chave, i] : chaves) ordenadas.push_back(linhas[i]);
  return ordenadas;
}

namespace {

std::string NomeETipo(const std::string& nome, const std::string& tipo) {
  // 70 blanks, then the set's name and kind; the question and each failure message start with this
  // block.
  return std::string(70, ' ') + "\r\nO arquivo\r\n\r\nNOME: " + nome + "\r\n  TIPO: " + tipo + "\r\n\r\n";
}

std::vector<int> Partes(const std::string& tipo) {
  if (tipo == "MF") return {4};
  if (tipo == "MFD") return {1, 2, 3};
  if (tipo == "TDM") return {1, 2, 3, 4};
  if (tipo == "RZ") return {5};
  // Any other kind names no part, so ExcluiCaptura has nothing to check or delete and returns
  // true.
  return {};
}

// Owns one part's descriptor and closes it when destroyed, so an early return releases the opens
// and locks taken so far.
struct Descritor {
  int fd = -1;
  ~Descritor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string PerguntaExclusaoCaptura(const std::string& nome, const std::string& tipo) {
  return NomeETipo(nome, tipo) + "será excluído.\r\nDeseja continuar?";
}

bool ExcluiCaptura(const std::string& pasta, const std::string& nome, const std::string& tipo, std::string& mensagem) {
  // In a folder others may change, or through a link they placed, a deletion would reach
  // whatever they chose.
  if (const int erro = platform::PrepareOutputFolder(pasta); erro != 0) {
    mensagem = NomeETipo(nome, tipo) + "não pode ser excluído: " +
               (erro == platform::kFolderOpenToOthers ? PastaAbertaAOutros("a pasta", pasta, true)
                                                      : ComCausa("erro na pasta " + CaminhoAbsoluto(pasta), erro)) +
               ".\r\n";
    return false;
  }
  const std::vector<int> partes = Partes(tipo);
  // One per part, holding its descriptor and lock until every part has passed, so no part is
  // deleted unless all can be.
  std::vector<Descritor> abertos(partes.size());
  std::vector<std::string> apagar;
  for (size_t i = 0; i < partes.size(); ++i) {
    const std::string parte = pasta + nome + "." + std::to_string(partes[i]);
    const std::string caminho = platform::ResolvePath(parte);
    // Opened for writing and locked without waiting: a part another program holds stays. A
    // link or anything but a plain file is no part (a FIFO would hold the open).
    int fd = ::open(caminho.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int erro = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) erro = EINVAL;
    // A lock held elsewhere fails at once with EWOULDBLOCK instead of waiting, which the message
    // reports as in use.
    if (erro == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) erro = errno;
    abertos[i].fd = fd;
    // Only part 3 may be absent, and only when the open found no file (ENOENT); any other missing
    // part stops the deletion.
    if (fd < 0 && erro == ENOENT && partes[i] == 3) continue;
    // Any failure stops before a file is removed; the descriptors opened so far close on return.
    if (erro != 0) {
      mensagem = NomeETipo(nome, tipo) + (erro == EWOULDBLOCK ? "está em uso e " : "") + "não pode ser excluído.\r\n";
      return false;
    }
    apagar.push_back(parte);
  }
  // The descriptors close, and their locks are released, before the parts are removed.
  abertos.clear();
  // RemoveFile's outcome is not checked: once every part has passed, the result is true.
  for (const std::string& parte : apagar) platform::RemoveFile(parte);
  return true;
}

}  // namespace kestro::ordalix
