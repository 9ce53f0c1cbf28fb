// Record files through POSIX descriptors; reads are buffered in the slot because the
// line reader takes one byte at a time.
#include "mfd/arquivo_registro.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "mfd/rastreio.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro {

SlotArquivo::~SlotArquivo() { Kestro_Util_FechaArquivo(*this); }

int SlotArquivo::LeByte() {
  if (devolvido_ >= 0) {
    const int c = devolvido_;
    devolvido_ = -1;
    return c;
  }
  if (pos_ == fim_) {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -2;
    if (n == 0) return -1;
    pos_ = 0;
    fim_ = static_cast<size_t>(n);
  }
  return static_cast<unsigned char>(buffer_[pos_++]);
}

// The slot takes the descriptor (or stays invalid for -1).
int Adota(int fd, SlotArquivo& slot) {
  slot.fd_ = fd;
  if (!slot.Valido()) {
    mfd::Rastreio("INVALID HANDLE  - ABRIR ARQUIVO", 3);
    return 0;
  }
  slot.pos_ = slot.fim_ = 0;
  slot.devolvido_ = -1;
  return 1;
}

int Kestro_Util_AbreArquivo(const char* nome, SlotArquivo& slot) {
  if (slot.Valido()) return 1;
  // A link at the name, symbolic or hard, is refused, never written through.
  return Adota(nome == nullptr ? -1 : platform::OpenKeptFile(nome, O_RDWR | O_CREAT), slot);
}

int CriaArquivoRegistro(const char* nome, SlotArquivo& slot) {
  if (slot.Valido()) return 1;
  return Adota(nome == nullptr ? -1 : platform::CreateWorkFile(nome, O_RDWR), slot);
}

// n bytes where the reader of the slot stopped; a failed write closes the slot.
int Escreve(SlotArquivo& slot, const char* dados, size_t n) {
  // Bytes read ahead but not used go back, so the write lands where the reader stopped.
  const off_t adiante = static_cast<off_t>(slot.fim_ - slot.pos_) + (slot.devolvido_ >= 0 ? 1 : 0);
  if (adiante > 0) ::lseek(slot.fd_, -adiante, SEEK_CUR);
  slot.pos_ = slot.fim_ = 0;
  slot.devolvido_ = -1;
  size_t feito = 0;
  while (feito < n) {
    const ssize_t w = ::write(slot.fd_, dados + feito, n - feito);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      Kestro_Util_FechaArquivo(slot);
      return 0;
    }
    feito += static_cast<size_t>(w);
  }
  return 1;
}

void AcrescentaLinhaRegistro(std::string& destino, std::string_view texto, size_t n) {
  texto = texto.substr(0, std::min(n, static_cast<size_t>(kTamanhoLinhaRegistro - 1)));
  const size_t tamanho = texto.empty() ? 0 : strnlen(texto.data(), texto.size());
  destino.append(texto.substr(0, tamanho));
  destino.append(n - tamanho, '\0');
}

int Kestro_Util_GravaArquivo(SlotArquivo& slot, const char* texto, int n) {
  if (!slot.Valido() || n < 0 || n > kTamanhoLinhaRegistro) return 0;
  std::string linha;
  const std::string_view t = texto != nullptr ? std::string_view(texto, strnlen(texto, kTamanhoLinhaRegistro - 1))
                                               : std::string_view();
  AcrescentaLinhaRegistro(linha, t, static_cast<size_t>(n));
  return Escreve(slot, linha.data(), linha.size());
}

int Kestro_Util_LeLinhaArquivo(SlotArquivo& slot, char* linha) {
  if (linha == nullptr) return 0;
  std::memset(linha, 0, kTamanhoLinhaRegistro);
  if (!slot.Valido()) return 0;
  constexpr int kMaximo = kTamanhoLinhaRegistro - 1;
  int n = 0;
  for (;;) {
    if (n == kMaximo) {
      // Too long for the buffer: hand this piece over; a CR waits for its LF.
      if (linha[n - 1] == '\r') {
        slot.devolvido_ = '\r';
        linha[--n] = '\0';
      }
      return n;
    }
    const int c = slot.LeByte();
    if (c == -2) {
      Kestro_Util_FechaArquivo(slot);
      return 0;
    }
    if (c == -1) return 0;
    linha[n++] = c == 0 ? ' ' : static_cast<char>(c);
    if (c == '\n' && n >= 2 && linha[n - 2] == '\r') return n;
  }
}

void Kestro_Util_FechaArquivo(SlotArquivo& slot) {
  if (slot.fd_ >= 0) ::close(slot.fd_);
  slot.fd_ = -1;
  slot.pos_ = slot.fim_ = 0;
  slot.devolvido_ = -1;
}

int Kestro_Util_AnexaArquivo(const char* nome, SlotArquivo& slot) {
  SlotArquivo origem;
  if (nome != nullptr) {
    origem.fd_ = ::open(platform::ResolvePath(nome).c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (!origem.Valido()) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  // The lines (their NULs already blanks) go out in large writes rather than one a line.
  static constexpr size_t kBloco = 1 << 16;
  std::string bloco;
  bloco.reserve(kBloco + kTamanhoLinhaRegistro);
  char linha[kTamanhoLinhaRegistro];
  for (;;) {
    const int n = Kestro_Util_LeLinhaArquivo(origem, linha);
    if (n <= 0) break;
    bloco.append(linha, static_cast<size_t>(n));
    if (bloco.size() >= kBloco) {
      if (Escreve(slot, bloco.data(), bloco.size()) != 1) return 0;
      bloco.clear();
    }
  }
  return bloco.empty() ? 1 : Escreve(slot, bloco.data(), bloco.size());
}

}  // namespace kestro
