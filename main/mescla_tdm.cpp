// TDM merge of the fiscal-memory and detail-tape record files.
#include "main/mescla_tdm.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/block_writer.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro {
namespace {

using Arquivo = std::unique_ptr<FILE, int (*)(FILE*)>;

constexpr size_t kLarguraE01 = 166;
constexpr size_t kLarguraE02 = 272;
constexpr size_t kBufferArquivo = 64 * 1024;

// The detail-tape side runs to hundreds of megabytes: large buffers, set before any read.
Arquivo Abre(const std::string& caminho, const char* modo) {
  Arquivo a(std::fopen(platform::ResolvePath(caminho).c_str(), modo), &std::fclose);
  if (a) std::setvbuf(a.get(), nullptr, _IOFBF, kBufferArquivo);
  return a;
}

// Text lines of at most 1023 characters, as the record files are read.
std::optional<std::string> LeLinha(FILE* f) {
  char buffer[1024];
  if (std::fgets(buffer, sizeof buffer, f) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool Comeca(const std::string& linha, const char* prefixo) { return linha.rfind(prefixo, 0) == 0; }

// A record line of its type and width, ended by its line end.
bool Registro(const std::optional<std::string>& linha, const char* tipo, size_t largura) {
  if (!linha || !Comeca(*linha, tipo)) return false;
  size_t n = linha->size();
  if (n > 0 && (*linha)[n - 1] == '\n') --n;
  if (n > 0 && (*linha)[n - 1] == '\r') --n;
  return n == largura && n < linha->size();
}

// The input's first two lines: its E01 and its E02. Without them the input is no record
// file of a decode, and merging it would lose or mix a whole side.
bool LeCabecalho(FILE* f, std::string& e01, std::string& e02) {
  const auto primeira = LeLinha(f);
  const auto segunda = LeLinha(f);
  if (!Registro(primeira, "E01", kLarguraE01) || !Registro(segunda, "E02", kLarguraE02)) return false;
  e01 = *primeira;
  e02 = *segunda;
  return true;
}

void Copia(std::string& destino, const std::string& origem, size_t pos, size_t n) {
  destino.replace(pos, n, origem, pos, n);
}

bool Cabecalho(const char* pedaco, size_t n) {
  return n >= 3 && (std::memcmp(pedaco, "E01", 3) == 0 || std::memcmp(pedaco, "E02", 3) == 0 ||
                    std::memcmp(pedaco, "EAD", 3) == 0);
}

// The rest of an input after its header, without the lines of another E01, E02 or EAD, in
// large blocks. The input is taken in the pieces that a line read of 1023 characters takes
// (a line end closes one, else 1023 characters do), and a piece goes out up to a zero byte
// in it, as a line written as text would. Runs of pieces kept go out in one write, made on
// a thread of its own while the next block is read into the other buffer.
class Copiador {
 public:
  explicit Copiador(FILE* saida)
      : buffers_{std::vector<char>(kBloco), std::vector<char>(kBloco)},
        escritor_([this, saida](const char* dados, size_t n) {
          if (fwrite_unlocked(dados, 1, n, saida) == n) return true;
          causa_ = errno;  // the writer's thread: read once Termina() has waited for it
          return false;
        }) {}

  // Reads the whole input; a read error shows on it, a failed write in Termina().
  void Copia(FILE* entrada) {
    size_t pos = 0, fim = 0;
    bool acabou = false;
    inicioTrecho_ = 0;
    for (;;) {
      if (fim - pos < kPedacoMaximo && !acabou) {
        // The pending run goes with this buffer; what is left moves to the other, free once
        // the writes before are done, and the reading goes on there.
        Grava(Buffer() + inicioTrecho_, pos - inicioTrecho_);
        const char* const resto = Buffer() + pos;
        escritor_.Flush();
        atual_ ^= 1;
        std::memcpy(Buffer(), resto, fim - pos);
        fim -= pos;
        pos = inicioTrecho_ = 0;
        const size_t lidos = fread_unlocked(Buffer() + fim, 1, kBloco - fim, entrada);
        fim += lidos;
        acabou = lidos == 0;
        continue;
      }
      if (pos == fim) break;
      const char* pedaco = Buffer() + pos;
      const size_t limite = std::min(fim - pos, kPedacoMaximo);
      const void* nl = std::memchr(pedaco, '\n', limite);
      const size_t n = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - pedaco) + 1 : limite;
      const void* zero = std::memchr(pedaco, '\0', n);
      if (Cabecalho(pedaco, n) || zero != nullptr) {
        Grava(Buffer() + inicioTrecho_, pos - inicioTrecho_);
        if (zero != nullptr && !Cabecalho(pedaco, n))
          Grava(pedaco, static_cast<size_t>(static_cast<const char*>(zero) - pedaco));
        inicioTrecho_ = pos + n;
      }
      pos += n;
    }
    Grava(Buffer() + inicioTrecho_, pos - inicioTrecho_);
  }

  // Writes what is left; false when a write failed. After a failed write nothing more is
  // written; the inputs are still read to their end.
  bool Termina() { return escritor_.Finish(); }
  // The system's cause of a failed write; 0 when none was given.
  int causa() const { return causa_; }

 private:
  static constexpr size_t kBloco = 1 << 20;
  static constexpr size_t kPedacoMaximo = 1023;

  char* Buffer() { return buffers_[atual_].data(); }
  void Grava(const char* dados, size_t n) { escritor_.Add(dados, n); }

  std::vector<char> buffers_[2];
  int causa_ = 0;
  platform::BlockWriter escritor_;  // after the buffers: it is done with them before they go
  int atual_ = 0;
  size_t inicioTrecho_ = 0;  // the run of kept pieces not handed over yet
};

// "Erro TDM (n) <file>.": the file as the installation spells it.
std::string ErroTDM(int n, const std::string& caminho) {
  const std::string nome = caminho.rfind("./", 0) == 0 ? caminho.substr(2) : caminho;
  return "Erro TDM (" + std::to_string(n) + ") " + nome + ".";
}

}  // namespace

std::string MesclaTDM(const std::string& pasta, int* causa) {
  int semCausa = 0;
  int& c = causa != nullptr ? *causa : semCausa;
  c = 0;
  const std::string caminhoTdm = platform::ResolvePath(pasta + "TDM.txt");
  const std::string erroMF = ErroTDM(1, platform::ResolvePath(pasta + "MF.txt"));
  const std::string erroAto = ErroTDM(2, platform::ResolvePath(pasta + "Ato.txt"));
  const std::string erroTdm = ErroTDM(3, caminhoTdm);
  // Whatever stops the merge, no TDM file is left for a caller to take.
  std::remove(caminhoTdm.c_str());
  Arquivo mf = Abre(pasta + "MF.txt", "rb");
  std::string e01mf, e02mf, e01ato, e02ato;
  if (!mf) c = errno;
  if (!mf || !LeCabecalho(mf.get(), e01mf, e02mf)) return erroMF;
  Arquivo ato = Abre(pasta + "Ato.txt", "rb");
  if (!ato) c = errno;
  if (!ato || !LeCabecalho(ato.get(), e01ato, e02ato)) return erroAto;
  Arquivo tdm(platform::CreateWorkStream(caminhoTdm, "wb"), &std::fclose);
  if (!tdm) c = errno;
  if (!tdm) return erroTdm;

  Copia(e01mf, e01ato, 95, 3);
  e01mf.replace(112, 3, "TDM");
  Copia(e01mf, e01ato, 115, 12);
  Copia(e01mf, e01ato, 127, 16);
  Copia(e02mf, e02ato, 72, 40);
  Copia(e02mf, e02ato, 112, 120);

  std::setvbuf(tdm.get(), nullptr, _IOFBF, kBufferArquivo);
  // No stdio lock and no copy per line: the files are this thread's own.
  bool ok = std::fputs(e01mf.c_str(), tdm.get()) >= 0 && std::fputs(e02mf.c_str(), tdm.get()) >= 0;
  if (!ok) c = errno;
  {
    Copiador copiador(tdm.get());
    for (FILE* f : {mf.get(), ato.get()}) copiador.Copia(f);
    const bool copiou = copiador.Termina();
    if (!copiou && c == 0) c = copiador.causa();
    ok = copiou && ok;
  }
  const std::string* erro = std::ferror(mf.get()) ? &erroMF : std::ferror(ato.get()) ? &erroAto : nullptr;
  FILE* saida = tdm.release();
  const bool fechou = std::fclose(saida) == 0;
  if (!fechou && c == 0) c = errno;
  ok = fechou && ok;
  if (erro == nullptr && ok) {
    c = 0;
    return {};
  }
  std::remove(caminhoTdm.c_str());
  return erro != nullptr ? *erro : erroTdm;
}

}  // namespace kestro
