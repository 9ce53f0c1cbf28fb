// Record-file operations of the Ato COTEPE writers and joins: open, write and close a
// record file through a handle slot the caller owns, read it back line by line, and
// append a whole record file to an open one.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kestro {

inline constexpr int kTamanhoLinhaRegistro = 3000;  // line buffer, NUL included
inline constexpr int kErroAbrirArquivo = -52;

// A handle slot: invalid, or one open file (closed when the slot goes).
class SlotArquivo {
 public:
  SlotArquivo() = default;
  ~SlotArquivo();
  SlotArquivo(const SlotArquivo&) = delete;
  SlotArquivo& operator=(const SlotArquivo&) = delete;
  bool Valido() const { return fd_ >= 0; }

 private:
  friend int Kestro_Util_AbreArquivo(const char*, SlotArquivo&);
  friend int CriaArquivoRegistro(const char*, SlotArquivo&);
  friend int Adota(int, SlotArquivo&);
  friend int Kestro_Util_GravaArquivo(SlotArquivo&, const char*, int);
  friend int Kestro_Util_LeLinhaArquivo(SlotArquivo&, char*);
  friend void Kestro_Util_FechaArquivo(SlotArquivo&);
  friend int Kestro_Util_AnexaArquivo(const char*, SlotArquivo&);
  friend int Escreve(SlotArquivo&, const char*, size_t);
  int LeByte();  // next byte, -1 at the end, -2 on a read error

  int fd_ = -1;
  char buffer_[8192];
  size_t pos_ = 0;
  size_t fim_ = 0;
  int devolvido_ = -1;  // one byte given back by the line reader
};

// Opens (creating when missing) for reading and writing; a slot already open stays as it
// is. 1, or 0 with the slot invalid. A link at the name is refused, never followed.
int Kestro_Util_AbreArquivo(const char* nome, SlotArquivo& slot);
// As Kestro_Util_AbreArquivo, the file created afresh: what stood at the name is removed
// first (a link itself, never its target).
int CriaArquivoRegistro(const char* nome, SlotArquivo& slot);
// Writes the first n bytes (n <= 3000) of the text padded with zero bytes. 1; 0 when n is
// out of range or the slot invalid; a failed write closes the slot and returns 0.
int Kestro_Util_GravaArquivo(SlotArquivo& slot, const char* texto, int n);
// One line into `linha` (3000 bytes): its length with CR LF; 0 at the end of the file with
// the last fragment as text. Zero bytes read become blanks. A line too long for the buffer
// comes in pieces of 2999 bytes, each counted as a line, so nothing is lost.
int Kestro_Util_LeLinhaArquivo(SlotArquivo& slot, char* linha);
void Kestro_Util_FechaArquivo(SlotArquivo& slot);
// Appends a record line as it is written: the text up to its first NUL (at most
// kTamanhoLinhaRegistro - 1 bytes, and no more than n), then zero bytes up to n.
void AcrescentaLinhaRegistro(std::string& destino, std::string_view texto, size_t n);
// Writes n bytes as they are where the reader of the slot stopped. 1; a failed write
// closes the slot and returns 0.
int Escreve(SlotArquivo& slot, const char* dados, size_t n);
// Appends every complete line of the named file to the open slot (a last fragment
// without CR LF is dropped). 1; -52 when the file cannot be opened; 0 when a write failed.
int Kestro_Util_AnexaArquivo(const char* nome, SlotArquivo& slot);

}  // namespace kestro
