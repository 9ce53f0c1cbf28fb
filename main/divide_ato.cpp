// Ato COTEPE splitter per day of Z reductions.
#include "main/divide_ato.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string_view>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "main/pastas_run.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/whole_file.h"

namespace kestro {
namespace {

constexpr char kAlfabeto[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr char kFabricante[] = "KESTRO AUTOMACAO    ";  // 20 characters
constexpr int kNaoEncontrado = -1;
constexpr int64_t kCicloCoo = 1000000;

// E01 field offsets.
constexpr size_t kE01Fabricante = 31, kE01Modelo = 51, kE01Serie = 18;
constexpr size_t kE01CrzIni = 115, kE01CrzFim = 121, kE01DataIni = 127, kE01DataFim = 135;
constexpr size_t kE01Tamanho = 143;

// Where each record keeps its key and how it is looked up.
struct RegraChave {
  size_t offset;
  bool porCoo;
};
RegraChave RegraDe(int tipo) {
  switch (tipo) {
    case 14: return {52, true};
    case 12: case 13: case 17: case 18: return {46, false};
    default: return {46, true};  // 15, 16, 19, 20, 21
  }
}

bool Zeros(std::string_view s, size_t pos, size_t n) {
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] != '0') return false;
  return true;
}

// A serial or model piece becomes part of a file name: only letters, digits and '_'.
bool NomeSeguro(const std::string& s) {
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

// The input read forward in pieces, so memory stays small whatever the file's size.
class Entrada {
 public:
  explicit Entrada(FILE* f) : f_(f) {}
  ~Entrada() {
    if (f_ != nullptr) std::fclose(f_);
  }
  Entrada(const Entrada&) = delete;
  Entrada& operator=(const Entrada&) = delete;

  // The next line with its terminator, as TamanhoLinha measures it, valid until the next
  // call; false at the end or on a read error (erro() tells). A line longer than any record
  // is returned cut, so the caller refuses it as malformed.
  bool Proxima(std::string_view& linha) {
    for (;;) {
      if (pos_ == buf_.size() && !Carrega()) return false;
      const size_t k = FimDeLinha(pos_);
      const bool incompleta = k == std::string::npos || (buf_[k] == '\r' && k + 1 == buf_.size());
      if (incompleta && buf_.size() - pos_ < kLinhaMaxima && Carrega()) continue;
      // As TamanhoLinha measures it, from the end already found.
      size_t tamanho = buf_.size() - pos_;
      if (k != std::string::npos && buf_[k] == '\r')
        tamanho = (k + 1 < buf_.size() && buf_[k + 1] == '\n' ? k + 2 : k + 1) - pos_;
      else if (k != std::string::npos)
        tamanho = k - pos_;
      tamanho = std::min(tamanho, kLinhaMaxima);
      linha = std::string_view(buf_).substr(pos_, tamanho);
      pos_ += tamanho;
      return true;
    }
  }
  bool erro() const { return erro_; }
  // The system's cause of the read error (errno), 0 when none.
  int causa() const { return causa_; }

  // Called with the buffer and how much of it was handed out before that part is let go:
  // the call may take the buffer, leaving in it what follows that part.
  void AoDescartar(std::function<void(std::string&, size_t)> descarta) { descarta_ = std::move(descarta); }
  // The buffer the last line handed out lies in.
  std::string& Buffer() { return buf_; }

 private:
  static constexpr size_t kPedaco = 256 * 1024;

  // The first CR or LF from pos within a longest line and its line end (none there: npos):
  // the library's search for the LF, then for a CR before it.
  size_t FimDeLinha(size_t pos) const {
    const char* p = buf_.data() + pos;
    const size_t n = std::min(buf_.size() - pos, kLinhaMaxima + 2);
    const void* lf = std::memchr(p, '\n', n);
    const size_t ate = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
    if (const void* cr = std::memchr(p, '\r', ate)) return pos + static_cast<size_t>(static_cast<const char*>(cr) - p);
    return lf != nullptr ? pos + ate : std::string::npos;
  }
  static constexpr size_t kLinhaMaxima = 4096;

  bool Carrega() {
    if (fim_) return false;
    if (descarta_ && pos_ != 0)
      descarta_(buf_, pos_);
    else
      buf_.erase(0, pos_);
    pos_ = 0;
    const size_t antes = buf_.size();
    buf_.resize(antes + kPedaco);
    errno = 0;
    const size_t n = std::fread(buf_.data() + antes, 1, kPedaco, f_);
    const int causa = errno;
    buf_.resize(antes + n);
    if (n == 0) {
      fim_ = true;
      erro_ = std::ferror(f_) != 0;
      if (erro_) causa_ = causa != 0 ? causa : EIO;
    }
    return n > 0;
  }

  FILE* f_;
  std::string buf_;
  size_t pos_ = 0;
  bool fim_ = false;
  bool erro_ = false;
  int causa_ = 0;
  std::function<void(std::string&, size_t)> descarta_;
};

// The output folder resolved once; a name not there as written is looked for without regard
// to case in one listing of the folder, read the first time it is needed, so a file made per
// day costs no scan of a folder that keeps growing. The names made here differ from each
// other beyond case, so the listing need not follow them.
class PastaDestino {
 public:
  explicit PastaDestino(const std::string& pasta) : pasta_(platform::ResolvePath(pasta)) {
    if (!pasta_.empty() && pasta_.back() != '/') pasta_ += '/';
  }

  std::string Caminho(const std::string& nome) {
    std::error_code ec;
    if (nome.empty() || std::filesystem::exists(pasta_ + nome, ec)) return pasta_ + nome;
    if (!lidos_) {
      lidos_ = true;
      for (std::filesystem::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string entrada = it->path().filename().string();
        porNome_.try_emplace(Minusculas(entrada), entrada);
      }
    }
    const auto achado = porNome_.find(Minusculas(nome));
    return pasta_ + (achado == porNome_.end() ? nome : achado->second);
  }

 private:
  static std::string Minusculas(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  }

  std::string pasta_;
  bool lidos_ = false;
  std::unordered_map<std::string, std::string> porNome_;
};

// A per-day file. Each record type runs over every day again, so the files stay open as
// far as the process may hold them: reopening each for every type cost most of the split.
struct ArquivoDia {
  std::unique_ptr<platform::WholeFile> arquivo;  // unnamed or hidden until it takes its name
  std::string final;
  int fd = -1;  // the file's descriptor while it is open
  bool falhou = false;
  unsigned parte = 0;  // the share of the split that writes it
  uint64_t uso = 0;    // when it was last written, to close the one used longest ago
};

// Day files the whole split may hold open: what the process may still open, less a margin
// for the rest of the program; at least the few that always did.
size_t MaximoAbertos() {
  constexpr size_t kMinimo = 8, kMargem = 64, kTeto = 1 << 15;
  rlimit limite{};
  if (getrlimit(RLIMIT_NOFILE, &limite) != 0) return kMinimo;
  const size_t teto = limite.rlim_cur == RLIM_INFINITY ? kTeto : std::min<size_t>(limite.rlim_cur, kTeto);
  size_t usados = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), fim; !ec && it != fim; it.increment(ec)) ++usados;
  return teto > usados + kMargem + kMinimo ? teto - usados - kMargem : kMinimo;
}

// The day files are shared out among a few threads, each reading the whole input on its own
// and writing only its own days' files: most of the time goes into the writes, and they
// then run side by side. Every share numbers every day's file, so their numbers agree.
class Divisor {
 public:
  Divisor(const std::string& pasta, std::vector<EntradaRZ>& lista, int tipo, unsigned parte, unsigned partes,
          size_t maximoAbertos)
      : pasta_(pasta),
        lista_(lista),
        tipo_(tipo),
        parte_(parte),
        partes_(partes),
        maximoAbertos_(std::max<size_t>(1, maximoAbertos / partes)),
        dia_(lista.size(), -1) {
    // The table is in COO order; a COO below the one before it has wrapped past 999999. The
    // sentinel is the reading's start less one: a reading that starts mid-day puts it a little
    // above the first reduction, which is no wrap. A boundary that is no COO (a reading by date
    // or CRZ) bounds nothing.
    int64_t voltas = 0, anterior = -1;
    for (size_t i = 0; i < lista_.size(); ++i) {
      const int64_t coo = i == 0 && lista_[0].coo.size() != 6 ? 0 : Numero(lista_[i].coo);
      if (anterior >= 0 && coo < (i == 1 ? anterior - kCicloCoo / 2 : anterior)) ++voltas;
      anterior = coo;
      cooContinuo_.push_back(coo + voltas * kCicloCoo);
      crz_.emplace(lista_[i].crz, static_cast<int>(i));
      if (i >= 1 && !Limite(lista_[i])) ultimaData_ = std::max(ultimaData_, lista_[i].dataMovimento);
    }
  }

  // The files of a split that never ended go with their writers.
  ~Divisor() { Descarrega(); }

  // Returns false for a malformed line.
  bool TrataLinha(std::string_view linha, int tipo) {
    if (tipo == 22) return true;  // the joined file's signature is not carried over
    if (tipo == 1) {
      GravaTodos();
      return TrataE01(std::string(linha));
    }
    if (tipo <= 11) {
      // Gathered and written once per file: a line at a time would open and close every
      // day's file again for each line.
      todos_.append(linha);
      if (todos_.size() >= kMaximoTodos) GravaTodos();
      return true;
    }
    GravaTodos();
    const RegraChave regra = RegraDe(tipo);
    if (linha.size() < regra.offset + 6) return false;
    if (tipo == 13) {
      if (linha.size() < 72) return false;
      if (tipo_ == kTipoArquivoDF && Zeros(linha, 59, 13)) return true;
    } else if (tipo == 14) {
      if (linha.size() < 136) return false;
      // Changed in a copy of its own: the line stands in the input's buffer.
      std::string& copia = copia_.assign(linha);
      if (copia[122] == 'S') {
        copia.replace(123, 13, 13, '0');
        if (tipo_ == kTipoArquivoDF) {
          copia.replace(66, 14, 14, '0');
          copia.replace(108, 14, 14, '0');
        }
      }
      if (Zeros(copia, 80, 13)) copia[93] = ' ';
      if (Zeros(copia, 94, 13)) copia[107] = ' ';
      linha = copia;
    } else if (tipo == 15) {
      if (linha.size() < 251) return false;
      if (linha[230] == 'S') {
        std::string& copia = copia_.assign(linha);
        copia.replace(231, 7, 7, '0');
        copia.replace(238, 13, 13, '0');
        linha = copia;
      }
    }
    const std::string_view chave = linha.substr(regra.offset, 6);
    const int indice = regra.porCoo ? LocalizaPorCoo(chave) : LocalizaPorCrz(std::string(chave));
    if (parte_ == 0 && regra.porCoo && (indice == kNaoEncontrado || Limite(lista_[static_cast<size_t>(indice)])))
      AnotaSemArquivo(tipo, linha);
    if (indice != kNaoEncontrado) GravaLinhaRZ(indice, linha);
    return true;
  }

  // The days whose documents went into no day file, in the input's order.
  const std::vector<DiaSemArquivo>& SemArquivo() const { return semArquivo_; }

  // Writes out what is held and signs the whole files, which join the group that puts them
  // in place; the ones whose owner carries an error are deleted. With descarta set (a
  // malformed input), every file made so far is deleted. Concluir tells what came of them.
  void Encerra(bool descarta, const AssinaDia& assina, platform::WholeFileGroup& grupo, SaidasDoRun* saidas) {
    GravaTodos();
    Descarrega();
    for (size_t i = 0; i < arquivos_.size(); ++i) {
      ArquivoDia& a = arquivos_[i];
      if (!a.arquivo) continue;
      std::unique_ptr<platform::WholeFile> arquivo = std::move(a.arquivo);
      a.fd = -1;
      if (descarta || a.falhou) continue;  // abandoned with its writer
      errno = 0;
      const std::optional<std::string> status = assina ? assina(arquivo->tempPath()) : std::string();
      if (!status) {
        // Unsigned, it is not put in place: the day's earlier file stays.
        MarcaErro(static_cast<int>(i), "Erro ao gravar", errno != 0 ? errno : EIO);
        continue;
      }
      // An earlier file that could not go back if the run were taken back is not replaced.
      if (const int erro = saidas != nullptr ? saidas->GuardaAnterior(arquivo->finalPath()) : 0; erro != 0) {
        MarcaErro(static_cast<int>(i), "Erro ao gravar", erro);
        continue;
      }
      grupo.Add(*arquivo);
      prontos_.push_back({i, std::move(arquivo), *status});
    }
    abertos_.clear();
  }

  // After the group was put in place: a day whose file is not there, or whose folder could
  // not be synced, is a failed write of that day.
  void Conclui(SaidasDoRun* saidas) {
    for (Pronto& p : prontos_) {
      if (p.arquivo->lastError() != 0) {
        MarcaErro(static_cast<int>(p.indice), "Erro ao gravar", p.arquivo->lastError());
        continue;
      }
      if (saidas != nullptr) saidas->Anota(p.arquivo->finalPath());
      for (auto& e : lista_)
        if (e.arquivo == static_cast<int>(p.indice)) e.status = p.status;
    }
    prontos_.clear();
  }

  // The share whose copy of the table holds what happened to entry i: the one that writes
  // the entry's day file; any share for an entry that never got one.
  unsigned ParteDaEntrada(size_t i) const {
    return dia_[i] < 0 ? 0 : arquivos_[static_cast<size_t>(dia_[i])].parte;
  }

 private:
  static constexpr size_t kBufferArquivo = 64 * 1024;
  static constexpr size_t kMaximoTodos = 256 * 1024;

  static int64_t Numero(std::string_view digitos) {
    int64_t v = 0;
    for (char c : digitos) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      v = v * 10 + (c - '0');
    }
    return v;
  }

  // The first reduction whose COO is not below the document's, counting the COO across
  // the wraps of the table: the document lies in the cycle that follows the sentinel's.
  int LocalizaPorCoo(std::string_view chave) const {
    if (lista_.size() < 2) return kNaoEncontrado;
    int64_t coo = Numero(chave);
    while (coo < cooContinuo_.front()) coo += kCicloCoo;
    const auto it = std::lower_bound(cooContinuo_.begin() + 1, cooContinuo_.end(), coo);
    return it == cooContinuo_.end() ? kNaoEncontrado : static_cast<int>(it - cooContinuo_.begin());
  }

  // An entry like the sentinel (its date and CRZ), standing before a reduction whose day
  // starts after the reduction before it ends: the documents between, whose own reduction the
  // capture lost, go into no day file.
  bool Limite(const EntradaRZ& e) const {
    return e.dataMovimento == lista_[0].dataMovimento && e.crz == lista_[0].crz;
  }

  int LocalizaPorCrz(const std::string& chave) const {
    const auto [primeiro, ultimo] = crz_.equal_range(chave);
    int indice = kNaoEncontrado;
    for (auto it = primeiro; it != ultimo; ++it)
      if (it->second >= 1 && (indice == kNaoEncontrado || it->second < indice)) indice = it->second;
    return indice;
  }

  // A coupon (E14: date at 58) or another document (E16: date at 76) whose COO no reduction of
  // the table reaches: its day has no reduction in the tape read.
  void AnotaSemArquivo(int tipo, std::string_view linha) {
    const size_t posData = tipo == 14 ? 58 : tipo == 16 ? 76 : 0;
    if (posData == 0 || linha.size() < posData + 8) return;
    const std::string data(linha.substr(posData, 8));
    // A later day's reduction was read: the day's own was lost, wherever the table bounds it.
    const bool antesDeReducao = data < ultimaData_;
    const std::string coo(linha.substr(RegraDe(tipo).offset, 6));
    auto dia = std::find_if(semArquivo_.begin(), semArquivo_.end(),
                            [&](const DiaSemArquivo& d) { return d.data == data && d.antesDeReducao == antesDeReducao; });
    if (dia == semArquivo_.end()) {
      semArquivo_.push_back({data, coo, coo, antesDeReducao});
      return;
    }
    dia->cooIni = std::min(dia->cooIni, coo);
    dia->cooFim = std::max(dia->cooFim, coo);
  }

  // Every entry that writes into the file carries its failure and the system's cause.
  void MarcaErro(int arquivo, const char* texto, int causa) {
    arquivos_[static_cast<size_t>(arquivo)].falhou = true;
    for (auto& e : lista_)
      if (e.arquivo == arquivo && !e.erro) {
        e.erro = true;
        e.textoErro = texto;
        e.causa = causa;
      }
  }

  // Writes out the lines held for one file; a failure there is a failed write of its day.
  void Descarrega() {
    if (pendente_.empty()) return;
    ArquivoDia& a = arquivos_[pendenteDe_];
    size_t feito = 0;
    int causa = 0;
    while (feito < pendente_.size()) {
      const ssize_t n = ::write(a.fd, pendente_.data() + feito, pendente_.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        causa = n < 0 ? errno : ENOSPC;  // a write that takes nothing: the disk is full
        break;
      }
      feito += static_cast<size_t>(n);
    }
    const bool ok = feito == pendente_.size();
    pendente_.clear();
    if (ok) a.arquivo->NoteWritten(feito);
    if (!ok && !a.falhou) MarcaErro(static_cast<int>(pendenteDe_), "Erro ao gravar", causa);
  }

  // Closes a file with what it still holds; a failure there is a failed write of its day.
  void Fecha(size_t arquivo) {
    ArquivoDia& a = arquivos_[arquivo];
    if (a.fd < 0) return;
    if (pendenteDe_ == arquivo) Descarrega();
    const bool fechou = a.arquivo->Park();
    a.fd = -1;
    abertos_.erase(std::remove(abertos_.begin(), abertos_.end(), arquivo), abertos_.end());
    if (!fechou && !a.falhou) MarcaErro(static_cast<int>(arquivo), "Erro ao gravar", a.arquivo->lastError());
  }

  // Makes room for one more open file by closing the one used longest ago.
  void AbreEspaco() {
    while (!abertos_.empty() && abertos_.size() >= maximoAbertos_) FechaMaisAntigo();
  }

  void FechaMaisAntigo() {
    const auto antigo = std::min_element(abertos_.begin(), abertos_.end(),
                                         [this](size_t x, size_t y) { return arquivos_[x].uso < arquivos_[y].uso; });
    Fecha(*antigo);
  }

  void Usa(size_t arquivo) { arquivos_[arquivo].uso = ++relogio_; }

  // Creates the day's file anew (in the share that writes it); -1 when it cannot be created,
  // with the system's cause in causa. The file is numbered either way.
  int Cria(const std::string& nome, int& causa) {
    const size_t numero = arquivos_.size();
    arquivos_.emplace_back();
    unsigned soma = 0;
    for (unsigned char c : nome) soma += c;
    arquivos_.back().parte = soma % partes_;  // consecutive days fall to different shares
    if (arquivos_.back().parte != parte_) return static_cast<int>(numero);
    AbreEspaco();
    ArquivoDia& a = arquivos_.back();
    a.final = pasta_.Caminho(nome);
    // A folder at the name would refuse the file only at the end: it is no file to create.
    struct stat st {};
    if (::lstat(a.final.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      causa = EISDIR;
      return -1;
    }
    a.arquivo = std::make_unique<platform::WholeFile>();
    if (!Abre(numero, true)) {
      causa = a.arquivo->lastError();
      a.arquivo.reset();
      return -1;
    }
    Usa(numero);
    return static_cast<int>(numero);
  }

  // Made anew, or opened again to go on at its end. Out of descriptors, the files used
  // longest ago make room.
  bool Abre(size_t arquivo, bool novo) {
    ArquivoDia& a = arquivos_[arquivo];
    for (;;) {
      if (novo ? a.arquivo->Open(a.final, 0666) : a.arquivo->Resume()) break;
      const int e = a.arquivo->lastError();
      if ((e != EMFILE && e != ENFILE) || abertos_.empty()) return false;
      FechaMaisAntigo();
    }
    a.fd = a.arquivo->fd();
    abertos_.push_back(arquivo);
    return true;
  }

  // The lines of a file are held and written in one go when another file is wanted: each
  // day gets its lines in runs of a record type.
  void Acrescenta(size_t arquivo, std::string_view linha) {
    if (pendenteDe_ != arquivo) {
      Descarrega();
      pendenteDe_ = arquivo;
    }
    pendente_.append(linha);
    if (pendente_.size() >= kBufferArquivo) Descarrega();
  }

  void GravaLinhaRZ(size_t indice, std::string_view linha) {
    const EntradaRZ& e = lista_[indice];
    if (e.erro || e.arquivo < 0) return;
    const size_t arquivo = static_cast<size_t>(e.arquivo);
    ArquivoDia& a = arquivos_[arquivo];
    if (a.falhou || a.parte != parte_) return;
    if (a.fd < 0) {
      AbreEspaco();
      if (!Abre(arquivo, false)) {
        MarcaErro(e.arquivo, "Erro ao gravar", a.arquivo->lastError());
        return;
      }
    }
    Usa(arquivo);
    Acrescenta(arquivo, linha);
  }

  // The lines for every day gathered so far, written to each day's file in their order.
  void GravaTodos() {
    if (todos_.empty()) return;
    for (size_t i = 1; i < lista_.size(); ++i)
      if (lista_[i].dono && lista_[i].arquivo >= 0) GravaLinhaRZ(i, todos_);
    todos_.clear();
  }

  bool TrataE01(std::string linha) {
    if (linha.size() < kE01Tamanho) return false;
    linha.replace(kE01Fabricante, 20, kFabricante);
    const char digitoModelo = linha.compare(kE01Modelo, 5, "QM510") == 0 ? '1' : '2';
    const std::string serie = linha.substr(kE01Serie, 5);
    const std::string crzIni = linha.substr(kE01CrzIni, 6);
    const std::string crzFim = linha.substr(kE01CrzFim, 6);
    std::string copia = linha;
    const std::string dataIni = linha.substr(kE01DataIni, 8);
    const std::string dataFim = linha.substr(kE01DataFim, 8);
    // A reading by date keeps the reduction before its first day as its bound: once the day's own
    // reduction is lost, that one is the file's last and falls in its CRZ range, but its day was
    // not asked for.
    const auto foraDoPeriodo = [&](const EntradaRZ& r) {
      return !NomeArquivoDia(digitoModelo, "00000", dataIni).empty() &&
             !NomeArquivoDia(digitoModelo, "00000", dataFim).empty() &&
             !NomeArquivoDia(digitoModelo, "00000", r.dataMovimento).empty() &&
             (r.dataMovimento < dataIni || r.dataMovimento > dataFim);
    };
    std::string primeiroCrzDia;
    for (size_t i = 1; i < lista_.size(); ++i) {
      EntradaRZ& e = lista_[i];
      if (e.crz < crzIni || e.crz > crzFim || Limite(e) || foraDoPeriodo(e)) continue;
      const EntradaRZ& anterior = lista_[i - 1];
      const bool serieSegura = NomeSeguro(serie);
      e.nomeArquivo = serieSegura ? NomeArquivoDia(digitoModelo, serie, e.dataMovimento) : "";
      e.dono = true;
      const bool mesmoDia = e.dataMovimento == anterior.dataMovimento;
      if (mesmoDia) dia_[i] = dia_[i - 1];
      if (e.nomeArquivo.empty() || (mesmoDia && anterior.arquivo < 0)) {
        // A date the name cannot hold (damage, or a clock past 2031) refuses its day only.
        e.semNome = serieSegura && e.nomeArquivo.empty();
        e.textoErro = e.semNome ? TextoDataSemNome(e.dataMovimento) : "Erro ao criar";
        e.causa = mesmoDia ? anterior.causa : 0;
        e.erro = true;
        if (mesmoDia) e.dono = false;
        continue;
      }
      if (!mesmoDia) {
        dia_[i] = static_cast<int>(arquivos_.size());
        e.arquivo = Cria(e.nomeArquivo, e.causa);
        if (e.arquivo < 0) {
          e.textoErro = "Erro ao criar";
          e.erro = true;
          continue;
        }
      } else {
        e.arquivo = anterior.arquivo;
        e.dono = false;
        if (anterior.erro) {
          e.erro = true;
          e.textoErro = anterior.textoErro;
          e.causa = anterior.causa;
        }
      }
      const bool diaContinua = i + 1 < lista_.size() && lista_[i + 1].dataMovimento == e.dataMovimento;
      if (diaContinua) {
        if (!mesmoDia) primeiroCrzDia = e.crz;
        continue;
      }
      if (!mesmoDia) primeiroCrzDia = e.crz;
      copia.replace(kE01CrzIni, 6, primeiroCrzDia);
      copia.replace(kE01CrzFim, 6, e.crz);
      copia.replace(kE01DataIni, 8, e.dataMovimento);
      copia.replace(kE01DataFim, 8, e.dataMovimento);
      GravaLinhaRZ(i, copia);
    }
    return true;
  }

  PastaDestino pasta_;
  std::vector<EntradaRZ>& lista_;
  // Signed files waiting for their names.
  struct Pronto {
    size_t indice;
    std::unique_ptr<platform::WholeFile> arquivo;
    std::string status;
  };
  std::vector<Pronto> prontos_;
  int tipo_;
  unsigned parte_, partes_;
  size_t maximoAbertos_;  // open files of this share
  std::vector<int> dia_;  // each entry's day file, once it has one
  std::vector<ArquivoDia> arquivos_;
  std::vector<size_t> abertos_;  // open files
  uint64_t relogio_ = 0;
  std::string pendente_;  // lines of the file pendenteDe_ not written yet
  size_t pendenteDe_ = 0;
  std::vector<int64_t> cooContinuo_;
  std::unordered_multimap<std::string, int> crz_;
  std::string copia_;
  std::string todos_;  // lines for every day not written yet
  std::vector<DiaSemArquivo> semArquivo_;
  std::string ultimaData_;  // of the table's last reduction
};

// Record type of a line: 1..21, 22 for "EAD", 0 for a malformed line.
int TipoRegistro(const char* linha, size_t tamanho) {
  if (tamanho < 3 || linha[0] != 'E') return 0;
  if (linha[1] == 'A' && linha[2] == 'D') return 22;
  int valor = 0;
  size_t i = 1;
  while (i < 3 && linha[i] == ' ') ++i;
  bool algum = false;
  while (i < 3 && std::isdigit(static_cast<unsigned char>(linha[i]))) {
    valor = valor * 10 + (linha[i] - '0');
    algum = true;
    ++i;
  }
  return algum && valor >= 1 && valor <= 21 ? valor : 0;
}

}  // namespace

EntradaRZ EntradaDeGetRZ(const std::string& vinte) {
  EntradaRZ e;
  const std::string s = vinte.size() >= 20 ? vinte : vinte + std::string(20 - vinte.size(), ' ');
  // A value wider than its mask keeps every digit: only the boundary entry's COO is, the
  // start of a reading by date or CRZ less one. The date and CRZ are the last 14.
  e.coo = s.substr(0, s.size() - 14);
  e.dataMovimento = s.substr(s.size() - 14, 8);
  e.crz = s.substr(s.size() - 6, 6);
  return e;
}

size_t TamanhoLinha(const char* inicio, size_t restante) {
  for (size_t i = 0; i < restante; ++i) {
    if (inicio[i] == '\r') return (i + 1 < restante && inicio[i + 1] == '\n') ? i + 2 : i + 1;
    if (inicio[i] == '\n') return i;
  }
  return restante;
}

std::string TextoDataSemNome(const std::string& data) {
  const bool digitos = data.size() == 8 && data.find_first_not_of("0123456789") == std::string::npos;
  if (!digitos) return "Data invalida";
  const int mes = std::stoi(data.substr(4, 2)), dia = std::stoi(data.substr(6, 2));
  return mes < 1 || mes > 12 || dia < 1 || dia > 31 ? "Data invalida" : "Data fora de 2000 a 2031";
}

std::string AvisoDiaSemArquivo(const DiaSemArquivo& d) {
  const std::string dia = d.data.size() == 8 ? d.data.substr(6, 2) + "/" + d.data.substr(4, 2) + "/" + d.data.substr(0, 4)
                                             : d.data;
  const std::string coos = d.cooIni == d.cooFim ? "o documento COO " + d.cooIni + " fica"
                                                : "os documentos COO " + d.cooIni + " a " + d.cooFim + " ficam";
  return "sem arquivo do dia " + dia + ": " +
         (d.antesDeReducao ? std::string("a reducao Z do dia foi perdida com o dano avisado")
                           : std::string("a MFD lida termina sem a reducao Z do dia")) +
         "; " + coos + " no arquivo CTP e no banco";
}

std::string NomeArquivoDia(char digitoModelo, const std::string& cincoSerie, const std::string& data) {
  if (data.size() != 8) return "";
  for (char c : data)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  const int ano = std::stoi(data.substr(0, 4));
  const int mes = std::stoi(data.substr(4, 2));
  const int dia = std::stoi(data.substr(6, 2));
  if (ano < 2000 || ano > 2031 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return "";
  std::string nome = "QZ";
  nome += digitoModelo;
  nome += cincoSerie;
  nome += '.';
  nome += kAlfabeto[dia];
  nome += kAlfabeto[mes];
  nome += kAlfabeto[ano - 2000];
  return nome;
}

namespace {

constexpr unsigned kMaximoPartes = 4;

// Where a share's reading stopped: at the end, at a malformed line, or on a read error.
struct Leitura {
  int linha = 0;  // the malformed line, or the lines read before the read error
  bool malformada = false;
  bool erroLeitura = false;
  bool parada = false;  // told to stop
  // Which of two shares' stops a single reader would have met first.
  bool Antes(const Leitura& outra) const {
    if (parada != outra.parada) return parada;
    const bool parou = malformada || erroLeitura, outraParou = outra.malformada || outra.erroLeitura;
    if (parou != outraParou) return parou;
    return Posicao() < outra.Posicao();
  }
  int Posicao() const { return malformada ? linha : linha + 1; }
};

// Lines read once for every share: a reader takes them from the input as Entrada hands them
// out and passes on its buffers with where each line ends, so each share only routes them.
// Reading and splitting the input was a third of each share's time, and every share did it.
struct Lote {
  std::string dados;
  std::vector<size_t> fins;  // where each line of dados ends; the first starts at 0
};

// The batches on their way to one share, in order. The reader waits while the share holds
// kMaximo of them, so memory stays small; a share that stops closes its queue.
class Fila {
 public:
  void Poe(const std::shared_ptr<const Lote>& lote) {
    std::unique_lock<std::mutex> trava(m_);
    cv_.wait(trava, [this] { return lotes_.size() < kMaximo || fechada_; });
    if (fechada_) return;
    lotes_.push_back(lote);
    cv_.notify_all();
  }
  // No batch after these; erroLeitura: the reading ended on a read error.
  void Acaba(bool erroLeitura) {
    std::lock_guard<std::mutex> trava(m_);
    fim_ = true;
    erroLeitura_ = erroLeitura;
    cv_.notify_all();
  }
  // The next batch; null at the end.
  std::shared_ptr<const Lote> Tira() {
    std::unique_lock<std::mutex> trava(m_);
    cv_.wait(trava, [this] { return !lotes_.empty() || fim_; });
    if (lotes_.empty()) return nullptr;
    std::shared_ptr<const Lote> lote = std::move(lotes_.front());
    lotes_.pop_front();
    cv_.notify_all();
    return lote;
  }
  void Fecha() {
    std::lock_guard<std::mutex> trava(m_);
    fechada_ = true;
    lotes_.clear();
    cv_.notify_all();
  }
  bool erroLeitura() {
    std::lock_guard<std::mutex> trava(m_);
    return erroLeitura_;
  }

 private:
  static constexpr size_t kMaximo = 8;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<const Lote>> lotes_;
  bool fim_ = false, erroLeitura_ = false, fechada_ = false;
};

// A share's lines from its queue, as its own Entrada would give them; the queue is closed
// when the share stops taking them, however it stops.
class LinhasDaFila {
 public:
  explicit LinhasDaFila(Fila& fila) : fila_(fila) {}
  ~LinhasDaFila() { fila_.Fecha(); }
  LinhasDaFila(const LinhasDaFila&) = delete;
  LinhasDaFila& operator=(const LinhasDaFila&) = delete;

  bool Proxima(std::string_view& linha) {
    while (!lote_ || i_ == lote_->fins.size()) {
      lote_ = fila_.Tira();
      i_ = 0;
      if (!lote_) return false;
    }
    const size_t inicio = i_ == 0 ? 0 : lote_->fins[i_ - 1];
    linha = std::string_view(lote_->dados).substr(inicio, lote_->fins[i_] - inicio);
    ++i_;
    return true;
  }
  bool erro() { return fila_.erroLeitura(); }

 private:
  Fila& fila_;
  std::shared_ptr<const Lote> lote_;
  size_t i_ = 0;
};

// Batches used again once every share is done with one: fresh memory for each costs more
// in page faults than the reading it saves.
class Estoque {
 public:
  // An empty batch, handed back here when its last holder lets it go.
  std::shared_ptr<Lote> Novo() {
    std::unique_ptr<Lote> lote;
    {
      std::lock_guard<std::mutex> trava(m_);
      if (!livres_.empty()) {
        lote = std::move(livres_.back());
        livres_.pop_back();
      }
    }
    if (!lote) lote = std::make_unique<Lote>();
    lote->dados.clear();
    lote->fins.clear();
    return std::shared_ptr<Lote>(lote.release(), [this](Lote* l) { Devolve(l); });
  }

 private:
  void Devolve(Lote* l) {
    std::unique_ptr<Lote> lote(l);
    std::lock_guard<std::mutex> trava(m_);
    livres_.push_back(std::move(lote));
  }

  std::mutex m_;
  std::vector<std::unique_ptr<Lote>> livres_;
};

// The reader: every line of the input to every queue, then the end (with a read error, if
// the reading ended on one). Whatever stops it, the queues are ended.
void Reparte(Entrada& in, const std::vector<Fila*>& filas, Estoque& estoque) {
  struct Fim {
    Entrada& in;
    const std::vector<Fila*>& filas;
    bool erro = false;
    ~Fim() {
      in.AoDescartar(nullptr);
      for (Fila* f : filas) f->Acaba(erro);
    }
  } fim{in, filas};
  std::shared_ptr<Lote> lote = estoque.Novo();
  auto envia = [&] {
    const std::shared_ptr<const Lote> pronto = std::move(lote);
    for (Fila* f : filas) f->Poe(pronto);
    lote = estoque.Novo();
  };
  // The lines handed out so far go with the buffer; what follows them starts the next one.
  in.AoDescartar([&](std::string& buf, size_t usado) {
    lote->dados.swap(buf);
    buf.assign(lote->dados, usado, std::string::npos);
    envia();
  });
  std::string_view linha;
  bool malformada = false;
  while (!malformada && in.Proxima(linha)) {
    lote->fins.push_back(static_cast<size_t>(linha.data() + linha.size() - in.Buffer().data()));
    // Every share stops at a line of no record type: it is the last one read (an empty line
    // would come again and again).
    malformada = TipoRegistro(linha.data(), linha.size()) == 0;
  }
  if (!lote->fins.empty()) {
    lote->dados = in.Buffer();
    envia();
  }
  fim.erro = !malformada && in.erro();
}

// How many lines go between two questions whether to stop.
constexpr int kLinhasEntreParadas = 256;

template <class Linhas>
Leitura Percorre(Linhas& in, Divisor& divisor, bool bombeia, const std::function<bool()>& parar) {
  Leitura r;
  std::string_view linha;
  while (in.Proxima(linha)) {
    if (bombeia) platform::PumpThread();  // work handed to this thread runs between two lines
    if (parar && r.linha % kLinhasEntreParadas == 0 && parar()) {
      r.parada = true;
      return r;
    }
    ++r.linha;
    const int tipo = TipoRegistro(linha.data(), linha.size());
    if (tipo == 0 || !divisor.TrataLinha(linha, tipo)) {
      r.malformada = true;
      return r;
    }
  }
  r.erroLeitura = in.erro();
  return r;
}

}  // namespace

bool DivideAtoPorRZ(const std::string& entrada, const std::string& pastaSaida, std::string& textoErro,
                    std::vector<EntradaRZ>& lista, int tipoArquivo, const AssinaDia& assina,
                    const std::function<bool()>& parar, SaidasDoRun* saidas,
                    std::vector<DiaSemArquivo>* semArquivo) {
  const std::string caminho = platform::ResolvePath(entrada);
  // A failure names the file and its cause in words.
  const std::string nome = caminho.rfind("./", 0) == 0 ? caminho.substr(2) : caminho;
  const auto falha = [&](const std::string& acao, const std::string& causa) {
    textoErro = acao + " " + nome + ": " + causa;
    return false;
  };
  FILE* f = std::fopen(caminho.c_str(), "rb");
  if (f == nullptr) return falha("Erro ao abrir", std::strerror(errno));
  std::vector<std::unique_ptr<Entrada>> entradas;
  entradas.push_back(std::make_unique<Entrada>(f));
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return falha("Erro ao abrir", std::strerror(errno));
  if (st.st_size <= 0) return falha("Erro ao abrir", "arquivo vazio");
  for (auto& e : lista) {
    e.arquivo = -1;
    e.dono = false;
    e.erro = false;
    e.semNome = false;
    e.causa = 0;
    e.status.clear();
  }
  const unsigned partes = std::thread::hardware_concurrency() > 1 ? kMaximoPartes : 1;
  for (unsigned p = 1; p < partes; ++p) {
    FILE* outra = std::fopen(caminho.c_str(), "rb");
    if (outra == nullptr) return falha("Erro ao abrir", std::strerror(errno));
    entradas.push_back(std::make_unique<Entrada>(outra));
  }
  std::vector<std::vector<EntradaRZ>> listas(partes, lista);
  const size_t abertos = MaximoAbertos();
  std::vector<std::unique_ptr<Divisor>> divisores;
  for (unsigned p = 0; p < partes; ++p)
    divisores.push_back(std::make_unique<Divisor>(pastaSaida, listas[p], tipoArquivo, p, partes, abertos));

  std::vector<Leitura> leituras(partes);
  std::vector<std::exception_ptr> erros(partes);
  // With a reader of its own, the shares that run side by side take its lines; a share left
  // for later, and every share without the reader, reads the input itself.
  Estoque estoque;  // before the queues: their batches go back to it
  std::vector<Fila> filas(partes);
  std::vector<char> daFila(partes, 0);
  std::exception_ptr erroLeitor;
  struct Portao {
    std::mutex m;
    std::condition_variable cv;
    bool aberto = false;
    std::vector<Fila*> filas;
    void Abre() {
      std::lock_guard<std::mutex> trava(m);
      aberto = true;
      cv.notify_all();
    }
  } portao;
  std::thread leitor;
  struct Encerra {
    Portao& portao;
    std::thread& leitor;
    ~Encerra() {
      portao.Abre();
      if (leitor.joinable()) leitor.join();
    }
  } encerra{portao, leitor};
  if (partes > 1) {
    try {
      leitor = std::thread([&] {
        try {
          std::unique_lock<std::mutex> trava(portao.m);
          portao.cv.wait(trava, [&] { return portao.aberto; });
          trava.unlock();
          Reparte(*entradas[0], portao.filas, estoque);
        } catch (...) {
          erroLeitor = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  if (leitor.joinable()) std::fill(daFila.begin(), daFila.end(), 1);
  auto corre = [&](unsigned p, bool bombeia) {
    try {
      if (daFila[p]) {
        LinhasDaFila linhas(filas[p]);
        leituras[p] = Percorre(linhas, *divisores[p], bombeia, parar);
      } else {
        leituras[p] = Percorre(*entradas[p], *divisores[p], bombeia, parar);
      }
    } catch (...) {
      erros[p] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<unsigned> semThread;
  for (unsigned p = 1; p < partes; ++p) {
    try {
      threads.emplace_back(corre, p, false);
    } catch (const std::system_error&) {
      daFila[p] = 0;
      semThread.push_back(p);
    }
  }
  for (unsigned p = 0; p < partes; ++p)
    if (daFila[p]) portao.filas.push_back(&filas[p]);
  portao.Abre();
  corre(0, true);
  for (unsigned p : semThread) corre(p, true);
  for (auto& t : threads) t.join();
  if (leitor.joinable()) leitor.join();
  if (erroLeitor) std::rethrow_exception(erroLeitor);
  for (const auto& e : erros)
    if (e) std::rethrow_exception(e);

  Leitura primeira = leituras[0];
  for (const auto& l : leituras)
    if (l.Antes(primeira)) primeira = l;
  const bool ok = !primeira.malformada && !primeira.erroLeitura && !primeira.parada;
  // The days' data reach the disk in one pass, then they take their names, then the folder
  // is synced once: the cost does not grow with the number of days.
  platform::WholeFileGroup grupo;
  for (auto& d : divisores) d->Encerra(!ok, assina, grupo, saidas);
  grupo.Commit();
  for (auto& d : divisores) d->Conclui(saidas);
  for (size_t i = 0; i < lista.size(); ++i) lista[i] = listas[divisores[0]->ParteDaEntrada(i)][i];
  if (semArquivo != nullptr) *semArquivo = ok ? divisores[0]->SemArquivo() : std::vector<DiaSemArquivo>{};
  if (primeira.parada) {
    textoErro = kTextoDivisaoParada;
    return false;
  }
  if (primeira.malformada) {
    // The file it is in: the joined record file, whose line cannot be split.
    textoErro = "Erro na linha " + std::to_string(primeira.linha) + " de " + nome;
    return false;
  }
  if (primeira.erroLeitura) {
    int causa = EIO;
    for (const auto& e : entradas)
      if (e->causa() != 0) {
        causa = e->causa();
        break;
      }
    return falha("Erro ao ler", std::strerror(causa));
  }
  return true;
}

}  // namespace kestro
