// Zemic exchange containers: chunk I/O, export and import of one row.
#include "main/zemic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <memory>
#include <vector>

#include "main/bitmap_rz.h"
#include "main/datas_mfd.h"
#include "main/pastas_run.h"
#include "main/texto_erro.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"
#include "platform/work_lock.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPedaco = 64 * 1024;
constexpr size_t kIdentificacao = 60;
constexpr size_t kCabecalhoTipo = 20;
constexpr uint64_t kCabecalhoImagem = 256;  // what LeIdentificacaoMF and the readers take first

struct Fecha {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<FILE, Fecha>;

// Files written are work files and containers: created afresh or appended to, never
// through a link.
Arquivo Abre(const std::string& caminho, const char* modo) {
  if (modo[0] == 'w') return Arquivo(platform::CreateWorkStream(caminho, modo));
  if (modo[0] == 'a') return Arquivo(platform::AppendWorkStream(caminho));
  return Arquivo(std::fopen(platform::ResolvePath(caminho).c_str(), modo));
}

// Size of an open file; nullopt when it cannot be told.
std::optional<uint64_t> Tamanho(FILE* f) {
  const off_t atual = ftello(f);
  if (atual < 0 || fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
  const off_t fim = ftello(f);
  if (fim < 0 || fseeko(f, atual, SEEK_SET) != 0) return std::nullopt;
  return static_cast<uint64_t>(fim);
}

std::optional<uint64_t> TamanhoDe(const std::string& caminho) {
  Arquivo f = Abre(caminho, "rb");
  return f ? Tamanho(f.get()) : std::nullopt;
}

// Positions the file at the bytes of chunk n and gives its length. A length that reaches
// past the end of the file is refused at once: a damaged container cannot make the
// reader skip or take more than the file holds.
std::optional<uint32_t> PosicionaBloco(FILE* f, int n) {
  const auto total = Tamanho(f);
  if (!total || n < 1) return std::nullopt;
  uint64_t posicao = 0;
  for (int i = 1;; ++i) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return std::nullopt;
    posicao += 4;
    const uint32_t tamanho = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    if (tamanho > *total - posicao) return std::nullopt;
    if (i == n) return tamanho;
    if (fseeko(f, static_cast<off_t>(tamanho), SEEK_CUR) != 0) return std::nullopt;
    posicao += tamanho;
  }
}

// Copies n bytes from one open file to another in pieces.
bool Copia(FILE* de, FILE* para, uint64_t n) {
  std::vector<char> buffer(kPedaco);
  while (n > 0) {
    const size_t parte = static_cast<size_t>(std::min<uint64_t>(n, buffer.size()));
    if (std::fread(buffer.data(), 1, parte, de) != parte) return false;
    if (std::fwrite(buffer.data(), 1, parte, para) != parte) return false;
    n -= parte;
  }
  return true;
}

// The first n bytes of a file: nullopt when it does not open (`abriu` false) or holds fewer.
std::optional<std::string> Primeiros(const std::string& caminho, size_t n, bool& abriu) {
  Arquivo f = Abre(caminho, "rb");
  abriu = f != nullptr;
  if (!f) return std::nullopt;
  std::string bytes(n, '\0');
  bytes.resize(std::fread(bytes.data(), 1, n, f.get()));
  if (std::ferror(f.get())) return std::nullopt;
  return bytes;
}

std::string Apara(const std::string& s) {
  const auto branco = [](unsigned char c) { return c <= ' '; };
  size_t a = 0, b = s.size();
  while (a < b && branco(s[a])) ++a;
  while (b > a && branco(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool SoLetrasEDigitos(const std::string& s, bool sublinhado) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [sublinhado](unsigned char c) {
    return (c < 0x80 && std::isalnum(c)) || (sublinhado && c == '_');
  });
}

// The model text of an identification: bytes 0 to 29 up to the first zero byte, trimmed,
// its first blank made "_"; accepted when it begins with the first four characters of a
// model prefix (a shorter prefix must be the whole text). It becomes a file name: letters,
// digits and "_" only.
std::optional<std::string> ModeloMF(const std::string& id) {
  std::string texto = id.substr(0, 30);
  texto = Apara(texto.substr(0, texto.find('\0')));
  if (const size_t branco = texto.find(' '); branco != std::string::npos) texto[branco] = '_';
  bool aceito = false;
  for (int i = 0; const char* p = PrefixoModelo(i); ++i) {
    const std::string prefixo = p;
    aceito = aceito || (prefixo.size() < 4 ? texto == prefixo : texto.compare(0, 4, prefixo, 0, 4) == 0);
  }
  if (!aceito || !SoLetrasEDigitos(texto, true)) return std::nullopt;
  return texto;
}

std::string NomeSemPastaEExtensao(const std::string& caminho) {
  std::string nome = caminho.substr(caminho.find_last_of("\\/") + 1);
  return nome.substr(0, nome.rfind('.'));
}

ResultadoLinha Status(const char* status, bool interrompe = false) {
  ResultadoLinha r;
  r.status = status;
  r.interrompe = interrompe;
  return r;
}

// A folder of the installation refused: the row's status names it.
ResultadoLinha Falha(const RecusaPasta& recusa) {
  return Status(("Falha: " + ComCausa(recusa.texto, recusa.causa)).c_str());
}

// Puts files written whole (not yet in place) in place together, all or none: when one
// cannot take its name, each one placed gives way to the earlier file again (or to none,
// where there was none). -1 when all are in place, else the index of the one that failed,
// its cause in `erro`.
int PoeJuntos(const std::vector<platform::WholeFile*>& arquivos, int& erro) {
  platform::WholeFileGroup grupo;
  for (platform::WholeFile* a : arquivos) grupo.Add(*a);
  const platform::WholeFile* falhou = grupo.CommitAll();
  if (falhou == nullptr) return -1;
  erro = falhou->lastError() != 0 ? falhou->lastError() : EIO;
  const auto i = std::find(arquivos.begin(), arquivos.end(), falhou);
  return i == arquivos.end() ? 0 : static_cast<int>(i - arquivos.begin());
}

// A work file to copy to its stored place, and the status when it cannot be.
struct Armazenamento {
  std::string de, para;
  const char* erro;
};

// The end of an import: the question when the first stored file exists, then the copies.
ResultadoLinha Armazena(const Pergunta& pergunta, const std::string& nomeLinha, const char* jaExiste,
                        const std::vector<Armazenamento>& copias) {
  ResultadoLinha r;
  const std::string& armazenado = copias.front().para;
  r.armazenado = NomeSemPastaEExtensao(armazenado);
  int resposta = platform::kIdYes;
  if (platform::FileExists(armazenado))
    resposta = pergunta("O arquivo já existe!\r\n\r\nNOME: " + r.armazenado + "\r\n  TIPO: " + nomeLinha +
                        "\r\n\r\nDeseja substituir?");
  if (resposta == platform::kIdCancel) {
    r.status = "Cancelado";
    r.interrompe = true;
    return r;
  }
  if (resposta == platform::kIdNo) {
    r.status = jaExiste;
    return r;
  }
  // Every stored file is copied whole and its data synced first; the earlier ones are kept
  // under hidden names until every new one stands in its place, so that a failure between
  // two of them puts the earlier ones back: a set is never left with a new first stream and
  // an old second one.
  std::vector<std::unique_ptr<platform::WholeFile>> prontos;
  for (const Armazenamento& c : copias) {
    auto arquivo = std::make_unique<platform::WholeFile>();
    int erro = 0;
    if (!arquivo->Open(c.para)) {
      r.status = std::string(c.erro) + " - " + ComCausa("Erro ao gravar " + CaminhoAbsoluto(c.para), arquivo->lastError());
      return r;
    }
    if (!platform::CopyInto(c.de, *arquivo, &erro)) {
      r.status = std::string(c.erro) + " - " +
                 ComCausa("Erro ao copiar " + CaminhoAbsoluto(c.de) + " para " + CaminhoAbsoluto(c.para), erro);
      return r;
    }
    prontos.push_back(std::move(arquivo));
  }
  std::vector<platform::WholeFile*> arquivos;
  for (auto& p : prontos) arquivos.push_back(p.get());
  int erro = 0;
  if (const int i = PoeJuntos(arquivos, erro); i >= 0) {
    r.status = std::string(copias[i].erro) + " - " + ComCausa("Erro ao gravar " + CaminhoAbsoluto(copias[i].para), erro);
    return r;
  }
  r.status = "Importado";
  r.importado = true;
  return r;
}

ResultadoLinha ImportaMF(const std::string& caminho, const std::string& nomeLinha, const Pergunta& pergunta) {
  auto id = LeBloco(caminho, 1, kIdentificacao);
  if (!id) return Status("Erro ao ler (01)");
  id->resize(kIdentificacao, '\0');
  const auto modelo = ModeloMF(*id);
  const std::string serie = id->substr(42, 8);
  // Both parts become the stored file's name.
  if (!modelo || !SoLetrasEDigitos(serie, false)) return Status("Inválido");
  const std::string imp = CaminhoTemp("MF.imp");
  // An image shorter than its header (an empty chunk too) is no fiscal memory to store.
  const auto tamanho = ExtraiBloco(imp, caminho, 3) ? TamanhoDe(imp) : std::nullopt;
  if (!tamanho || *tamanho < kCabecalhoImagem) return Status("Erro ao ler (02)");
  return Armazena(pergunta, nomeLinha, "Arquivo já existe",
                  {{imp, ".\\mfd\\" + *modelo + "_" + serie + ".4", "Erro ao copiar"}});
}

ResultadoLinha ImportaMFD(const std::string& caminho, const std::string& nomeLinha, const Pergunta& pergunta) {
  const std::string imp1 = CaminhoTemp("MFD1.imp"), imp2 = CaminhoTemp("MFD2.imp");
  if (!ExtraiBloco(imp1, caminho, 1)) return Status("Erro ao ler (1)");
  if (!ExtraiBloco(imp2, caminho, 2)) return Status("Erro ao ler (2)");
  bool abriu = false;
  const auto cabecalho = Primeiros(imp1, 12, abriu);
  if (!abriu) return Status("Erro ao ler (3)");
  if (!cabecalho || cabecalho->size() < 12) return Status("Erro ao ler (4)");
  const std::string codigo = cabecalho->compare(0, 3, "\x16\x16\x16") == 0 ? cabecalho->substr(7, 5)
                                                                            : cabecalho->substr(0, 5);
  std::string modelo;
  // A code of no known model gives no name a stored set can have.
  if (!NomeModelo(codigo, modelo)) return Status("Inválido");
  const auto textos = Primeiros(imp2, 1200, abriu);
  if (!abriu) return Status("Erro ao ler (5)");
  if (!textos) return Status("Erro ao ler (6)");
  const std::string campo = CampoRegistro(*textos, 65, 21);
  // The serial becomes the stored file's name: letters and digits only.
  if (campo.size() < 20 || !SoLetrasEDigitos(campo.substr(12), false)) return Status("Erro ao ler (7)");
  const std::string base = ".\\mfd\\" + modelo + "_" + campo.substr(12);
  return Armazena(pergunta, nomeLinha, "Já existe",
                  {{imp1, base + ".1", "Erro ao copiar (1)"}, {imp2, base + ".2", "Erro ao copiar (2)"}});
}

ResultadoLinha ImportaRZ(Driver& driver, const std::string& caminho, const std::string& nomeLinha,
                         const Pergunta& pergunta) {
  Arquivo f = Abre(caminho, "rb");
  if (!f) return Status("Erro ao ler (1)");
  std::string quadros;
  std::vector<char> buffer(kPedaco);
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0;) quadros.append(buffer.data(), n);
  if (std::ferror(f.get())) return Status("Erro ao ler (2)");
  f.reset();
  const ResultadoBitmap b =
      DesempacotaBitmapRZ(driver, reinterpret_cast<const unsigned char*>(quadros.data()), static_cast<int>(quadros.size()));
  if (b.codigo != 0) return Status("Erro ao ler (3)");
  return Armazena(pergunta, nomeLinha, "Já existe", {{CaminhoTemp("rz.bin"), b.mensagem, "Erro ao copiar"}});
}

// What an export could not do with one of its files: the text naming the file, and the
// system's cause (0 when none).
struct Problema {
  std::string texto;
  int causa = 0;
};

// A row's status: the code of the step, then the file and the cause in words.
std::string Status(const char* codigo, const Problema& p) { return std::string(codigo) + " - " + ComCausa(p.texto, p.causa); }

Problema NaoLeu(const std::string& arquivo, int causa) { return {"Erro ao ler " + CaminhoAbsoluto(arquivo), causa}; }
Problema NaoGravou(const std::string& container, int causa) {
  return {"Erro ao gravar " + CaminhoAbsoluto(container), causa};
}

std::string Comprimento(uint32_t t) {
  return {static_cast<char>(t), static_cast<char>(t >> 8), static_cast<char>(t >> 16), static_cast<char>(t >> 24)};
}

// The whole file appended as a chunk to the container being written. False with the
// problem (its read or the container's write); `vazio` set for an empty file, of which
// nothing is written.
bool AnexaEm(platform::WholeFile& para, const std::string& container, const std::string& arquivo, Problema& p,
             bool& vazio) {
  vazio = false;
  errno = 0;
  Arquivo de = Abre(arquivo, "rb");
  struct stat st {};
  if (!de || ::fstat(fileno(de.get()), &st) != 0) {
    p = NaoLeu(arquivo, errno);
    return false;
  }
  // A folder or a device at a member's name is no member, however it opens.
  if (!S_ISREG(st.st_mode)) {
    p = NaoLeu(arquivo, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  const uint64_t tamanho = static_cast<uint64_t>(st.st_size);
  if (tamanho == 0) {
    vazio = true;
    p = {"Arquivo vazio: " + CaminhoAbsoluto(arquivo), 0};
    return false;
  }
  if (tamanho > UINT32_MAX) {
    p = NaoLeu(arquivo, EFBIG);
    return false;
  }
  if (!para.Write(Comprimento(static_cast<uint32_t>(tamanho)))) {
    p = NaoGravou(container, para.lastError());
    return false;
  }
  std::vector<char> buffer(kPedaco);
  for (uint64_t n = tamanho; n > 0;) {
    const size_t parte = static_cast<size_t>(std::min<uint64_t>(n, buffer.size()));
    errno = 0;
    if (std::fread(buffer.data(), 1, parte, de.get()) != parte) {
      // A file that shrank while read is cut: that too is a failed read.
      p = NaoLeu(arquivo, std::ferror(de.get()) && errno != 0 ? errno : EIO);
      return false;
    }
    if (!para.Write(buffer.data(), parte)) {
      p = NaoGravou(container, para.lastError());
      return false;
    }
    n -= parte;
  }
  return true;
}

// The ".MF" container of a set: identification, kind header, image, written whole into
// `saida` where no one sees it (put in place by the caller). The identification, read after
// the image, takes the room kept for it in front. nullopt when done, else the row's status.
std::optional<std::string> ExportaMF(const std::string& container, const std::string& base, bool tdm,
                                     platform::WholeFile& saida) {
  std::array<char, kCabecalhoTipo> cabecalho{};
  cabecalho[0] = tdm ? '2' : '3';
  const std::string fluxo1 = ".\\mfd\\" + base + ".1", imagem = ".\\mfd\\" + base + ".4";
  errno = 0;
  if (tdm && !LeDatasMFD(cabecalho, fluxo1)) return Status("Erro 2", NaoLeu(fluxo1, errno));
  if (!saida.Open(container) || !saida.Write(std::string(4 + kIdentificacao, '\0')) ||
      !saida.Write(Comprimento(kCabecalhoTipo)) || !saida.Write(cabecalho.data(), cabecalho.size()))
    return Status("Erro 3", NaoGravou(container, saida.lastError()));
  Problema p;
  bool vazio = false;
  if (!AnexaEm(saida, container, imagem, p, vazio)) return Status("Erro 4", p);
  Identificacao id{};
  errno = 0;
  if (!LeIdentificacaoMF(id, base)) return Status("Erro 5", NaoLeu(imagem, errno));
  const std::string bloco = Comprimento(kIdentificacao) + std::string(id.data(), id.size());
  if (::pwrite(saida.fd(), bloco.data(), bloco.size(), 0) != static_cast<ssize_t>(bloco.size()))
    return Status("Erro 6", NaoGravou(container, errno));
  return std::nullopt;
}

// The ".MFD" container: the two streams and the status member when the set has one, written
// as the ".MF" one is. A member there that cannot be read fails the export; an empty
// one is left out.
std::optional<std::string> ExportaMFD(const std::string& container, const std::string& base,
                                      platform::WholeFile& saida) {
  const std::string membro = ".\\mfd\\" + base;
  if (!saida.Open(container)) return Status("Erro 7", NaoGravou(container, saida.lastError()));
  Problema p;
  bool vazio = false;
  if (!AnexaEm(saida, container, membro + ".1", p, vazio)) return Status("Erro 7", p);
  if (!AnexaEm(saida, container, membro + ".2", p, vazio)) return Status("Erro 8", p);
  std::error_code ec;
  if (fs::symlink_status(platform::ResolvePath(membro + ".3"), ec).type() != fs::file_type::not_found &&
      !AnexaEm(saida, container, membro + ".3", p, vazio) && !vazio)
    return Status("Erro 9", p);
  return std::nullopt;
}

// The work folder's lock, which runs take: one run, import or export at a time in the
// installation. nullopt when it is held, else the refusal.
std::optional<RecusaPasta> TravaTrabalho(platform::WorkFolderLock& trava) {
  if (trava.TryLock(CaminhoTemp(""))) return std::nullopt;
  return trava.lastError() == EWOULDBLOCK
             ? RecusaPasta{"Outra decodificação ou importação em andamento nesta instalação"}
             : RecusaPasta{"Erro ao abrir a pasta de trabalho", trava.lastError()};
}

}  // namespace

bool GravaBloco(const std::string& arquivo, const void* dados, uint32_t tamanho, bool semTamanho) {
  Arquivo f = Abre(arquivo, "ab");
  if (!f) return false;
  if (!semTamanho) {
    const uint8_t b[4] = {static_cast<uint8_t>(tamanho), static_cast<uint8_t>(tamanho >> 8),
                          static_cast<uint8_t>(tamanho >> 16), static_cast<uint8_t>(tamanho >> 24)};
    if (std::fwrite(b, 1, 4, f.get()) != 4) return false;
  }
  if (tamanho > 0 && std::fwrite(dados, 1, tamanho, f.get()) != tamanho) return false;
  return std::fclose(f.release()) == 0;
}

std::optional<std::string> LeBloco(const std::string& arquivo, int n, size_t maximo) {
  Arquivo f = Abre(arquivo, "rb");
  if (!f) return std::nullopt;
  const auto tamanho = PosicionaBloco(f.get(), n);
  if (!tamanho) return std::nullopt;
  std::string dados(std::min<size_t>(*tamanho, maximo), '\0');
  if (std::fread(dados.data(), 1, dados.size(), f.get()) != dados.size()) return std::nullopt;
  return dados;
}

bool AnexaArquivo(const std::string& container, const std::string& arquivo, bool semTamanho) {
  Arquivo de = Abre(arquivo, "rb");
  if (!de) return false;
  const auto tamanho = Tamanho(de.get());
  if (!tamanho || *tamanho == 0 || *tamanho > UINT32_MAX) return false;
  Arquivo para = Abre(container, "ab");
  if (!para) return false;
  if (!semTamanho) {
    const uint32_t t = static_cast<uint32_t>(*tamanho);
    const uint8_t b[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
                          static_cast<uint8_t>(t >> 24)};
    if (std::fwrite(b, 1, 4, para.get()) != 4) return false;
  }
  if (!Copia(de.get(), para.get(), *tamanho)) return false;
  return std::fclose(para.release()) == 0;
}

bool ExtraiBloco(const std::string& destino, const std::string& container, int n) {
  Arquivo de = Abre(container, "rb");
  if (!de) return false;
  const auto tamanho = PosicionaBloco(de.get(), n);
  if (!tamanho) return false;
  Arquivo para = Abre(destino, "wb");
  if (!para || !Copia(de.get(), para.get(), *tamanho)) return false;
  return std::fclose(para.release()) == 0;
}

bool InsereCabecalho(const Identificacao& id, const std::string& container) {
  const std::string tmp = CaminhoTemp("tmp.bin");
  platform::RemoveFile(tmp);
  const bool ok = GravaBloco(tmp, id.data(), static_cast<uint32_t>(id.size()), false) &&
                  AnexaArquivo(tmp, container, true) && CopiaArquivo(tmp, container);
  platform::RemoveFile(tmp);
  return ok;
}

bool LeIdentificacaoMF(Identificacao& id, const std::string& base) {
  bool abriu = false;
  const auto cabecalho = Primeiros(".\\mfd\\" + base + ".4", 256, abriu);
  if (!cabecalho || cabecalho->size() < 256) return false;
  id.fill('\0');
  std::memcpy(id.data(), cabecalho->data() + 20, 20);
  std::memcpy(id.data() + 30, cabecalho->data() + 144, 20);
  return true;
}

std::string NomeContainer(const std::string& pasta, const std::string& base, const std::string& data,
                          const std::string& extensao) {
  const auto parte = [&data](size_t i) { return data.size() >= i + 2 ? data.substr(i, 2) : std::string(); };
  const std::string cauda = base.size() > 6 ? base.substr(base.size() - 6) : base;
  return pasta + cauda + "_20" + parte(6) + parte(3) + parte(0) + "_" + parte(9) + parte(12) + parte(15) + extensao;
}

ResultadoLinha ExportaConjunto(const std::string& pasta, const std::string& base, const std::string& tipo,
                               const std::string& data, const Pergunta& pergunta) {
  // The set is read from a folder no one else may fill, and written into one no one else may
  // change: there another user could take a container's name first, or exchange it while
  // its chunks are added.
  auto recusa = PreparaPastaTrabalho(true);
  if (!recusa) recusa = PreparaPastaCapturas(true);
  if (recusa) return Falha(*recusa);
  // An import stores a set member by member: the set is read whole only while none runs.
  platform::WorkFolderLock trava;
  if (const auto ocupada = TravaTrabalho(trava)) return Falha(*ocupada);
  // A killed import or capture may have left the set half new: put it back before reading it.
  VarreTemporarios();
  if (const int erro = platform::PrepareOutputFolder(pasta); erro == platform::kFolderOpenToOthers)
    return Falha({PastaAbertaAOutros("A pasta de exportação", pasta, true)});
  else if (erro != 0)
    return Falha({"Erro na pasta de exportação " + CaminhoAbsoluto(pasta), erro});
  const bool mf = tipo == "MF" || tipo == "TDM", mfd = tipo == "MFD" || tipo == "TDM";
  const std::string containerMF = NomeContainer(pasta, base, data, ".MF");
  const std::string containerMFD = NomeContainer(pasta, base, data, ".MFD");
  // What an export that was killed left where the containers go (a container begun, an
  // earlier one kept aside): no run's sweep reaches this folder.
  {
    const std::string destino = platform::ResolvePath(containerMF);
    const size_t barra = destino.rfind('/');
    platform::SweepTemporaries(barra == std::string::npos ? "." : destino.substr(0, barra + 1), 0);
  }
  if ((mf && platform::FileExists(containerMF)) || (tipo == "MFD" && platform::FileExists(containerMFD))) {
    const int resposta = pergunta("Arquivo\r\n" + base + "\r\n já exportado!\r\nDeseja substituir?");
    if (resposta == platform::kIdNo) return Status("Arquivo já exportado");
    if (resposta == platform::kIdCancel) return Status("Interrompido", true);
  }
  if (tipo == "RZ") {
    const std::string quadros = ".\\mfd\\" + base + ".5", container = NomeContainer(pasta, base, data, ".RZ");
    int erro = 0;
    if (!platform::CopyFileWhole(quadros, container, &erro))
      return Status(Status("Erro 1", {"Erro ao copiar " + CaminhoAbsoluto(quadros) + " para " +
                                          CaminhoAbsoluto(container), erro}).c_str());
  }
  // Each container is written whole, then those of the set take their names together: a
  // failure leaves the earlier ones as they were.
  platform::WholeFile arquivoMF, arquivoMFD;
  std::vector<platform::WholeFile*> prontos;
  std::vector<std::pair<const char*, std::string>> nomes;  // the status code of each, its name
  if (mf) {
    if (const auto erro = ExportaMF(containerMF, base, tipo == "TDM", arquivoMF)) return Status(erro->c_str());
    prontos.push_back(&arquivoMF);
    nomes.emplace_back("Erro 6", containerMF);
  }
  if (mfd) {
    if (const auto erro = ExportaMFD(containerMFD, base, arquivoMFD)) return Status(erro->c_str());
    prontos.push_back(&arquivoMFD);
    nomes.emplace_back("Erro 8", containerMFD);
  }
  int erro = 0;
  if (const int i = PoeJuntos(prontos, erro); i >= 0)
    return Status(Status(nomes[static_cast<size_t>(i)].first, NaoGravou(nomes[static_cast<size_t>(i)].second, erro)).c_str());
  return Status("Exportado");
}

ResultadoLinha ImportaContainer(Driver& driver, const std::string& caminho, const std::string& tipo,
                                const std::string& nomeLinha, const Pergunta& pergunta) {
  try {
    // The work folder as a run would take it, and the folder the set is stored in: refused
    // where others could change them, the row's status naming the folder.
    auto recusa = PreparaPastaTrabalho(true);
    if (!recusa) recusa = PreparaPastaCapturas(true);
    if (recusa) return Falha(*recusa);
    // The import's work files are those of ".\temp\" a run uses: one of them at a time in
    // the installation, as runs are, the row's question included.
    platform::WorkFolderLock trava;
    if (const auto recusa = TravaTrabalho(trava)) return Falha(*recusa);
    // What killed runs and imports left, now that none can be writing.
    VarreTemporarios();
    if (tipo == "MF") return ImportaMF(caminho, nomeLinha, pergunta);
    if (tipo == "MFD") return ImportaMFD(caminho, nomeLinha, pergunta);
    if (tipo == "RZ") return ImportaRZ(driver, caminho, nomeLinha, pergunta);
  } catch (const std::exception&) {
  }
  return Status("Falha");
}

}  // namespace kestro::ordalix
