// Check of a fiscal-memory image's size and fabrication number.
#include "main/imagem_mf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "main/bitmap_rz.h"
#include "platform/paths.h"
#include "platform/votos.h"

namespace kestro {
namespace {

constexpr off_t kFabricacao = 144;
constexpr size_t kLarguraFabricacao = 20;

// The whole image; false when it cannot be read whole.
bool LeImagemInteira(const std::string& caminho, std::string& imagem) {
  imagem.assign(kTamanhoImagemMF, '\0');
  std::ifstream f(platform::ResolvePath(caminho), std::ios::binary);
  f.read(imagem.data(), static_cast<std::streamsize>(imagem.size()));
  return f && f.gcount() == static_cast<std::streamsize>(imagem.size());
}

// Blank: nothing but spaces, zero bytes and the 0xFF of memory never written.
bool Valida(const unsigned char* f, size_t n) {
  bool algum = false;
  for (size_t i = 0; i < n; ++i) {
    if (f[i] == ' ' || f[i] == 0 || f[i] == 0xFF) continue;
    if (f[i] < 0x21 || f[i] > 0x7E) return false;
    algum = true;
  }
  return algum;
}

// Reduction records: from 8192, one after another, of the model's reader's length.
constexpr size_t kReducoes = 8192;
struct LeitorReducoes {
  size_t tamanho, maximo;
};
std::optional<LeitorReducoes> Leitor(int tipoModelo) {
  switch (tipoModelo) {
    case 1: case 2: case 9: case 10: return LeitorReducoes{512, 2031};
    case 11: case 12: case 13: case 14: case 15: return LeitorReducoes{305, 3353};
    default: return std::nullopt;
  }
}

// The marked header of a detail tape's first stream: its mark (0x16 three times, four zeros)
// and, past the model, flags, ECF number, counters, version and decimals, the 16 entries.
constexpr size_t kInicioAliquotas = 72;
// Where the first record's mark stands after the header's fields of set widths.
constexpr size_t kPrimeiroRegistro = 220;

// A marked header whose first record's mark stands at its own place: its fields stand at their
// set places (bytes lost or inserted among them move the mark).
bool MarcadoEmPasso(const char* cabecalho) {
  return std::string_view(cabecalho, 7) == std::string_view("\x16\x16\x16\0\0\0\0", 7) &&
         std::string_view(cabecalho + kPrimeiroRegistro, 3) == "\x16\x16\x16";
}
// A first stream of the layout without marks: none where the header's version mark or its first
// record's would stand (the decoder takes one up to 16 bytes late as a damaged version mark).
bool SemMarcas(const char* cabecalho, size_t lidos) {
  return std::string_view(cabecalho, lidos).find("\x16\x16\x16") == std::string_view::npos;
}
// The user's number, then the moment of its registration (ddmmyyyy, hhmmss), in that header.
constexpr size_t kUsuarioCabecalho = 185;
// The layout without marks: the header's digits stand from the stream's start, the same fields
// as the marked one's, up to its first record.
constexpr size_t kCamposSemMarcas = kPrimeiroRegistro - 7;
constexpr size_t kUsuarioSemMarcas = kUsuarioCabecalho - 7;
// A printer-data record (type 001) states the table again: after its mark (7), its type (3),
// its time stamp (10), the flags (7), the ECF number (3), five counters of 6, three of 4, the
// version (6) and the decimals (2).
constexpr size_t kAliquotasDados = 7 + 3 + 10 + 7 + 3 + 5 * 6 + 3 * 4 + 6 + 2;
constexpr size_t kFimAliquotasDados = kAliquotasDados + 16 * 5;
// ... then the day's GT (18), thirteen digits of settings, the payments limit (2) and two more:
// every such record is that long, and the next mark stands right after it.
constexpr size_t kTamanhoDados = kFimAliquotasDados + 18 + 13 + 2 + 2;

bool Digitos(std::string_view t) { return t.find_first_not_of("0123456789") == std::string_view::npos; }

// Every mark of a marked first stream after its header, the file read a block at a time with
// `sobra` bytes more, so that the `minimo` bytes from a mark are in reach: f(offset of the
// block in the file, the block, the mark's place in it) returns false to stop. A read that
// fails sets *erro. Over the layout without marks, `sinal` is what starts the records looked
// for, and f gets the place their mark would stand, `recuo` bytes before it.
template <class F>
void PercorreMarcas(int fd, size_t sobra, size_t minimo, int* erro, F&& f,
                    std::string_view sinal = "\x16\x16\x16", size_t recuo = 0) {
  constexpr size_t kBloco = 1 << 20;
  std::string bloco(kBloco + sobra, '\0');
  for (uint64_t base = 0;; base += kBloco) {
    const ssize_t lidos = ::pread(fd, bloco.data(), bloco.size(), static_cast<off_t>(base));
    if (lidos < 0) {
      if (erro != nullptr) *erro = errno;
      return;
    }
    const auto n = static_cast<size_t>(lidos);
    const std::string_view b(bloco.data(), n);
    // The marks that start in this block; the overlap holds their fields.
    for (size_t s = b.find(sinal); s != std::string_view::npos; s = b.find(sinal, s + 1)) {
      if (s < recuo) continue;
      const size_t p = s - recuo;
      if (p >= kBloco || p + minimo > n) break;
      if (base + p + recuo < kPrimeiroRegistro) continue;
      if (!f(base, b, p)) return;
    }
    if (n < bloco.size()) return;
  }
}

// The printer-data records of a marked first stream whose fields up to the table's end are
// digits, by the offset of their mark; only those after the last record that may change the
// table (its reset, a slot's programming, a counters reset, an intervention, a new user's
// registration). One whose next mark is not where its length puts it lost or gained a byte:
// its entries stand elsewhere, and the decoder does not take them.
std::vector<uint64_t> RegistrosDadosImpressora(int fd, int* erro) {
  std::vector<uint64_t> registros;
  PercorreMarcas(fd, kTamanhoDados + 3, 10, erro, [&](uint64_t base, std::string_view b, size_t p) {
    const std::string_view tipo = b.substr(p + 7, 3);
    const bool noLugar = p + kTamanhoDados + 3 > b.size() || b.substr(p + kTamanhoDados, 3) == "\x16\x16\x16";
    if (tipo == "053" || tipo == "011" || tipo == "020" || tipo == "004" || tipo == "005" || tipo == "065")
      registros.clear();
    else if (tipo == "001" && p + kFimAliquotasDados <= b.size() && noLugar &&
             Digitos(b.substr(p + 10, kFimAliquotasDados - 10)))
      registros.push_back(base + p);
    return true;
  });
  return registros;
}

// A serial in its form: two capital letters, then eighteen capital letters or digits.
bool SerieNaForma(std::string_view s) {
  const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  return s.size() == kLarguraFabricacao && letra(s[0]) && letra(s[1]) &&
         std::all_of(s.begin() + 2, s.end(), [&](char c) { return letra(c) || digito(c); });
}

// Stream 2's texts from `inicio`, each ended by 0xFF: the first `quantos` within reach, with
// their starts.
std::vector<std::pair<uint64_t, std::string>> TextosDesde(int fd, uint64_t inicio, size_t quantos) {
  std::vector<std::pair<uint64_t, std::string>> textos;
  std::string bloco(16384, '\0');
  const ssize_t lidos = ::pread(fd, bloco.data(), bloco.size(), static_cast<off_t>(inicio));
  if (lidos <= 0) return textos;
  bloco.resize(static_cast<size_t>(lidos));
  for (size_t p = 0; textos.size() < quantos;) {
    const size_t fim = bloco.find('\xFF', p);
    if (fim == std::string::npos) break;
    textos.emplace_back(inicio + p, bloco.substr(p, fim - p));
    p = fim + 1;
  }
  return textos;
}

// Among the header's texts (and a printer-data record's) the serial is the 65th; the header
// holds 71.
constexpr size_t kTextoSerie = 64, kTextosCabecalho = 71;
// Before them, the owner's texts: operator, shop, three of the owner, the GT's encoding, the
// currency symbol.
constexpr size_t kTextoTabelaGT = 5;

uint32_t Deslocamento(std::string_view marca) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(marca[3 + i])) << (8 * i);
  return v;
}

// Printable, the rest as a code.
std::string SerieLegivel(const std::string& s) {
  std::string t;
  for (const char c : s) {
    if (static_cast<unsigned char>(c - ' ') < 95) {
      t += c;
    } else {
      char codigo[8];
      std::snprintf(codigo, sizeof codigo, "<%02X>", static_cast<unsigned char>(c));
      t += codigo;
    }
  }
  return t;
}

// The model a serial names: its two letters and its four-digit model number without the
// leading zeros (QM0510... names QM510); empty for a serial of another form.
std::string ModeloDaSerie(std::string_view s) {
  if (!SerieNaForma(s) || !Digitos(s.substr(2, 4))) return {};
  std::string numero(s.substr(2, 4));
  numero.erase(0, std::min(numero.find_first_not_of('0'), numero.size() - 1));
  return std::string(s.substr(0, 2)) + numero;
}

// Whether a serial is of the model's form, the model's letters and its number in four digits
// (QM510: QM0510...): 1 it is, 0 it is not, -1 the model's name is of no such form.
int SerieDoModelo(std::string_view serie, const std::string& modelo) {
  size_t letras = 0;
  while (letras < modelo.size() && static_cast<unsigned char>(modelo[letras] - 'A') < 26) ++letras;
  size_t fim = letras;
  while (fim < modelo.size() && static_cast<unsigned char>(modelo[fim] - '0') < 10) ++fim;
  if (letras != 2 || fim == letras || fim - letras > 4) return -1;
  const std::string prefixo = modelo.substr(0, 2) + std::string(4 - (fim - letras), '0') + modelo.substr(2, fim - 2);
  return serie.substr(0, prefixo.size()) == prefixo ? 1 : 0;
}

// The model the capture's name gives (QM510 of QM510_12345678); empty for a memory not the
// printer's own (MFD...) or a name of another form.
std::string ModeloDoNome(const std::string& nomeConjunto) {
  const std::string nome = nomeConjunto.substr(nomeConjunto.find_last_of("/\\") + 1);
  const size_t traco = nome.rfind('_');
  if (traco == std::string::npos || traco == 0 || nome.size() - traco - 1 != 8 || nome.compare(0, 3, "MFD") == 0)
    return {};
  std::string modelo = nome.substr(0, traco);
  for (char& c : modelo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return modelo;
}

// The model the marked header of the first stream names by its code (bytes 7 to 11).
std::string ModeloDoCabecalho(const std::string& fluxo1, uint64_t* byte = nullptr) {
  char cabecalho[12] = {};
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  const bool lido = fd >= 0 && ::pread(fd, cabecalho, sizeof cabecalho, 0) == static_cast<ssize_t>(sizeof cabecalho);
  if (fd >= 0) ::close(fd);
  if (!lido || std::string_view(cabecalho, 7) != std::string_view("\x16\x16\x16\0\0\0\0", 7)) return {};
  std::string modelo;
  if (byte != nullptr) *byte = 7;
  return ordalix::NomeModelo(std::string(cabecalho + 7, 5), modelo) ? modelo : std::string();
}

// The software version the first stream's header states (six digits, after the counters):
// empty where the header is not in step or the field is not digits.
std::string VersaoDoCabecalho(const std::string& fluxo1) {
  char cabecalho[kPrimeiroRegistro + 3] = {};
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t lidos = fd >= 0 ? ::pread(fd, cabecalho, sizeof cabecalho, 0) : -1;
  if (fd >= 0) ::close(fd);
  constexpr size_t kVersao = kInicioAliquotas - 8;
  std::string_view versao;
  if (lidos == static_cast<ssize_t>(sizeof cabecalho) && MarcadoEmPasso(cabecalho))
    versao = std::string_view(cabecalho + kVersao, 6);
  else if (lidos >= static_cast<ssize_t>(kCamposSemMarcas) && Digitos(std::string_view(cabecalho, kCamposSemMarcas)))
    versao = std::string_view(cabecalho + kVersao - 7, 6);
  return Digitos(versao) ? std::string(versao) : std::string();
}

}  // namespace

std::string DefeitoImagemMF(const ImagemMF& v, const std::string& membro) {
  switch (v.defeito) {
    case ImagemMF::kTamanho:
      return "Imagem " + membro + " de tamanho invalido (" + std::to_string(v.tamanho) + " bytes; esperado " +
             std::to_string(kTamanhoImagemMF) + ")";
    case ImagemMF::kFabricacao: return "Imagem " + membro + " sem numero de fabricacao valido";
    case ImagemMF::kLeitura: return "Erro ao ler " + membro;
    case ImagemMF::kNenhum: break;
  }
  return {};
}

SerieDaCaptura DecideSerie(const std::string& fabricacao, const std::string& fluxo1, const std::string& fluxo2,
                           const std::string& nomeConjunto) {
  SerieDaCaptura r;
  r.daImagem = r.serie = fabricacao;
  // The name's part: eight characters after the model (a memory not the printer's own, named
  // MFD..., states nothing).
  const std::string nome = nomeConjunto.substr(nomeConjunto.find_last_of("/\\") + 1);
  const size_t traco = nome.rfind('_');
  if (traco != std::string::npos && nome.size() - traco - 1 == 8 && nome.compare(0, 3, "MFD") != 0)
    r.doNome = nome.substr(traco + 1);
  const int fd1 = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  const int fd2 = ::open(platform::ResolvePath(fluxo2).c_str(), O_RDONLY | O_CLOEXEC);
  char cabecalho[kPrimeiroRegistro + 7] = {};
  const bool marcado = fd1 >= 0 &&
                       ::pread(fd1, cabecalho, sizeof cabecalho, 0) == static_cast<ssize_t>(sizeof cabecalho) &&
                       MarcadoEmPasso(cabecalho);
  std::map<std::string, int> votos;
  if (SerieNaForma(fabricacao)) ++votos[fabricacao];
  bool cabecalhoConta = false;
  if (fd2 >= 0) {
    const auto textos = TextosDesde(fd2, 0, kTextosCabecalho);
    if (textos.size() > kTextoSerie) {
      r.fitaLida = true;
      r.daFita = textos[kTextoSerie].second;
      r.byteFita = textos[kTextoSerie].first;
      // On the marked layout the first record's texts start right after the header's: a text
      // end lost or made among them puts every field after it in doubt.
      const uint32_t fim = Deslocamento(std::string_view(cabecalho + kPrimeiroRegistro, 7));
      cabecalhoConta = SerieNaForma(r.daFita) &&
                       (!marcado || (textos.size() == kTextosCabecalho &&
                                     textos.back().first + textos.back().second.size() + 1 == fim));
    }
  }
  if (cabecalhoConta) ++votos[r.daFita];
  if (r.fitaLida && r.daFita == fabricacao) {
    if (fd1 >= 0) ::close(fd1);
    if (fd2 >= 0) ::close(fd2);
    return r;
  }
  // The printer-data records state it again.
  if (marcado && fd2 >= 0) {
    std::vector<uint32_t> registros;
    PercorreMarcas(fd1, 10, 10, nullptr, [&](uint64_t, std::string_view b, size_t p) {
      if (b.substr(p + 7, 3) == "001") registros.push_back(Deslocamento(b.substr(p, 7)));
      return true;
    });
    for (const uint32_t inicio : registros) {
      const auto textos = TextosDesde(fd2, inicio, kTextoSerie + 1);
      if (textos.size() > kTextoSerie && SerieNaForma(textos[kTextoSerie].second)) ++votos[textos[kTextoSerie].second];
    }
  }
  if (fd1 >= 0) ::close(fd1);
  if (fd2 >= 0) ::close(fd2);
  const auto comONome = [&](const std::string& s) {
    return !r.doNome.empty() && s.size() >= 8 && s.compare(s.size() - 8, 8, r.doNome) == 0;
  };
  for (auto& [serie, n] : votos)
    if (comONome(serie)) ++n;
  const std::string certa = platform::MaisVotado(votos, 2);
  const auto diferenca = [](const std::string& a, const std::string& b) {
    size_t d = 0;
    while (d < a.size() && d < b.size() && a[d] == b[d]) ++d;
    return static_cast<uint64_t>(d);
  };
  const std::string& outra = certa.empty() || certa == fabricacao ? r.daFita : certa;
  r.byteImagem = static_cast<uint64_t>(kFabricacao) + std::min<uint64_t>(diferenca(fabricacao, outra), kLarguraFabricacao - 1);
  r.byteFita += diferenca(r.daFita, fabricacao);
  // With no majority the image stands where nothing of the tape contradicts it and the name
  // does not, or where the name agrees with both (they part before its eight characters).
  const bool fitaDiz = votos.size() > (votos.count(fabricacao) != 0 ? 1u : 0u);
  // One against one, the model breaks the tie: the name's and the header's code, where they
  // agree, against a serial that is not of its form.
  std::string modelo = ModeloDoNome(nomeConjunto);
  if (const std::string doCabecalho = ModeloDoCabecalho(fluxo1); modelo.empty())
    modelo = doCabecalho;
  else if (!doCabecalho.empty() && doCabecalho != modelo)
    modelo.clear();
  const bool fitaDoModelo = !modelo.empty() && cabecalhoConta && SerieDoModelo(r.daFita, modelo) == 1 &&
                            SerieDoModelo(fabricacao, modelo) == 0;
  if (certa.empty() && fitaDoModelo && (r.doNome.empty() || comONome(r.daFita))) {
    r.decisao = SerieDaCaptura::kFita;
    r.serie = r.daFita;
    r.byteImagem = static_cast<uint64_t>(kFabricacao) +
                   std::min<uint64_t>(diferenca(fabricacao, r.daFita), kLarguraFabricacao - 1);
    return r;
  }
  if (certa == fabricacao ||
      (certa.empty() && (r.doNome.empty() || comONome(fabricacao)) && (!fitaDiz || SerieNaForma(fabricacao)))) {
    r.decisao = SerieDaCaptura::kImagem;
  } else if (!certa.empty()) {
    r.decisao = SerieDaCaptura::kFita;
    r.serie = certa;
  } else {
    r.decisao = SerieDaCaptura::kNenhuma;
    r.serie.clear();
  }
  return r;
}

std::string AvisoSerieDaImagem(const SerieDaCaptura& s, const std::string& membroImagem, const std::string& membro2) {
  return "ATENCAO: numero de fabricacao '" + SerieLegivel(s.daImagem) + "' em " + membroImagem + ", byte " +
         std::to_string(s.byteImagem) + ", onde " + membro2 + (s.doNome.empty() ? "" : " e o nome da captura") +
         " trazem " + s.serie + ": mantido o da MFD, a memoria fiscal pode estar danificada";
}

std::string DefeitoSerieDaImagem(const SerieDaCaptura& s, const std::string& membroImagem, const std::string& membro2) {
  const std::string daFita = s.fitaLida ? "o numero de serie '" + SerieLegivel(s.daFita) + "' em " + membro2 +
                                              ", byte " + std::to_string(s.byteFita)
                                        : "o numero de serie de " + membro2 + ", que nao pode ser lido";
  return "Numero de fabricacao '" + SerieLegivel(s.daImagem) + "' em " + membroImagem + ", byte " +
         std::to_string(s.byteImagem) + ", diferente d" + daFita + ", e nada mostra qual e o certo";
}

bool PoeSerieNaImagem(const std::string& copia, const std::string& serie, int* erro) {
  std::string campo = serie.substr(0, kLarguraFabricacao);
  campo.resize(kLarguraFabricacao, ' ');
  const int fd = ::open(platform::ResolvePath(copia).c_str(), O_WRONLY | O_CLOEXEC);
  errno = 0;
  const bool ok = fd >= 0 && ::pwrite(fd, campo.data(), campo.size(), kFabricacao) == static_cast<ssize_t>(campo.size());
  if (!ok && erro != nullptr) *erro = errno != 0 ? errno : EIO;
  if (fd >= 0) ::close(fd);
  return ok;
}

std::string AvisoImagemSemUso(const std::string& defeito) {
  return "ATENCAO: " + defeito + ": a MF nao sera decodificada e as reducoes Z da MFD nao serao conferidas com ela";
}

std::array<std::string, 16> AliquotasDaImagemMF(const std::string& caminho, int tipoModelo,
                                                std::array<int, 16>* reducoes) {
  std::array<std::string, 16> tabela;
  std::array<int, 16> contagem{};
  const auto leitor = Leitor(tipoModelo);
  if (!leitor) return tabela;
  std::string imagem;
  if (!LeImagemInteira(caminho, imagem)) return tabela;
  std::array<std::set<std::string>, 16> nomeadas;
  for (size_t n = 0; n < leitor->maximo; ++n) {
    const size_t inicio = kReducoes + n * leitor->tamanho;
    if (inicio + leitor->tamanho > imagem.size()) break;
    const auto* r = reinterpret_cast<const unsigned char*>(imagem.data() + inicio);
    if (r[0] == 0xFF) break;
    if (r[0] == 0) continue;
    if (r[13] >= 0xA0) {
      // A new user's rates are its own.
      if (r[13] >= 0xB0) {
        for (auto& s : nomeadas) s.clear();
        contagem.fill(0);
      }
      continue;
    }
    for (size_t k = 0; k < 16; ++k) {
      unsigned inteiro = r[202 + 2 * k];
      const unsigned centesimos = r[203 + 2 * k];
      if (inteiro >= 0xFE) continue;
      const bool issqn = inteiro >= 100;
      if (issqn) inteiro -= 100;
      char entrada[8];
      // A descriptor no rate can have makes the slot unknown.
      if (inteiro > 99 || centesimos > 99)
        std::snprintf(entrada, sizeof entrada, "?");
      else
        std::snprintf(entrada, sizeof entrada, "%c%02u%02u", issqn ? '2' : '1', inteiro, centesimos);
      nomeadas[k].insert(entrada);
      ++contagem[k];
    }
  }
  for (size_t k = 0; k < 16; ++k)
    if (nomeadas[k].size() == 1 && *nomeadas[k].begin() != "?") tabela[k] = *nomeadas[k].begin();
  if (reducoes != nullptr) *reducoes = contagem;
  return tabela;
}

std::vector<AliquotaCorrigida> CorrigeAliquotasCabecalho(const std::string& fluxo1,
                                                         const std::array<std::string, 16>& imagemDada, int* erro,
                                                         const std::array<int, 16>* reducoesImagem) {
  std::vector<AliquotaCorrigida> corrigidas;
  if (erro != nullptr) *erro = 0;
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (erro != nullptr) *erro = errno;
    return corrigidas;
  }
  char cabecalho[kPrimeiroRegistro + 3];
  const ssize_t lidos = ::pread(fd, cabecalho, sizeof cabecalho, 0);
  if (lidos < 0 && erro != nullptr) *erro = errno;
  // The rates stand at their set place only when the first record's mark stands at its own:
  // with a byte lost or inserted among the header's fields the decoder reads them back from
  // that mark, and a write here would land on another field.
  const bool marcado = lidos == static_cast<ssize_t>(sizeof cabecalho) && MarcadoEmPasso(cabecalho);
  // The printer-data records state the table again, and their entries are the documents' from
  // there on.
  std::vector<uint64_t> registros;
  if (marcado && (erro == nullptr || *erro == 0)) registros = RegistrosDadosImpressora(fd, erro);
  std::vector<std::string> tabelas;  // each record's 80 digits
  for (const uint64_t registro : registros) {
    std::string tabela(16 * 5, '\0');
    if (::pread(fd, tabela.data(), tabela.size(), static_cast<off_t>(registro + kAliquotasDados)) !=
        static_cast<ssize_t>(tabela.size()))
      break;
    tabelas.push_back(std::move(tabela));
  }
  registros.resize(tabelas.size());
  // An entry is a rate (a kind digit and four), a free slot (five zeros), or neither.
  const auto taxa = [](std::string_view e) { return (e[0] == '1' || e[0] == '2') && Digitos(e); };
  const auto livre = [](std::string_view e) { return e == "00000"; };
  // The image's entry against the tape's rates for the slot: each of its reductions one
  // statement, the header and each record one. Where it does not outweigh them the tape's stand.
  std::array<std::string, 16> daImagem = imagemDada;
  for (size_t k = 0; marcado && reducoesImagem != nullptr && k < 16; ++k) {
    if (daImagem[k].empty()) continue;
    std::map<std::string, int> votos;
    votos[daImagem[k]] += std::max(1, (*reducoesImagem)[k]);
    std::vector<std::pair<uint64_t, std::string>> daFita;
    if (const std::string e(cabecalho + kInicioAliquotas + 5 * k, 5); taxa(e)) daFita.emplace_back(kInicioAliquotas + 5 * k, e);
    for (size_t r = 0; r < tabelas.size(); ++r)
      if (const std::string e = tabelas[r].substr(5 * k, 5); taxa(e))
        daFita.emplace_back(registros[r] + kAliquotasDados + 5 * k, e);
    for (const auto& e : daFita) ++votos[e.second];
    if (daFita.empty() || platform::MaisVotado(votos, 2) == daImagem[k]) continue;
    // Told at the tape's first statement that differs.
    const auto outra = std::find_if(daFita.begin(), daFita.end(), [&](const auto& e) { return e.second != daImagem[k]; });
    size_t d = 0;
    while (outra->second[d] == daImagem[k][d]) ++d;
    corrigidas.push_back({static_cast<int>(k + 1), outra->first + d, outra->second, daImagem[k], 3});
    daImagem[k].clear();
  }
  for (size_t k = 0; marcado && k < 16; ++k) {
    const std::string& certa = daImagem[k];
    if (certa.empty()) continue;
    const size_t inicio = kInicioAliquotas + 5 * k;
    const std::string lida(cabecalho + inicio, 5);
    // An entry of no kind, or not digits, is the decoder's to call damage: only a rate read
    // as another is put right.
    const bool entrada = (lida[0] == '1' || lida[0] == '2') &&
                         lida.find_first_not_of("0123456789") == std::string::npos;
    if (!entrada || lida == certa) continue;
    size_t d = 0;
    while (lida[d] == certa[d]) ++d;
    errno = 0;
    if (::pwrite(fd, certa.data(), certa.size(), static_cast<off_t>(inicio)) != static_cast<ssize_t>(certa.size())) {
      if (erro != nullptr) *erro = errno != 0 ? errno : EIO;
      break;
    }
    corrigidas.push_back({static_cast<int>(k + 1), inicio + d, lida, certa});
  }
  // A record's entry the image contradicts is put right the same way. An entry of no rate (a
  // slot not yet programmed) is left.
  if (erro != nullptr && *erro != 0) tabelas.clear();
  const auto corrige = [&](uint64_t inicio, size_t k, const std::string& lida, const std::string& certa, int fonte) {
    size_t d = 0;
    while (lida[d] == certa[d]) ++d;
    errno = 0;
    if (::pwrite(fd, certa.data(), certa.size(), static_cast<off_t>(inicio)) != static_cast<ssize_t>(certa.size())) {
      if (erro != nullptr) *erro = errno != 0 ? errno : EIO;
      return false;
    }
    corrigidas.push_back({static_cast<int>(k + 1), inicio + d, lida, certa, fonte});
    return true;
  };
  for (size_t k = 0; k < 16 && !tabelas.empty(); ++k) {
    // Every statement of the slot by its offset: the header's rate or free slot (its rate put
    // right already where the image names the slot) and each record's entry.
    std::vector<std::pair<uint64_t, std::string>> entradas;
    const std::string doCabecalho = daImagem[k].empty() ? std::string(cabecalho + kInicioAliquotas + 5 * k, 5)
                                                        : daImagem[k];
    if (taxa(doCabecalho) || livre(doCabecalho)) entradas.emplace_back(kInicioAliquotas + 5 * k, doCabecalho);
    for (size_t r = 0; r < tabelas.size(); ++r)
      entradas.emplace_back(registros[r] + kAliquotasDados + 5 * k, tabelas[r].substr(5 * k, 5));
    std::string certa = daImagem[k];
    int fonte = 0;
    if (certa.empty()) {
      // The printer never reprograms a slot, and the tape holds every programming: after the
      // last one the entry most records (and the header's rate) state, by two or more, is the
      // slot's. Two rates with none such are told: which one is misread is not known.
      std::map<std::string, int> votos;
      for (const auto& e : entradas)
        if (taxa(e.second) || livre(e.second)) ++votos[e.second];
      certa = platform::MaisVotado(votos, 2);
      fonte = 1;
      if (certa.empty()) {
        const auto primeira = std::find_if(entradas.begin(), entradas.end(), [&](const auto& e) { return taxa(e.second); });
        for (auto e = primeira; e != entradas.end(); ++e)
          if (taxa(e->second) && e->second != primeira->second) {
            corrigidas.push_back(
                {static_cast<int>(k + 1), e->first, e->second, primeira->second, 2, primeira->first});
            break;
          }
        continue;
      }
    }
    for (const auto& [inicio, lida] : entradas) {
      const bool doCabecalho = inicio < kPrimeiroRegistro;
      // The header's entry against the image was weighed above. A slot the header names while
      // the records have it free was programmed after them (a reading that ends before it).
      // A record's free slot is left where a rate is due: its programming may be the damage.
      if (lida == certa || (fonte == 0 && doCabecalho) || (doCabecalho && livre(certa)) || livre(lida)) continue;
      if (!corrige(inicio, k, lida, certa, fonte)) {
        ::close(fd);
        return corrigidas;
      }
    }
  }
  ::close(fd);
  return corrigidas;
}

std::string AvisoAliquotaCorrigida(const AliquotaCorrigida& a, const std::string& membro1, const std::string& imagem) {
  // A free slot, a rate, or the entry as it stands.
  const auto legivel = [](const std::string& e) {
    if (e == "00000") return std::string("livre");
    if ((e[0] != '1' && e[0] != '2') || !Digitos(e)) return "'" + e + "'";
    return std::string(e[0] == '1' ? "T" : "S") + e.substr(1, 2) + "," + e.substr(3, 2) + "%";
  };
  char posicao[4];
  std::snprintf(posicao, sizeof posicao, "%02d", a.posicao);
  if (a.fonte == 3)
    return "ATENCAO: aliquota " + std::string(posicao) + " " + legivel(a.lida) + " em " + membro1 + ", byte " +
           std::to_string(a.byte) + ", onde a memoria fiscal em " + imagem + " traz " + legivel(a.certa) +
           ": mantida a da fita, a memoria fiscal pode estar danificada";
  const std::string lida =
      "ATENCAO: aliquota " + std::string(posicao) + " lida como " + legivel(a.lida) + " em " + membro1 + ", byte " +
      std::to_string(a.byte);
  if (a.fonte == 1 && a.certa == "00000")
    return lida + ", onde os outros registros da tabela a trazem livre: foi lida como livre";
  if (a.fonte == 1)
    return lida + ", onde os outros registros da tabela trazem " + legivel(a.certa) +
           ": os documentos foram gravados com essa aliquota";
  if (a.fonte == 2)
    return lida + ", e como " + legivel(a.certa) + " no byte " + std::to_string(a.byteOutra) +
           ": nada mostra qual e a certa, e os documentos foram gravados com a de cada registro";
  return lida + ", onde a memoria fiscal traz " + legivel(a.certa) +
         ": os documentos foram gravados com a aliquota da memoria fiscal";
}

namespace {

constexpr int64_t kDia = 86400;

// Days from 01/01/2000 to a calendar day (plain calendar).
int64_t DiasDesde2000(int ano, int mes, int dia) {
  const int a = ano - (mes <= 2 ? 1 : 0);
  const int era = (a >= 0 ? a : a - 399) / 400;
  const int ano400 = a - era * 400;
  const int doAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
  const int da400 = ano400 * 365 + ano400 / 4 - ano400 / 100 + doAno;
  return static_cast<int64_t>(era) * 146097 + da400 - 719468 - 10957;
}

void CivilDeDias(int64_t dias, int& ano, int& mes, int& dia) {
  const int64_t z = dias + 10957 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t da400 = z - era * 146097;
  const int64_t ano400 = (da400 - da400 / 1460 + da400 / 36524 - da400 / 146096) / 365;
  const int64_t doAno = da400 - (365 * ano400 + ano400 / 4 - ano400 / 100);
  const int64_t mp = (5 * doAno + 2) / 153;
  dia = static_cast<int>(doAno - (153 * mp + 2) / 5 + 1);
  mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  ano = static_cast<int>(ano400 + era * 400 + (mes <= 2 ? 1 : 0));
}

// A BCD byte's two digits; -1 for a nibble above 9.
int Bcd(unsigned char b) { return (b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15); }

int64_t DiaValido(int ano, int mes, int dia) {
  static constexpr int kDias[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (ano < 0 || mes < 1 || mes > 12 || dia < 1 || dia > kDias[mes - 1]) return -1;
  if (mes == 2 && dia == 29 && (ano % 4 != 0 || (ano % 100 == 0 && ano % 400 != 0))) return -1;
  return DiasDesde2000(ano, mes, dia);
}

std::string DataLegivel(int64_t segundos, bool hora) {
  int ano = 0, mes = 0, dia = 0;
  const int64_t dias = segundos >= 0 ? segundos / kDia : (segundos - kDia + 1) / kDia;
  CivilDeDias(dias, ano, mes, dia);
  const int64_t s = segundos - dias * kDia;
  char texto[32];
  if (hora)
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", dia, mes, ano, static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  else
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d", dia, mes, ano);
  return texto;
}

// A reduction record of the marked layout, from its mark: the type (3) and the first
// sub-code (2), then the moment it was made (10), its COO (6), its movement's moment (10)
// and its CRZ (4); the rest of that sub-record's 720 digits, then the end's sub-code and
// the reduction's duration (7).
constexpr size_t kTipoReducao = 7, kEmissao = 12, kCOOReducao = 22, kMovimento = 28,
                 kCRZReducao = 38, kFimCampos = 42, kFimSubregistro = 12 + 720, kFimReducao = kFimSubregistro + 2 + 7;
constexpr int64_t kFolgaHora = 3600;
// The minutes the printer's clock may be put right by between two records.
constexpr int64_t kAjusteRelogio = 300;
// 31/12/2031, the last day the day files can name.
const int64_t kUltimoDia = DiasDesde2000(2031, 12, 31);

// The moment a record of the marked layout states, from its mark (-1: a type whose moment
// stands elsewhere, or not digits): right after the type, or after its opening sub-code.
int64_t CarimboNaMarca(std::string_view r) {
  const std::string_view tipo = r.substr(kTipoReducao, 3);
  size_t desvio = kTipoReducao + 3;
  if (tipo == "002" || tipo == "026" || tipo == "038" || tipo == "045" || tipo == "062") {
    if (r.substr(desvio, 2) != "01") return -1;
    desvio += 2;
  } else if (tipo != "001" && tipo != "029" && tipo != "039" && tipo != "041" && tipo != "042" && tipo != "043" &&
             tipo != "048" && tipo != "049" && tipo != "057" && tipo != "058" && tipo != ":58") {
    return -1;
  }
  if (r.size() < desvio + 10 || !Digitos(r.substr(desvio, 10))) return -1;
  return std::stoll(std::string(r.substr(desvio, 10)));
}

// A reduction record's partial totals: two of 13 digits in each 13-byte group, the rates'
// groups from 98 (a rate slot whose descriptor at 202 is free holds none), then the fixed
// totalizers' pairs F, I, N (59, 72, 85) and FS, IS, NS (234, 247, 260).
void LeParciais(const unsigned char* r, std::array<int64_t, kParciaisDaReducao>& parciais) {
  const auto total = [r](size_t grupo, bool segunda) {
    int64_t v = 0;
    for (size_t d = segunda ? 13 : 0; d < (segunda ? 26u : 13u); ++d) {
      const unsigned char b = r[grupo + d / 2];
      const int digito = d % 2 == 0 ? b >> 4 : b & 15;
      if (digito > 9) return int64_t{-1};
      v = v * 10 + digito;
    }
    return v;
  };
  for (size_t k = 0; k < 16; ++k)
    parciais[k] = r[202 + 2 * k] >= 0xFE ? -1 : total(98 + 13 * (k / 2), k % 2 == 1);
  constexpr size_t kFixos[] = {59, 72, 85, 234, 247, 260};
  for (size_t k = 0; k < 12; ++k) parciais[16 + k] = total(kFixos[k / 2], k % 2 == 1);
}

}  // namespace

std::vector<ReducaoDaImagem> ReducoesDaImagemMF(const std::string& caminho, int tipoModelo) {
  std::vector<ReducaoDaImagem> reducoes;
  const auto leitor = Leitor(tipoModelo);
  if (!leitor) return reducoes;
  std::string imagem;
  if (!LeImagemInteira(caminho, imagem)) return reducoes;
  const size_t movimento = leitor->tamanho == 512 ? 285 : 299;
  for (size_t n = 0; n < leitor->maximo; ++n) {
    const size_t inicio = kReducoes + n * leitor->tamanho;
    if (inicio + leitor->tamanho > imagem.size()) break;
    const auto* r = reinterpret_cast<const unsigned char*>(imagem.data() + inicio);
    if (r[0] == 0xFF) break;
    if (r[0] == 0 || r[13] >= 0xA0) continue;
    ReducaoDaImagem z;
    z.byte = inicio;
    const int crz[] = {Bcd(r[6]), Bcd(r[7])}, coo[] = {Bcd(r[10]), Bcd(r[11]), Bcd(r[12])};
    if (crz[0] < 0 || crz[1] < 0 || coo[0] < 0 || coo[1] < 0 || coo[2] < 0) continue;
    z.crz = crz[0] * 100 + crz[1];
    z.coo = (coo[0] * 100 + coo[1]) * 100 + coo[2];
    const int dia = Bcd(r[0]), mes = Bcd(r[1]), ano = Bcd(r[2]), hora = Bcd(r[3] & 0x3F), minuto = Bcd(r[4]),
              segundo = Bcd(r[5]);
    const int64_t d = ano < 0 ? -1 : DiaValido((r[2] >= 0x90 ? 1900 : 2000) + ano, mes, dia);
    if (d >= 0 && hora >= 0 && hora < 24 && minuto >= 0 && minuto < 60 && segundo >= 0 && segundo < 60)
      z.emissao = d * kDia + hora * 3600 + minuto * 60 + segundo;
    const unsigned char* m = r + movimento;
    const int seculo = Bcd(m[2]), anoM = Bcd(m[3]);
    if (seculo >= 0 && anoM >= 0) z.movimento = DiaValido(seculo * 100 + anoM, Bcd(m[1]), Bcd(m[0]));
    // 14 digits at 273; the total, with two decimals, is 13 of them: from the second digit in
    // the 512-byte records, from the first in the 305-byte ones.
    int64_t naoFiscal = 0;
    for (size_t k = 273; k < 280 && naoFiscal >= 0; ++k)
      naoFiscal = Bcd(r[k]) < 0 ? -1 : naoFiscal * 100 + Bcd(r[k]);
    if (naoFiscal >= 0) naoFiscal = leitor->tamanho == 512 ? naoFiscal % 10000000000000 : naoFiscal / 10;
    z.naoFiscal = naoFiscal;
    LeParciais(r, z.parciais);
    reducoes.push_back(z);
  }
  return reducoes;
}

NaoFiscaisEmColunas EmColunas(const std::vector<ReducaoDaImagem>& reducoes) {
  NaoFiscaisEmColunas c;
  for (const ReducaoDaImagem& z : reducoes) {
    c.crz.push_back(z.crz);
    c.coo.push_back(z.coo);
    c.total.push_back(z.naoFiscal);
    c.parciais.insert(c.parciais.end(), z.parciais.begin(), z.parciais.end());
  }
  return c;
}

ReducaoDaImagem UltimaReducaoSemVolta(const std::vector<ReducaoDaImagem>& reducoes) {
  if (reducoes.empty() || reducoes.front().crz != 1 || reducoes.front().coo <= 0) return {};
  for (size_t i = 1; i < reducoes.size(); ++i)
    if (reducoes[i].crz != reducoes[i - 1].crz + 1 || reducoes[i].coo <= reducoes[i - 1].coo) return {};
  return reducoes.back();
}

std::optional<ReducaoDaImagem> PrimeiraReducaoDaFita(const std::string& fluxo1) {
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<ReducaoDaImagem> z;
  char cabecalho[kPrimeiroRegistro + 3];
  if (::pread(fd, cabecalho, sizeof cabecalho, 0) == static_cast<ssize_t>(sizeof cabecalho) && MarcadoEmPasso(cabecalho))
    PercorreMarcas(fd, kFimCampos, kFimCampos, nullptr, [&](uint64_t, std::string_view b, size_t p) {
      if (b.substr(p + kTipoReducao, 5) != "00201") return true;
      const std::string_view crz = b.substr(p + kCRZReducao, 4), coo = b.substr(p + kCOOReducao, 6);
      if (Digitos(crz) && Digitos(coo))
        z = ReducaoDaImagem{std::stoi(std::string(crz)), std::stoi(std::string(coo))};
      return false;  // the first one stands, or none does
    });
  ::close(fd);
  return z;
}

std::vector<ReducaoCorrigida> CorrigeReducoes(const std::string& fluxo1, const std::vector<ReducaoDaImagem>& daImagem,
                                             int* erro) {
  std::vector<ReducaoCorrigida> corrigidas;
  if (erro != nullptr) *erro = 0;
  if (daImagem.empty()) return corrigidas;
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (erro != nullptr) *erro = errno;
    return corrigidas;
  }
  // One reduction per CRZ and per COO: a number the image holds twice names none.
  std::map<int, int> porCRZ, porCOO;
  for (size_t i = 0; i < daImagem.size(); ++i) {
    const auto conta = [i](std::map<int, int>& m, int chave) {
      const auto [it, nova] = m.emplace(chave, static_cast<int>(i));
      if (!nova) it->second = -1;
    };
    conta(porCRZ, daImagem[i].crz);
    conta(porCOO, daImagem[i].coo);
  }
  const auto acha = [&](const std::map<int, int>& m, int chave) -> const ReducaoDaImagem* {
    const auto it = m.find(chave);
    return it == m.end() || it->second < 0 ? nullptr : &daImagem[static_cast<size_t>(it->second)];
  };
  char cabecalho[kPrimeiroRegistro + 3 + 16];
  const ssize_t lidos = ::pread(fd, cabecalho, sizeof cabecalho, 0);
  const bool marcado = lidos >= static_cast<ssize_t>(kPrimeiroRegistro + 3) && MarcadoEmPasso(cabecalho);
  const bool semMarcas = lidos == static_cast<ssize_t>(sizeof cabecalho) && SemMarcas(cabecalho, sizeof cabecalho);
  // A field's value; -1 when it is not all digits.
  const auto numero = [](std::string_view t) -> int64_t {
    int64_t v = 0;
    for (const char c : t) {
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  std::vector<ReducaoCorrigida> duvidas;
  // The moment of the record read before the mark at hand (-1: none, or not read); without
  // marks only reductions are read, so the reduction before.
  int64_t carimboAntes = -1;
  const auto confere = [&](uint64_t base, std::string_view b, size_t p) {
    const std::string_view tipo = b.substr(p + kTipoReducao, 5);
    const int64_t ultimoRegistro = std::exchange(carimboAntes, CarimboNaMarca(b.substr(p, kFimCampos)));
    const int64_t emissao = numero(b.substr(p + kEmissao, 10)), movimento = numero(b.substr(p + kMovimento, 10));
    const auto crz = static_cast<int>(numero(b.substr(p + kCRZReducao, 4)));
    const auto coo = static_cast<int>(numero(b.substr(p + kCOOReducao, 6)));
    // The reduction's duration, where its end stands right after the main sub-record.
    int64_t duracao = -1;
    if (p + kFimReducao <= b.size() && b.substr(p + kFimSubregistro, 2) == "13")
      duracao = numero(b.substr(p + kFimSubregistro + 2, 7));
    const ReducaoDaImagem* peloCRZ = acha(porCRZ, crz);
    const ReducaoDaImagem* peloCOO = acha(porCOO, coo);
    const auto movimentoConfere = [&](const ReducaoDaImagem& z) {
      return z.movimento >= 0 && movimento >= 0 && movimento / kDia == z.movimento;
    };
    // Made while the fiscal memory recorded it: not after, and not before by more than it lasted.
    const auto emissaoConfere = [&](const ReducaoDaImagem& z) {
      return z.emissao >= 0 && emissao >= 0 && emissao <= z.emissao + kFolgaHora &&
             (duracao < 0 || emissao + duracao + kFolgaHora >= z.emissao);
    };
    // A moment that is not digits is told as it stands.
    const auto legivel = [&](size_t campo, int64_t valor, bool hora) {
      return valor >= 0 ? DataLegivel(valor, hora) : "'" + std::string(b.substr(p + campo, 10)) + "'";
    };
    // The image's reduction of that CRZ and COO: its type, sub-code and dates are weighed.
    const ReducaoDaImagem* z = peloCRZ != nullptr && peloCRZ == peloCOO ? peloCRZ : nullptr;
    if (z == nullptr) return true;
    const bool movimentoCerto = movimentoConfere(*z), emissaoCerta = emissaoConfere(*z);
    // Any other record agreeing in its dates too is this reduction with its type misread.
    if (tipo != "00201" && !(movimentoCerto && emissaoCerta)) return true;
    // The image may be the damaged one: its dates stand over the tape's only where the
    // tape's contradict themselves (a movement day after the reduction, or a reduction made
    // days after its movement) and the image's do not.
    const auto emOrdem = [](int64_t dia, int64_t feita) {
      return dia >= 0 && feita >= 0 && dia <= kUltimoDia && dia * kDia <= feita + kFolgaHora &&
             feita / kDia - dia <= 1;
    };
    // A reduction is made after its day's last record: made before it, the tape's moment is
    // the misread one.
    const auto depoisDoDia = [&](int64_t feita) {
      return feita >= 0 && (ultimoRegistro < 0 || feita + kAjusteRelogio >= ultimoRegistro);
    };
    const bool emissaoEmOrdem = depoisDoDia(emissao);
    if ((!movimentoCerto || !emissaoCerta) && emOrdem(movimento >= 0 ? movimento / kDia : -1, emissao) &&
        (emissaoEmOrdem || z->emissao < 0 || !depoisDoDia(z->emissao))) {
      // Told at the first digit that differs from the image's: the one a misread turned.
      const auto primeiroDiferente = [&](size_t campo, int64_t daImagem) {
        char t[24];
        std::snprintf(t, sizeof t, "%010lld", static_cast<long long>(daImagem));
        size_t k = 0;
        while (k < 10 && b[p + campo + k] == t[k]) ++k;
        return base + p + campo + (k < 10 ? k : 0);
      };
      const uint64_t byte = !movimentoCerto && z->movimento >= 0
                                ? primeiroDiferente(kMovimento, z->movimento * kDia + (movimento >= 0 ? movimento % kDia : 0))
                            : !emissaoCerta && z->emissao >= 0 ? primeiroDiferente(kEmissao, z->emissao)
                                                               : base + p + kMovimento;
      if (tipo == "00201") {
        ReducaoCorrigida r{ReducaoCorrigida::kDuvida, z->crz, byte,
                           legivel(kMovimento, movimento, false) + " e " + legivel(kEmissao, emissao, true),
                           (z->movimento >= 0 ? DataLegivel(z->movimento * kDia, false) : "?") + " e " +
                               (z->emissao >= 0 ? DataLegivel(z->emissao, true) : "?")};
        // The movement day names the day file: it stays the tape's.
        if (movimentoCerto && !emissaoCerta && z->emissao >= 0) {
          r.dataEmBranco = emissao / kDia != z->emissao / kDia;
          r.horaEmBranco = emissao % kDia != z->emissao % kDia;
          r.coo = z->coo;
          r.byteImagem = z->byte + (r.dataEmBranco ? 0 : 3);  // day, month, year; then the time
        }
        duvidas.push_back(std::move(r));
      }
      return true;
    }
    if (!emOrdem(movimentoCerto || z->movimento < 0 ? movimento / kDia : z->movimento,
                 emissaoCerta || z->emissao < 0 ? emissao : z->emissao))
      return true;
    const auto corrige = [&](size_t campo, const std::string& certo, ReducaoCorrigida r) {
      const std::string_view lido = b.substr(p + campo, certo.size());
      size_t d = 0;
      while (d < certo.size() && lido[d] == certo[d]) ++d;
      if (d == certo.size()) return true;
      errno = 0;
      if (::pwrite(fd, certo.data(), certo.size(), static_cast<off_t>(base + p + campo)) !=
          static_cast<ssize_t>(certo.size())) {
        if (erro != nullptr) *erro = errno != 0 ? errno : EIO;
        return false;
      }
      r.crz = z->crz;
      r.byte = base + p + campo + d;
      corrigidas.push_back(std::move(r));
      return true;
    };
    char texto[24];
    bool ok = corrige(kTipoReducao, "00201", {ReducaoCorrigida::kTipo, 0, 0, std::string(tipo), "00201"});
    if (ok && !movimentoCerto && z->movimento >= 0) {
      // Its time of day is not the day's: kept where it can be read.
      const int64_t hora = movimento >= 0 ? movimento % kDia : 0;
      std::snprintf(texto, sizeof texto, "%010lld", static_cast<long long>(z->movimento * kDia + hora));
      ok = corrige(kMovimento, texto,
                   {ReducaoCorrigida::kMovimento, 0, 0, legivel(kMovimento, movimento, false),
                    DataLegivel(z->movimento * kDia, false)});
    }
    // A moment on the image's own day is let be: the day is what the records are filed by.
    if (ok && !emissaoCerta && z->emissao >= 0 && (emissao < 0 || emissao / kDia != z->emissao / kDia || !emissaoEmOrdem)) {
      std::snprintf(texto, sizeof texto, "%010lld", static_cast<long long>(z->emissao));
      ok = corrige(kEmissao, texto,
                   {ReducaoCorrigida::kEmissao, 0, 0, legivel(kEmissao, emissao, true), DataLegivel(z->emissao, true)});
    }
    return ok;
  };
  if (marcado) PercorreMarcas(fd, kFimReducao, kFimCampos, erro, confere);
  // Without marks a reduction is found by its type and first sub-code: the place where they
  // stand, its CRZ and COO both the image's, is no other record's.
  else if (semMarcas) PercorreMarcas(fd, kFimReducao, kFimCampos, erro, confere, "00201", kTipoReducao);
  ::close(fd);
  corrigidas.insert(corrigidas.end(), duvidas.begin(), duvidas.end());
  return corrigidas;
}

std::string AvisoReducaoCorrigida(const ReducaoCorrigida& r, const std::string& membro1, const std::string& imagem) {
  char crz[8];
  std::snprintf(crz, sizeof crz, "%06d", r.crz);
  const std::string em = " em " + membro1 + ", byte " + std::to_string(r.byte);
  switch (r.campo) {
    case ReducaoCorrigida::kTipo:
      return "ATENCAO: registro lido como '" + r.lida + "'" + em + ", onde a memoria fiscal traz a reducao Z CRZ " + crz +
             " com o mesmo COO e as mesmas datas: lido como reducao Z";
    case ReducaoCorrigida::kMovimento:
      return "ATENCAO: reducao Z CRZ " + std::string(crz) + " com data do movimento lida como " + r.lida + em +
             ", onde a memoria fiscal traz " + r.certa + ": gravada com a data da memoria fiscal";
    case ReducaoCorrigida::kEmissao:
      return "ATENCAO: reducao Z CRZ " + std::string(crz) + " com data lida como " + r.lida + em +
             ", onde a memoria fiscal traz " + r.certa + ": gravada com a data da memoria fiscal";
    case ReducaoCorrigida::kDuvida:
      return "ATENCAO: reducao Z CRZ " + std::string(crz) + " com data do movimento e data " + r.lida + em +
             ", em ordem, onde a memoria fiscal em " + imagem +
             (r.byteImagem != 0 ? ", byte " + std::to_string(r.byteImagem) + "," : std::string()) + " traz " + r.certa +
             (r.dataEmBranco || r.horaEmBranco
                  ? std::string(": nada mostra qual dos dois esta danificado, ") +
                        (!r.horaEmBranco ? "data" : !r.dataEmBranco ? "hora" : "data e hora") +
                        " da reducao deixada em branco nos registros"
                  : ": mantidas as da fita, a memoria fiscal pode estar danificada");
  }
  return {};
}

namespace {

// The tables of the image: their start, entry width and how many entries fit.
constexpr size_t kModelo = 20, kLarguraModelo = 20, kLetraAdicional = kFabricacao + 20;
constexpr size_t kVersoes = 512, kMoedas = 768, kCodificacoes = 1024, kDispositivos = 2048, kUsuarios = 4096;
constexpr size_t kMaxVersoes = 15, kMaxMoedas = 15, kMaxCodificacoes = 63, kMaxDispositivos = 63, kMaxUsuarios = 15;
// The record line widths of E4.txt to E8.txt, their line ends included.
constexpr size_t kLarguraLinha[5] = {114, 84, 78, 64, 80};
// The digits of a CNPJ among its text's 20 characters (12.345.678/0001-99).
constexpr size_t kDigitosCnpj[14] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 16, 17};

bool Ocupada(unsigned char c) { return c != 0xFF; }

// A BCD date (day, month, year) a printer can write: 2000 to 2031. All zeros: none written.
int ByteDataInvalida(const unsigned char* d) {
  if (d[0] == 0 && d[1] == 0 && d[2] == 0) return -1;
  const auto valor = [](unsigned char b) { return (b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15); };
  const int dia = valor(d[0]), mes = valor(d[1]), ano = valor(d[2]);
  if (dia < 1 || dia > 31) return 0;
  if (mes < 1 || mes > 12) return 1;
  if (ano < 0 || ano > 31) return 2;
  return -1;
}

// A BCD date as it stands, day/month/year.
std::string DataBcdLegivel(const unsigned char* d) {
  char t[16];
  std::snprintf(t, sizeof t, "%02X/%02X/%02X", d[0], d[1], d[2]);
  return t;
}

// The users' registrations a marked first stream states (type 065: after its mark and type,
// the basic software's moment (10), the user's number (2) and the moment of the user's
// registration (10)): the registration's day by user number, the last one read of each, with
// where it stands.
struct CadastroNaFita {
  int64_t dia = 0;     // days since 01/01/2000
  uint64_t byte = 0;   // of its moment in the stream
};
std::map<int, CadastroNaFita> CadastrosDaFita(const std::string& fluxo1) {
  std::map<int, CadastroNaFita> cadastros;
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cadastros;
  constexpr size_t kCampos = 7 + 3 + 10 + 2 + 10;
  PercorreMarcas(fd, kCampos, kCampos, nullptr, [&](uint64_t base, std::string_view b, size_t p) {
    if (b.substr(p + 7, 3) != "065" || !Digitos(b.substr(p + 10, kCampos - 10))) return true;
    const int usuario = std::stoi(std::string(b.substr(p + 20, 2)));
    const int64_t momento = std::stoll(std::string(b.substr(p + 22, 10)));
    cadastros[usuario] = {momento / kDia, base + p + 22};
    return true;
  });
  ::close(fd);
  return cadastros;
}

// Where a and b differ, when they differ in exactly one place: a character read as another.
std::optional<size_t> UmaDiferenca(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return std::nullopt;
  std::optional<size_t> d;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (d) return std::nullopt;
    d = i;
  }
  return d;
}

std::string Aparado(std::string_view t) {
  size_t n = t.size();
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\0' || t[n - 1] == '\xFF')) --n;
  return std::string(t.substr(0, n));
}

// A character damage leaves in a serial or a code: one not printable, or one of another kind
// (digit, letter) than both its neighbours, which agree.
bool ForaDaSequencia(const std::string& v, size_t i) {
  const auto tipo = [](unsigned char c) { return std::isdigit(c) ? 1 : std::isalpha(c) ? 2 : 0; };
  const auto c = static_cast<unsigned char>(v[i]);
  if (c < 0x20 || c >= 0x7F) return true;
  if (i == 0 || i + 1 >= v.size()) return false;
  const int antes = tipo(static_cast<unsigned char>(v[i - 1]));
  return antes != 0 && antes == tipo(static_cast<unsigned char>(v[i + 1])) && tipo(c) != antes;
}

// A serial holds capitals and digits, and no digit misread turns into a capital: any other
// character where the other copy holds a digit is the damage.
bool ForaDoSerial(const std::string& v, const std::string& outro, size_t i) {
  const auto c = static_cast<unsigned char>(v[i]);
  return std::isdigit(static_cast<unsigned char>(outro[i])) && !std::isdigit(c) && !std::isupper(c);
}

std::string Fontes(const std::vector<std::string>& quem) {
  std::string t;
  for (size_t i = 0; i < quem.size(); ++i) t += (i == 0 ? "" : i + 1 == quem.size() ? " e " : ", ") + quem[i];
  return t;
}

// A CNPJ's last two digits check the twelve before them and then the thirteen (modulo 11, the
// weights 2 to 9 from the right, a remainder below 2 giving 0).
bool CnpjConfere(std::string_view c) {
  if (c.size() != 14 || !Digitos(c)) return false;
  const auto verificador = [&](size_t n) {
    int soma = 0;
    for (size_t i = 0; i < n; ++i) soma += (c[n - 1 - i] - '0') * static_cast<int>(2 + i % 8);
    return soma % 11 < 2 ? 0 : 11 - soma % 11;
  };
  return verificador(12) == c[12] - '0' && verificador(13) == c[13] - '0';
}

// The GT's encoding gives each digit, 0 to 9, a character of its own: ten printable characters,
// none twice (a character standing for two digits would read no total).
bool CodificacaoNaForma(std::string_view c) {
  if (c.size() != 10) return false;
  for (size_t i = 0; i < c.size(); ++i)
    if (static_cast<unsigned char>(c[i] - 0x21) > 0x7E - 0x21 || c.find(c[i], i + 1) != std::string_view::npos)
      return false;
  return true;
}

// The header's texts as each printer-data record of a marked capture states them again (the
// first `quantos` of each).
std::vector<std::vector<std::string>> TextosDosDadosImpressora(const std::string& fluxo1, const std::string& fluxo2,
                                                              size_t quantos) {
  std::vector<std::vector<std::string>> registros;
  const int fd1 = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  const int fd2 = ::open(platform::ResolvePath(fluxo2).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd1 >= 0 && fd2 >= 0) {
    std::vector<uint32_t> inicios;
    PercorreMarcas(fd1, 10, 10, nullptr, [&](uint64_t, std::string_view b, size_t p) {
      if (b.substr(p + 7, 3) == "001") inicios.push_back(Deslocamento(b.substr(p, 7)));
      return true;
    });
    for (const uint32_t inicio : inicios) {
      const auto textos = TextosDesde(fd2, inicio, quantos);
      if (textos.size() != quantos) continue;
      registros.emplace_back();
      for (const auto& t : textos) registros.back().push_back(t.second);
    }
  }
  if (fd1 >= 0) ::close(fd1);
  if (fd2 >= 0) ::close(fd2);
  return registros;
}

// Of the image's value and the tape header's, which the printer-data records state more often:
// 1 the image's, -1 the header's, 0 neither.
int PelosRegistros(const std::vector<std::vector<std::string>>& registros, size_t texto, const std::string& daImagem,
                   const std::string& daFita) {
  int saldo = 0;
  for (const auto& r : registros) saldo += r[texto] == daImagem ? 1 : r[texto] == daFita ? -1 : 0;
  return (saldo > 0) - (saldo < 0);
}

// The image's field at `e` and the tape's text (at `byteFita` of membro2) differ at `d`. The one
// out of its form (foraFita, foraImagem) is the damaged one: the image's value stands where the
// tape's alone is out of it, and the tape's goes into the copy where the image's alone is. Where
// the form does not tell them apart the printer-data records' statements do (registros, as
// PelosRegistros gives it); where nothing does, neither is written: the field's record line
// (`arquivo`, `linha`) is withdrawn and the warning names both places.
DanoDaImagem TomaDaFita(std::string& imagem, size_t e, size_t d, const std::string& campo, const std::string& lida,
                        const std::string& daFita, uint64_t byteFita, const std::string& membro2, bool foraFita,
                        bool foraImagem, int registros, int arquivo, size_t linha) {
  if (foraFita == foraImagem && registros != 0) {
    foraFita = registros > 0;
    foraImagem = registros < 0;
  }
  if (foraFita && !foraImagem) {
    DanoDaImagem dano{byteFita + d, campo, SerieLegivel(daFita), lida, "a memoria fiscal"};
    dano.membro = membro2;
    return dano;
  }
  DanoDaImagem dano{e + d, campo, SerieLegivel(lida), daFita, membro2};
  if (foraFita == foraImagem) {
    dano.byteEmpate = byteFita + d;
    dano.arquivo = arquivo;
    dano.linha = static_cast<int>(linha);
    return dano;
  }
  imagem.replace(e, daFita.size(), daFita);
  return dano;
}

// As above, a serial's or a code's character out of its sequence being its damage.
DanoDaImagem TomaDaFita(std::string& imagem, size_t e, size_t d, const std::string& campo, const std::string& lida,
                        const std::string& daFita, uint64_t byteFita, const std::string& membro2, int registros,
                        int arquivo, size_t linha) {
  return TomaDaFita(imagem, e, d, campo, lida, daFita, byteFita, membro2, ForaDaSequencia(daFita, d),
                    ForaDaSequencia(lida, d), registros, arquivo, linha);
}

// The rate table the marked first stream states last: the header's, then each printer-data
// record's in step; empty where a record that may change the table follows the last statement.
// *crz: the CRZ of the tape's last reduction (-1 none): the image may go on past the tape.
std::string TabelaDaFita(const std::string& fluxo1, int* crz) {
  std::string tabela;
  *crz = -1;
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tabela;
  char cabecalho[kPrimeiroRegistro + 3];
  if (::pread(fd, cabecalho, sizeof cabecalho, 0) == static_cast<ssize_t>(sizeof cabecalho) &&
      MarcadoEmPasso(cabecalho) && Digitos(std::string_view(cabecalho + kInicioAliquotas, 80))) {
    tabela.assign(cabecalho + kInicioAliquotas, 80);
    bool mudou = false;
    PercorreMarcas(fd, kTamanhoDados + 3, 10, nullptr, [&](uint64_t, std::string_view b, size_t p) {
      const std::string_view tipo = b.substr(p + 7, 3);
      if (tipo == "053" || tipo == "011" || tipo == "020" || tipo == "004" || tipo == "005" || tipo == "065") {
        mudou = true;
      } else if (tipo == "002" && p + kFimCampos <= b.size() && b.substr(p + kTipoReducao, 5) == "00201") {
        const std::string_view numero = b.substr(p + kCRZReducao, 4);
        *crz = Digitos(numero) ? std::stoi(std::string(numero)) : -1;
      } else if (tipo == "001" && p + kFimAliquotasDados <= b.size() &&
                 (p + kTamanhoDados + 3 > b.size() || b.substr(p + kTamanhoDados, 3) == "\x16\x16\x16") &&
                 Digitos(b.substr(p + 10, kFimAliquotasDados - 10))) {
        tabela.assign(b.substr(p + kAliquotasDados, 80));
        mudou = false;
      }
      return true;
    });
    if (mudou) tabela.clear();
  }
  ::close(fd);
  return tabela;
}

// An entry of the reductions' table as the tape writes it: the kind digit and four ("00000" free);
// "?" for no rate.
std::string EntradaDaReducao(const unsigned char* e) {
  if (e[0] >= 0xFE) return "00000";
  const unsigned inteiro = e[0] >= 100 ? e[0] - 100u : e[0];
  if (inteiro > 99 || e[1] > 99) return "?";
  char t[8];
  std::snprintf(t, sizeof t, "%c%02u%02u", e[0] >= 100 ? '2' : '1', inteiro, static_cast<unsigned>(e[1]));
  return t;
}

std::string EntradaLegivel(const std::string& e) {
  if (e == "00000") return "livre";
  if (e == "?") return "sem aliquota";
  return std::string(e[0] == '1' ? "T" : "S") + e.substr(1, 2) + "," + e.substr(3, 2) + "%";
}

// See ConfereImagemComFita; the end of the last reduction read.
size_t PoeAliquotasDasReducoes(std::string& imagem, int tipoModelo, const std::string& fluxo1,
                               std::vector<DanoDaImagem>& danos) {
  int crzFita = -1;
  const std::string tabelaFita = TabelaDaFita(fluxo1, &crzFita);
  const auto leitor = Leitor(tipoModelo);
  if (!leitor) return 0;
  auto* b = reinterpret_cast<unsigned char*>(imagem.data());
  // The reductions of each user, in order, by their start.
  std::vector<std::vector<size_t>> usuarios(1);
  size_t fim = 0;
  for (size_t n = 0; n < leitor->maximo; ++n) {
    const size_t inicio = kReducoes + n * leitor->tamanho;
    if (inicio + leitor->tamanho > imagem.size() || b[inicio] == 0xFF) break;
    fim = inicio + leitor->tamanho;
    if (b[inicio] == 0) continue;
    if (b[inicio + 13] >= 0xA0) {
      if (b[inicio + 13] >= 0xB0) usuarios.emplace_back();
      continue;
    }
    usuarios.back().push_back(inicio);
  }
  for (const auto& reducoes : usuarios) {
    for (size_t i = 1; i < reducoes.size(); ++i) {
      // The tape's table stands after the last reduction only where the tape holds it.
      const bool ultima = i + 1 == reducoes.size() && &reducoes == &usuarios.back() && tabelaFita.size() == 80 &&
                          crzFita == Bcd(b[reducoes[i] + 6]) * 100 + Bcd(b[reducoes[i] + 7]);
      if (i + 1 == reducoes.size() && !ultima) continue;
      for (size_t k = 0; k < 16; ++k) {
        const size_t e = reducoes[i] + 202 + 2 * k;
        const std::string antes = EntradaDaReducao(b + reducoes[i - 1] + 202 + 2 * k);
        const std::string depois =
            ultima ? tabelaFita.substr(5 * k, 5) : EntradaDaReducao(b + reducoes[i + 1] + 202 + 2 * k);
        const std::string lida = EntradaDaReducao(b + e);
        if (antes != depois || antes == "?" || lida == antes) continue;
        const unsigned char certa[2] = {
            antes == "00000" ? static_cast<unsigned char>(0xFE)
                             : static_cast<unsigned char>(std::stoi(antes.substr(1, 2)) + (antes[0] == '2' ? 100 : 0)),
            antes == "00000" ? static_cast<unsigned char>(0xFE) : static_cast<unsigned char>(std::stoi(antes.substr(3, 2)))};
        const size_t byte = e + (b[e] == certa[0] ? 1 : 0);
        char crz[8];
        std::snprintf(crz, sizeof crz, "%04d", Bcd(b[reducoes[i] + 6]) * 100 + Bcd(b[reducoes[i] + 7]));
        char posicao[4];
        std::snprintf(posicao, sizeof posicao, "%02zu", k + 1);
        b[e] = certa[0];
        b[e + 1] = certa[1];
        danos.push_back({byte, "aliquota " + std::string(posicao) + " da reducao Z CRZ " + crz, EntradaLegivel(lida),
                         EntradaLegivel(antes),
                         ultima ? "a reducao Z anterior e a tabela da fita" : "a reducao Z anterior e a seguinte"});
        danos.back().tomado = "gravada com a delas";
      }
    }
  }
  return fim;
}

}  // namespace

std::vector<DanoDaImagem> ConfereImagemComFita(const std::string& copia, const std::string& fluxo1,
                                              const std::string& fluxo2, const std::string& nomeConjunto,
                                              const std::string& membro1, const std::string& membro2, int* erro,
                                              int tipoModelo) {
  std::vector<DanoDaImagem> danos;
  std::string imagem;
  if (!LeImagemInteira(copia, imagem)) return danos;
  const std::string original = imagem;
  auto* b = reinterpret_cast<unsigned char*>(imagem.data());

  // What the tape states: the header's texts of stream 2 (the GT's encoding and the currency
  // symbol in force, the device's serial, the printer's, the user's CNPJ) and the marked header
  // of stream 1 (the model's code).
  std::string tabelaGT, moeda, serieMfd, serie, cnpj;
  uint64_t byteTabelaGT = 0, byteSerieMfd = 0, byteCnpj = 0, byteMoeda = 0;
  if (const int fd2 = ::open(platform::ResolvePath(fluxo2).c_str(), O_RDONLY | O_CLOEXEC); fd2 >= 0) {
    const auto textos = TextosDesde(fd2, 0, kTextosCabecalho);
    ::close(fd2);
    if (textos.size() == kTextosCabecalho) {
      std::tie(byteTabelaGT, tabelaGT) = textos[kTextoTabelaGT];
      std::tie(byteMoeda, moeda) = textos[kTextoTabelaGT + 1];
      std::tie(byteSerieMfd, serieMfd) = textos[kTextoSerie - 1];
      serie = textos[kTextoSerie].second;
      std::tie(byteCnpj, cnpj) = textos[kTextoSerie + 1];
    }
  }
  if (cnpj.size() != 14) cnpj.clear();
  const auto registros = TextosDosDadosImpressora(fluxo1, fluxo2, kTextoSerie + 2);
  const std::string versaoFita = VersaoDoCabecalho(fluxo1);

  // The model: the name's, the header code's and the serial's against the image's.
  const std::string campoModelo(imagem, kModelo, kLarguraModelo);
  const std::string daImagem = campoModelo.substr(0, campoModelo.find_first_of(std::string(" \0\xFF", 3)));
  std::map<std::string, int> votos;
  std::map<std::string, std::vector<std::string>> quem;
  const auto vota = [&](const std::string& m, const std::string& q) {
    if (m.empty()) return;
    ++votos[m];
    if (!q.empty()) quem[m].push_back(q);
  };
  vota(ModeloDoNome(nomeConjunto), "o nome da captura");
  vota(ModeloDoCabecalho(fluxo1), membro1);
  vota(ModeloDaSerie(serie), membro2);
  vota(daImagem, "");
  const std::string modelo = platform::MaisVotado(votos, 2);
  const size_t fimModelo = daImagem.size();
  if (!modelo.empty() && modelo.size() <= kLarguraModelo) {
    if (const auto d = UmaDiferenca(daImagem, modelo); d && modelo != daImagem) {
      danos.push_back({kModelo + *d, "modelo", daImagem, modelo, Fontes(quem[modelo])});
      imagem.replace(kModelo, modelo.size(), modelo);
    } else {
      // A blank read as a character, or one as a blank, moves the name's end: the whole field
      // against the model and its blanks differs in that one place.
      const auto branco = [](char c) { return c == ' ' || c == '\0' || c == '\xFF'; };
      std::string esperado = modelo;
      esperado.resize(kLarguraModelo, ' ');
      std::optional<size_t> um;
      bool mais = false;
      for (size_t i = 0; i < kLarguraModelo && !mais; ++i) {
        if (campoModelo[i] == esperado[i] || (branco(campoModelo[i]) && branco(esperado[i]))) continue;
        mais = um.has_value();
        um = i;
      }
      const auto c = static_cast<unsigned char>(campoModelo[um.value_or(0)]);
      const bool doCampo = std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c == '/' || c == 0 || c == 0xFF;
      // A character no model field holds is the check below's.
      if (um && !mais && (*um < fimModelo || doCampo)) {
        danos.push_back({kModelo + *um, "modelo", SerieLegivel(Aparado(campoModelo)), modelo, Fontes(quem[modelo])});
        b[kModelo + *um] = static_cast<unsigned char>(esperado[*um]);
      }
    }
  }
  // After the model's name a model field holds words of letters, digits and joins, and blanks.
  for (size_t i = fimModelo; i < kLarguraModelo; ++i) {
    const unsigned char c = b[kModelo + i];
    if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c == '/' || c == 0 || c == 0xFF) continue;
    danos.push_back({kModelo + i, "modelo", SerieLegivel(Aparado(original.substr(kModelo, kLarguraModelo))), "",
                     "caractere fora do campo"});
    b[kModelo + i] = ' ';
  }
  // The letter after the fabrication number: blank, or the capital letter of an added memory.
  if (const unsigned char c = b[kLetraAdicional];
      !(c == ' ' || c == 0 || c == 0xFF || static_cast<unsigned char>(c - 'A') < 26)) {
    danos.push_back({kLetraAdicional, "letra apos o numero de fabricacao", SerieLegivel(std::string(1, static_cast<char>(c))),
                     "", "caractere fora do campo"});
    b[kLetraAdicional] = ' ';
  }

  // The users present, and the last one's CNPJ, which the tape's header states.
  size_t usuarios = 0;
  while (usuarios < kMaxUsuarios && Ocupada(b[kUsuarios + 80 * usuarios])) ++usuarios;
  // A CNPJ that holds its check digits against one that does not is the sound one; a non-digit
  // is the damage of the text that has it.
  if (usuarios > 0 && !cnpj.empty()) {
    const size_t texto = kUsuarios + 80 * (usuarios - 1) + 10;
    std::string digitos;
    for (const size_t p : kDigitosCnpj) digitos += static_cast<char>(b[texto + p]);
    const bool zero = digitos == std::string(14, '0');
    const auto d = UmaDiferenca(digitos, cnpj);
    const std::string campo = "CNPJ do usuario " + std::to_string(usuarios);
    const std::string lido = Aparado(original.substr(texto, 20));
    if (!Digitos(digitos) && Digitos(cnpj) && d) {
      // Out of its form where the tape's is in it: the tape's stands.
      for (size_t k = 0; k < 14; ++k) b[texto + kDigitosCnpj[k]] = static_cast<unsigned char>(cnpj[k]);
      danos.push_back({texto + kDigitosCnpj[*d], campo, SerieLegivel(lido), Aparado(imagem.substr(texto, 20)), membro2});
    } else if (Digitos(digitos) && !zero && d && !Digitos(cnpj)) {
      DanoDaImagem dano{byteCnpj + *d, campo, SerieLegivel(cnpj), lido, "a memoria fiscal"};
      dano.membro = membro2;
      danos.push_back(dano);
    } else if (Digitos(digitos) && Digitos(cnpj) && (d || zero) && digitos != cnpj) {
      bool foraFita = !CnpjConfere(cnpj), foraImagem = zero || !CnpjConfere(digitos);
      if (const int r = PelosRegistros(registros, kTextoSerie + 1, digitos, cnpj); foraFita == foraImagem && r != 0) {
        foraFita = r > 0;
        foraImagem = r < 0;
      }
      if (foraFita && !foraImagem) {
        DanoDaImagem dano{byteCnpj + *d, campo, cnpj, lido, "a memoria fiscal"};
        dano.membro = membro2;
        danos.push_back(dano);
      } else {
        for (size_t k = 0; k < 14; ++k) b[texto + kDigitosCnpj[k]] = static_cast<unsigned char>(cnpj[k]);
        DanoDaImagem dano{texto + kDigitosCnpj[d ? *d : 0], campo, lido, Aparado(imagem.substr(texto, 20)), membro2};
        if (!zero && foraFita == foraImagem) {
          dano.byteEmpate = byteCnpj + *d;
          dano.cnpjEmBranco = cnpj;
        }
        danos.push_back(dano);
      }
    }
  }

  // Each user's registration day: the tape's, where a registration record states it; else
  // one that is no date is none (the current user's E02 takes zeros, an earlier one's E04 goes).
  const std::map<int, CadastroNaFita> cadastros = CadastrosDaFita(fluxo1);
  for (size_t i = 0; i < usuarios; ++i) {
    const size_t e = kUsuarios + 80 * i;
    const std::string campo = "data do cadastro do usuario " + std::to_string(i + 1);
    const auto naFita = cadastros.find(static_cast<int>(i + 1));
    if (naFita != cadastros.end()) {
      const int dia = Bcd(b[e]), mes = Bcd(b[e + 1]), ano = Bcd(b[e + 2]);
      if (DiaValido(2000 + ano, mes, dia) == naFita->second.dia && ano >= 0) continue;
      int a = 0, m = 0, d = 0;
      CivilDeDias(naFita->second.dia, a, m, d);
      if (a < 2000 || a > 2031) continue;
      const auto bcd = [](int v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
      const unsigned char certa[3] = {bcd(d), bcd(m), bcd(a - 2000)};
      size_t k = 0;
      while (k < 2 && b[e + k] == certa[k]) ++k;
      const std::string lida = DataBcdLegivel(b + e);
      std::memcpy(b + e, certa, 3);
      danos.push_back({e + k, campo, lida, DataBcdLegivel(b + e),
                       membro1 + ", byte " + std::to_string(naFita->second.byte) + ","});
      continue;
    }
    const int k = ByteDataInvalida(b + e);
    if (k < 0) continue;
    DanoDaImagem dano{e + static_cast<size_t>(k), campo, DataBcdLegivel(b + e), "", "data que nao existe"};
    if (i + 1 < usuarios) {
      dano.arquivo = 4;
      dano.linha = static_cast<int>(i);
    } else {
      dano.zeraDataE02 = true;
    }
    danos.push_back(dano);
  }

  size_t versoes = 0;
  while (versoes < kMaxVersoes && Ocupada(b[kVersoes + 16 * versoes]) && b[kVersoes + 16 * versoes] != 0) ++versoes;
  // The GT's encoding and the currency symbol in force are the tape's header's.
  size_t codificacoes = 0;
  while (codificacoes < kMaxCodificacoes && Ocupada(b[kCodificacoes + 16 * codificacoes])) ++codificacoes;
  if (codificacoes > 0 && tabelaGT.size() == 10) {
    const size_t e = kCodificacoes + 16 * (codificacoes - 1);
    const std::string lida(imagem, e, 10);
    if (const auto d = UmaDiferenca(lida, tabelaGT))
      danos.push_back(TomaDaFita(imagem, e, *d, "codificacao do GT", lida, tabelaGT, byteTabelaGT, membro2,
                                 ForaDaSequencia(tabelaGT, *d) || !CodificacaoNaForma(tabelaGT),
                                 ForaDaSequencia(lida, *d) || !CodificacaoNaForma(lida),
                                 PelosRegistros(registros, kTextoTabelaGT, lida, tabelaGT), 5, codificacoes - 1));
  }
  size_t moedas = 0;
  while (moedas < kMaxMoedas && Ocupada(b[kMoedas + 16 * moedas])) ++moedas;
  if (moedas > 0 && moeda.size() == 2) {
    const size_t e = kMoedas + 16 * (moedas - 1) + 4;
    const std::string lido(imagem, e, 2);
    if (const auto d = UmaDiferenca(lido, moeda))
      danos.push_back(TomaDaFita(imagem, e, *d, "simbolo da moeda", lido, moeda, byteMoeda, membro2,
                                 PelosRegistros(registros, kTextoTabelaGT + 1, lido, moeda), 6, moedas - 1));
  }
  // The software version is six digits; the current one the tape's header states again.
  for (size_t i = 0; i < versoes; ++i) {
    const size_t e = kVersoes + 16 * i;
    const std::string lida(imagem, e, 6);
    if (Digitos(lida)) continue;
    const auto d = i + 1 == versoes ? UmaDiferenca(lida, versaoFita) : std::nullopt;
    if (d && Digitos(versaoFita)) {
      imagem.replace(e, 6, versaoFita);
      danos.push_back({e + *d, "versao do software basico", SerieLegivel(lida), versaoFita, membro1});
      continue;
    }
    size_t k = 0;
    while (k < 5 && std::isdigit(static_cast<unsigned char>(lida[k]))) ++k;
    DanoDaImagem dano{e + k, "versao do software basico", SerieLegivel(lida), "", "versao que nao e de digitos"};
    dano.arquivo = 7;
    dano.linha = static_cast<int>(i);
    danos.push_back(dano);
  }
  const auto dataInvalida = [&](size_t entrada, size_t data, int arquivo, size_t linha, const char* campo) {
    const int k = ByteDataInvalida(b + entrada + data);
    if (k < 0) return;
    DanoDaImagem dano{entrada + data + static_cast<size_t>(k), campo, DataBcdLegivel(b + entrada + data), "", "data que nao existe"};
    dano.arquivo = arquivo;
    dano.linha = static_cast<int>(linha);
    danos.push_back(dano);
  };
  for (size_t i = 0; i < versoes; ++i) dataInvalida(kVersoes + 16 * i, 6, 7, i, "data da versao do software basico");
  // E05 and E06 go by user: an entry of no user makes no line.
  for (size_t i = 0; i < std::min(usuarios, kMaxCodificacoes) && Ocupada(b[kCodificacoes + 16 * i]); ++i)
    dataInvalida(kCodificacoes + 16 * i, 10, 5, i, "data da codificacao do GT");
  for (size_t i = 0; i < std::min(usuarios, kMaxMoedas) && Ocupada(b[kMoedas + 16 * i]); ++i)
    dataInvalida(kMoedas + 16 * i, 6, 6, i, "data do simbolo da moeda");

  // The devices: each names a user present; the last one is the tape's own.
  size_t dispositivos = 0;
  while (dispositivos < kMaxDispositivos && Ocupada(b[kDispositivos + 32 * dispositivos])) ++dispositivos;
  for (size_t i = 0; i < dispositivos; ++i) {
    const size_t e = kDispositivos + 32 * i;
    if (b[e] == 0) continue;
    if (b[e + 20] < 1 || b[e + 20] > usuarios) {
      DanoDaImagem dano{e + 20, "usuario do dispositivo " + std::to_string(i + 1), std::to_string(b[e + 20]), "",
                        "usuario que a memoria fiscal nao traz"};
      dano.arquivo = 8;
      dano.linha = static_cast<int>(i);
      danos.push_back(dano);
    }
  }
  if (dispositivos > 0 && !serieMfd.empty()) {
    const size_t e = kDispositivos + 32 * (dispositivos - 1);
    const std::string lida = Aparado(imagem.substr(e, 20));
    if (const auto d = UmaDiferenca(lida, serieMfd)) {
      danos.push_back(
          TomaDaFita(imagem, e, *d, "numero de serie do dispositivo", lida, serieMfd, byteSerieMfd, membro2,
                     ForaDaSequencia(serieMfd, *d) || ForaDoSerial(serieMfd, lida, *d),
                     ForaDaSequencia(lida, *d) || ForaDoSerial(lida, serieMfd, *d),
                     PelosRegistros(registros, kTextoSerie - 1, lida, serieMfd), 8, dispositivos - 1));
    } else if (std::max(lida.size(), serieMfd.size()) < 20 + 1 &&
               (lida.size() == serieMfd.size() + 1 || serieMfd.size() == lida.size() + 1)) {
      // A blank at the serial's end read as a character, or its last one as a blank: the form
      // does not tell which, only a character no serial holds or the records' statements do.
      std::string comBranco = lida, daFita = serieMfd;
      comBranco.resize(20, ' ');
      daFita.resize(20, ' ');
      const size_t fim = std::min(lida.size(), serieMfd.size());
      if (comBranco.compare(0, fim, daFita, 0, fim) == 0) {
        // A serial holds capitals and digits: any other character there is the damage.
        const auto controle = [](char c) {
          return c != ' ' && !std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c));
        };
        DanoDaImagem dano = TomaDaFita(imagem, e, fim, "numero de serie do dispositivo", comBranco, daFita,
                                       byteSerieMfd, membro2, controle(daFita[fim]), controle(comBranco[fim]),
                                       PelosRegistros(registros, kTextoSerie - 1, lida, serieMfd), 8,
                                       dispositivos - 1);
        if (dano.membro.empty()) {
          dano.lido = SerieLegivel(lida);
          dano.certo = serieMfd;
        } else {
          dano.lido = SerieLegivel(serieMfd);
          dano.certo = lida;
        }
        danos.push_back(dano);
      }
    }
  }

  // The reductions' rate entries (two bytes at 202 for each slot: the rate, ISSQN's plus 100, and
  // its hundredths; 0xFE free). A slot is programmed once per user, never changed: an entry
  // between two that agree is theirs; the last reduction's neighbour after it is the tape's table.
  const size_t fimReducoes = PoeAliquotasDasReducoes(imagem, tipoModelo, fluxo1, danos);
  if (imagem != original) {
    const int fd = ::open(platform::ResolvePath(copia).c_str(), O_WRONLY | O_CLOEXEC);
    errno = 0;
    const size_t tamanho = std::max(fimReducoes, kUsuarios + 80 * kMaxUsuarios);
    const bool ok = fd >= 0 && ::pwrite(fd, imagem.data(), tamanho, 0) == static_cast<ssize_t>(tamanho);
    if (!ok && erro != nullptr) *erro = errno != 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
  }
  return danos;
}

std::optional<UsuarioCorrigido> CorrigeUsuarioCabecalho(const std::string& fluxo1, const std::string& caminhoImagem,
                                                        int* erro) {
  if (erro != nullptr) *erro = 0;
  std::string imagem;
  if (!LeImagemInteira(caminhoImagem, imagem) || imagem.size() < kUsuarios + 80 * kMaxUsuarios) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(imagem.data());
  const int fd = ::open(platform::ResolvePath(fluxo1).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (erro != nullptr) *erro = errno;
    return std::nullopt;
  }
  std::optional<UsuarioCorrigido> corrigido;
  char cabecalho[kPrimeiroRegistro + 3];
  const ssize_t lidos = ::pread(fd, cabecalho, sizeof cabecalho, 0);
  if (lidos < 0 && erro != nullptr) *erro = errno;
  // Only a marked header whose first record's mark stands at its own holds the field at its place;
  // without marks, one read whole in digits (a byte lost or added among them is no user's moment).
  const bool marcado = lidos == static_cast<ssize_t>(sizeof cabecalho) && MarcadoEmPasso(cabecalho);
  const bool semMarcas = !marcado && lidos >= static_cast<ssize_t>(kCamposSemMarcas) &&
                         Digitos(std::string_view(cabecalho, kCamposSemMarcas));
  const size_t noCabecalho = semMarcas ? kUsuarioSemMarcas : kUsuarioCabecalho;
  const std::string_view numero(cabecalho + noCabecalho, 2), momento(cabecalho + noCabecalho + 2, 14);
  if ((marcado || semMarcas) && Digitos(numero) && Digitos(momento)) {
    // The header's moment as the image writes it: BCD day, month, year (of 2000), hour, minute, second.
    const auto bcd = [&](size_t i) {
      return static_cast<unsigned char>((momento[i] - '0') << 4 | (momento[i + 1] - '0'));
    };
    const unsigned char doCabecalho[6] = {bcd(0), bcd(2), bcd(6), bcd(8), bcd(10), bcd(12)};
    const bool seculo = momento.substr(4, 2) == "20";
    size_t usuarios = 0;
    while (usuarios < kMaxUsuarios && Ocupada(b[kUsuarios + 80 * usuarios])) ++usuarios;
    const auto mesmo = [&](size_t i) { return seculo && std::memcmp(b + kUsuarios + 80 * i, doCabecalho, 6) == 0; };
    const int lido = std::stoi(std::string(numero));
    std::vector<size_t> quem;
    for (size_t i = 0; i < usuarios; ++i)
      if (mesmo(i)) quem.push_back(i);
    // The header's own user holds its moment, or none does, or more than one: nothing to put right.
    const bool proprio = lido >= 1 && static_cast<size_t>(lido) <= usuarios && mesmo(static_cast<size_t>(lido - 1));
    if (!proprio && quem.size() == 1) {
      char certo[3];
      std::snprintf(certo, sizeof certo, "%02zu", quem[0] + 1 > 99 ? size_t{0} : quem[0] + 1);
      const size_t k = numero[0] == certo[0] ? 1 : 0;
      if (::pwrite(fd, certo, 2, static_cast<off_t>(noCabecalho)) != 2) {
        if (erro != nullptr) *erro = errno != 0 ? errno : EIO;
      } else {
        corrigido = UsuarioCorrigido{noCabecalho + k, std::string(numero), certo};
      }
    }
  }
  ::close(fd);
  return corrigido;
}

std::string CasasDecimaisDaImagem(const std::string& caminhoImagem) {
  std::string imagem, casas;
  if (!LeImagemInteira(caminhoImagem, imagem)) return casas;
  const auto* b = reinterpret_cast<const unsigned char*>(imagem.data());
  // The events are written down from the top, each reversed: its kind byte is the highest;
  // a print-out's takes 32 bytes, the others 16. 0xFF: no event below.
  constexpr size_t kTopoEventos = 0xFFFE0, kMaximoEventos = 65024;
  size_t posicao = kTopoEventos;
  for (size_t n = 0; n < kMaximoEventos && posicao >= 16 && posicao <= imagem.size(); ++n) {
    const unsigned char tipo = b[posicao - 1];
    if (tipo == 0xFF) break;
    const size_t tamanho = tipo == 1 ? 32 : 16;
    if (posicao < tamanho) break;
    if (tipo == 4) {
      const unsigned char quantidade = b[posicao - 1 - 12], unitario = b[posicao - 1 - 13];
      if ((quantidade != 2 && quantidade != 3) || (unitario != 2 && unitario != 3)) return {};
      const std::string par{static_cast<char>('0' + quantidade), static_cast<char>('0' + unitario)};
      if (!casas.empty() && casas != par) return {};
      casas = par;
    }
    posicao -= tamanho;
  }
  return casas;
}

std::string MomentosDosUsuarios(const std::string& caminhoImagem) {
  std::string imagem, momentos;
  if (!LeImagemInteira(caminhoImagem, imagem) || imagem.size() < kUsuarios + 80 * kMaxUsuarios) return momentos;
  const auto* b = reinterpret_cast<const unsigned char*>(imagem.data());
  for (size_t i = 0; i < kMaxUsuarios && Ocupada(b[kUsuarios + 80 * i]); ++i) {
    // BCD day, month, year (of 2000), hour, minute, second; a byte of no BCD ends the list, as
    // no moment stands for that user.
    const unsigned char* m = b + kUsuarios + 80 * i;
    char texto[15];
    char* t = texto;
    for (size_t k = 0; k < 6; ++k) {
      if ((m[k] >> 4) > 9 || (m[k] & 15) > 9) return momentos;
      if (k == 2) {
        *t++ = '2';
        *t++ = '0';
      }
      *t++ = static_cast<char>('0' + (m[k] >> 4));
      *t++ = static_cast<char>('0' + (m[k] & 15));
    }
    momentos.append(texto, 14);
  }
  return momentos;
}

std::string AvisoUsuarioCorrigido(const UsuarioCorrigido& u, const std::string& membro1) {
  return "ATENCAO: numero do usuario '" + u.lido + "' em " + membro1 + ", byte " + std::to_string(u.byte) +
         ", onde a memoria fiscal traz " + u.certo +
         ", o usuario cadastrado no momento que o cabecalho traz: mantido o da memoria fiscal";
}

std::string AvisoDanoDaImagem(const DanoDaImagem& d, const std::string& membroImagem) {
  if (!d.membro.empty())
    return "ATENCAO: " + d.campo + " '" + d.lido + "' em " + d.membro + ", byte " + std::to_string(d.byte) +
           ", onde a memoria fiscal traz " + d.certo + ": mantido o da memoria fiscal";
  std::string t = "ATENCAO: " + d.campo + " '" + d.lido + "' em " + membroImagem + ", byte " + std::to_string(d.byte);
  if (d.byteEmpate)
    return t + ", onde " + d.fonte + ", byte " + std::to_string(*d.byteEmpate) + ", traz " + SerieLegivel(d.certo) +
           ": nada mostra qual dos dois esta danificado, " +
           (!d.cnpjEmBranco.empty() ? std::string("CNPJ deixado em branco nos registros")
            : d.arquivo != 0 ? "registro E0" + std::to_string(d.arquivo) + " " + std::to_string(d.linha + 1) + " retirado"
                           : "mantido o da MFD");
  if (d.arquivo != 0)
    return t + ": " + d.fonte + ", registro E0" + std::to_string(d.arquivo) + " " + std::to_string(d.linha + 1) +
           " retirado, a memoria fiscal pode estar danificada";
  if (d.certo.empty()) return t + ": " + d.fonte + ", tomado como branco, a memoria fiscal pode estar danificada";
  return t + ", onde " + d.fonte + (d.fonte.find(" e ") != std::string::npos ? " trazem " : " traz ") + d.certo +
         ": " + d.tomado + ", a memoria fiscal pode estar danificada";
}

namespace {

// A work file of the image step, read whole; false when there is none.
bool LeArquivo(const std::string& caminho, std::string& texto) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  texto.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The same written again with `texto`; errno set when it could not be.
bool RegravaArquivo(const std::string& caminho, const std::string& texto) {
  std::ofstream g(caminho, std::ios::binary | std::ios::trunc);
  g.write(texto.data(), static_cast<std::streamsize>(texto.size()));
  g.close();
  if (g) return true;
  if (errno == 0) errno = EIO;
  return false;
}

}  // namespace

bool RetiraLinhasDaImagem(const std::string& pasta, const std::vector<DanoDaImagem>& danos) {
  if (std::any_of(danos.begin(), danos.end(), [](const DanoDaImagem& d) { return d.zeraDataE02; })) {
    // The current user's registration moment (its date at 232, its time at 240): none.
    const std::string caminho = platform::ResolvePath(pasta + "E2.txt");
    std::string texto;
    if (LeArquivo(caminho, texto) && texto.size() >= 246) {
      texto.replace(232, 14, 14, '0');
      if (!RegravaArquivo(caminho, texto)) return false;
    }
  }
  for (const DanoDaImagem& d : danos) {
    if (d.cnpjEmBranco.empty()) continue;
    // Where it stands in each file's lines; E01 and E02 hold one line each.
    const struct {
      const char* nome;
      size_t largura;  // 0: the file's one line
      size_t campo;
    } onde[] = {{"E1.txt", 0, 98}, {"E2.txt", 0, 44}, {"E5.txt", kLarguraLinha[1], 44},
                {"E6.txt", kLarguraLinha[2], 44}, {"E8.txt", kLarguraLinha[4], 44}};
    for (const auto& o : onde) {
      const std::string caminho = platform::ResolvePath(pasta + o.nome);
      std::string texto;
      if (!LeArquivo(caminho, texto)) continue;
      const size_t n = o.largura != 0 ? o.largura : texto.size();
      bool mudou = false;
      for (size_t i = 0; n > 0 && i + o.campo + 14 <= texto.size(); i += n)
        if (texto.compare(i + o.campo, 14, d.cnpjEmBranco) == 0) {
          texto.replace(i + o.campo, 14, 14, ' ');
          mudou = true;
        }
      if (mudou && !RegravaArquivo(caminho, texto)) return false;
    }
  }
  for (int arquivo = 4; arquivo <= 8; ++arquivo) {
    std::set<int> linhas;
    for (const DanoDaImagem& d : danos)
      if (d.arquivo == arquivo) linhas.insert(d.linha);
    if (linhas.empty()) continue;
    const std::string caminho = platform::ResolvePath(pasta + "E" + std::to_string(arquivo) + ".txt");
    std::string texto;
    if (!LeArquivo(caminho, texto)) continue;
    const size_t n = kLarguraLinha[arquivo - 4];
    std::string resto;
    for (size_t i = 0; i * n < texto.size(); ++i)
      if (linhas.count(static_cast<int>(i)) == 0) resto += texto.substr(i * n, n);
    if (resto.size() != texto.size() && !RegravaArquivo(caminho, resto)) return false;
  }
  return true;
}

ImagemMF VerificaImagemMF(const std::string& caminho) {
  ImagemMF r;
  const int fd = ::open(platform::ResolvePath(caminho).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    r.defeito = ImagemMF::kLeitura;
    r.erro = errno;
    if (fd >= 0) ::close(fd);
    return r;
  }
  r.tamanho = static_cast<uint64_t>(st.st_size);
  unsigned char fabricacao[kLarguraFabricacao];
  const ssize_t lidos = r.tamanho == kTamanhoImagemMF ? ::pread(fd, fabricacao, sizeof fabricacao, kFabricacao) : 0;
  if (r.tamanho != kTamanhoImagemMF) {
    r.defeito = ImagemMF::kTamanho;
  } else if (lidos != static_cast<ssize_t>(sizeof fabricacao)) {
    r.defeito = ImagemMF::kLeitura;
    r.erro = lidos < 0 ? errno : EIO;
  } else if (!Valida(fabricacao, sizeof fabricacao)) {
    r.defeito = ImagemMF::kFabricacao;
  } else {
    // Right-aligned blanks, zero bytes and unwritten bytes are no part of it.
    size_t n = sizeof fabricacao;
    while (n > 0 && (fabricacao[n - 1] == ' ' || fabricacao[n - 1] == 0 || fabricacao[n - 1] == 0xFF)) --n;
    r.fabricacao.assign(reinterpret_cast<const char*>(fabricacao), n);
  }
  ::close(fd);
  return r;
}

bool DeixaEmBrancoReducoes(const std::string& pasta, const std::vector<ReducaoCorrigida>& reducoes) {
  for (const char* nome : {"E12.txt", "E16.txt", "Ato.txt"}) {
    const std::string caminho = platform::ResolvePath(pasta + nome);
    std::string texto;
    bool mudou = false;
    if (!LeArquivo(caminho, texto)) continue;
    for (size_t i = 0, fim; (fim = texto.find('\n', i)) != std::string::npos; i = fim + 1) {
      const std::string_view l(texto.data() + i, fim - i);
      for (const ReducaoCorrigida& r : reducoes) {
        if (!r.dataEmBranco && !r.horaEmBranco) continue;
        char crz[8], coo[8];
        std::snprintf(crz, sizeof crz, "%06d", r.crz);
        std::snprintf(coo, sizeof coo, "%06d", r.coo);
        // E12: its CRZ at 46, the date it was made at 72, its time at 80. E16: its COO at 46,
        // "RZ" at 74, the date it ended at 76, its time at 84.
        size_t data = 0;
        if (l.size() >= 86 && l.substr(0, 3) == "E12" && l.substr(46, 6) == crz)
          data = 72;
        else if (l.size() >= 90 && l.substr(0, 3) == "E16" && l.substr(46, 6) == coo && l.substr(74, 2) == "RZ")
          data = 76;
        if (data == 0) continue;
        if (r.dataEmBranco) texto.replace(i + data, 8, 8, ' ');
        if (r.horaEmBranco) texto.replace(i + data + 8, 6, 6, ' ');
        mudou = true;
      }
    }
    if (mudou && !RegravaArquivo(caminho, texto)) return false;
  }
  return true;
}

}  // namespace kestro
