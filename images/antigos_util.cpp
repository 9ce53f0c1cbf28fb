// Shared pieces of the older-model image converters.
#include "images/antigos_util.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro {
namespace {

bool Digito(uint8_t c) { return c >= '0' && c <= '9'; }

void Copia(std::span<char> campo, std::string_view texto) {
  const size_t n = std::min(campo.size(), texto.size());
  if (n > 0) std::memcpy(campo.data(), texto.data(), n);
}

std::string Hex2(uint8_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[b >> 4], kHex[b & 0x0F]};
}

std::string Dec(unsigned v, int largura) {
  std::string t = std::to_string(v);
  if (t.size() < static_cast<size_t>(largura)) t.insert(0, static_cast<size_t>(largura) - t.size(), '0');
  return t;
}

std::string DigitosNibble(const uint8_t* valor, int bytes) {
  std::string t;
  for (int i = 0; i < bytes; ++i) {
    t += static_cast<char>((valor[i] >> 4) | 0x30);
    t += static_cast<char>((valor[i] & 0x0F) | 0x30);
  }
  return t;
}

// The sum as 18 digits, as the sums of gross sales are written.
void EscreveSoma18(std::span<char, 18> campo, int64_t soma) {
  std::string t = std::to_string(soma);
  Kestro_Util_CompletaZeros(t, 18);
  Copia(campo, std::string_view(t).substr(0, 18));
}

}  // namespace

// The three bytes are day, month and year in BCD and are written as YYYYMMDD; a year byte below
// 0x95 gets "20", any other "19", so {0x10, 0x02, 0x08} gives "20080210".
void Kestro_Util_DataBCDTexto(std::span<char, 8> campo, const uint8_t* data) {
  Copia(campo, (data[2] < 0x95 ? "20" : "19") + Hex2(data[2]) + Hex2(data[1]) + Hex2(data[0]));
}

// The top two bits of the hour byte are masked off before printing, so hour 0x95 with 0x30 and
// 0x00 gives "153000".
void Kestro_Util_HoraBCDTexto(std::span<char, 6> campo, const uint8_t* hora) {
  Copia(campo, Hex2(hora[0] & 0x3F) + Hex2(hora[1]) + Hex2(hora[2]));
}

// The 16-bit sum wraps, so a counter of 65535 plus one prints "000000".
void Kestro_Util_Contador06(std::span<char, 6> campo, const uint8_t* contador, bool maisUm) {
  const uint16_t v = static_cast<uint16_t>(Kestro_Util_Le16BE(contador) + (maisUm ? 1 : 0));
  Copia(campo, Dec(v, 6));
}

// Big-endian: {0x01, 0x02} gives 258.
uint16_t Kestro_Util_Le16BE(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] * 256 + bytes[1]);
}

// Digits are read left to right and reading stops at the first nibble above 9, so {0x00, 0x12,
// 0x34} gives 1234 and a value starting with 0xFF gives 0.
int64_t Kestro_Util_ValorBCD(const uint8_t* valor, int bytes) {
  int64_t v = 0;
  for (char c : DigitosNibble(valor, bytes)) {
    if (!Digito(static_cast<uint8_t>(c))) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Eight consecutive 7-byte values, 56 bytes in all, starting at primeiro.
int64_t Kestro_Util_SomaValoresBCD8(const uint8_t* primeiro) {
  int64_t soma = 0;
  for (int i = 0; i < 8; ++i) soma += Kestro_Util_ValorBCD(primeiro + 7 * i, 7);
  return soma;
}

// The sum is zero-padded to 14 digits; a longer sum keeps only its first 14.
void Kestro_Util_SomaValoresBCD8Texto(std::span<char, 14> campo, const uint8_t* primeiro) {
  std::string t = std::to_string(Kestro_Util_SomaValoresBCD8(primeiro));
  Kestro_Util_CompletaZeros(t, 14);
  Copia(campo, std::string_view(t).substr(0, 14));
}

// A 6-byte value gets two leading zeros to fill 14 digits; any other byte count reads 7 bytes.
void Kestro_Util_BCDParaTexto14(std::span<char, 14> campo, const uint8_t* valor, int bytes) {
  Copia(campo, bytes == 6 ? "00" + DigitosNibble(valor, 6) : DigitosNibble(valor, 7));
}

// A 6-byte value gets one leading zero; otherwise the 14 digits of 7 bytes lose their first digit.
void Kestro_Util_BCDParaTexto13(std::span<char, 13> campo, const uint8_t* valor, int bytes) {
  Copia(campo, bytes == 6 ? "0" + DigitosNibble(valor, 6) : DigitosNibble(valor, 7).substr(1));
}

// Empty means every byte is 0x00 or 0x99 to 0xFF, so an all-0xFF field counts as empty.
bool Kestro_Util_ValorBCDVazio(const uint8_t* valor, int bytes) {
  for (int i = 0; i < bytes; ++i)
    if (valor[i] >= 0x01 && valor[i] <= 0x98) return false;
  return true;
}

// A text shorter than n is never all zeros; only its first n characters are checked.
bool Kestro_Util_SoZeros(std::string_view texto, size_t n) {
  if (texto.size() < n) return false;
  return std::all_of(texto.begin(), texto.begin() + static_cast<ptrdiff_t>(n),
                     [](char c) { return c == '0'; });
}

void Kestro_Util_CompletaZeros(std::string& texto, size_t largura) {
  // The routine's own buffer holds 34 characters; wider requests are none of the converters'.
  if (largura > 34 || texto.size() >= largura) return;
  // Pads on the left: "123" at width 6 becomes "000123".
  texto.insert(0, largura - texto.size(), '0');
}

// An integer part of 100 or more marks a service rate, 'S' with 100 taken off: (112, 50) gives
// "S1250", and (18, 0) gives "T1800".
void Kestro_Util_CodigoAliquota(std::span<char, 5> campo, uint8_t inteiro, uint8_t centesimos) {
  const bool servico = inteiro >= 100;
  const unsigned valor = servico ? inteiro - 100u : inteiro;
  Copia(campo, std::string(1, servico ? 'S' : 'T') + Dec(valor, 2) + Dec(centesimos, 2));
}

void Kestro_Util_CodigoAliquota_QM830(std::span<char, 5> campo, uint8_t inteiro, uint8_t centesimos) {
  // The two bytes are printed as hex, so 0x17 and 0x00 give "T1700".
  Copia(campo, "T" + Hex2(inteiro) + Hex2(centesimos));
}

// Scans the four bytes from the last to the first and right-aligns the digits it finds, leaving
// '0' for missing ones: "01A5" gives "00.15.00". The field is blanked first, and the 8-character
// text is cut to the field's width.
void Kestro_Util_VersaoSBTexto(std::span<char> campo, const uint8_t* versao) {
  char d[4] = {'0', '0', '0', '0'};
  int destino = 3;
  for (int i = 3; i >= 0 && destino >= 0; --i)
    if (Digito(versao[i])) d[destino--] = static_cast<char>(versao[i]);
  std::fill(campo.begin(), campo.end(), ' ');
  Copia(campo, std::string{d[0], d[1], '.', d[2], d[3], '.', '0', '0'});
}

void Kestro_Util_CopiaSemTerminador(std::span<char> campo, std::string_view texto) {
  // Copies up to the first NUL, or the whole text when there is none.
  Copia(campo, texto.substr(0, texto.find('\0')));
}

// The field is blank-filled. A source longer than the field keeps only its last campo.size()
// bytes, so 10 bytes into a 6-wide field copies bytes 4 to 9. A shorter source is copied
// left-aligned.
void Kestro_Util_AjustaCampo(std::span<char> campo, const uint8_t* bytes, size_t n) {
  std::fill(campo.begin(), campo.end(), ' ');
  const char* b = reinterpret_cast<const char*>(bytes);
  if (campo.size() < n)
    Copia(campo, std::string_view(b + n - campo.size(), campo.size()));
  else
    Copia(campo, std::string_view(b, n));
}

// Finds each run of non-blank bytes that starts with a digit and keeps only its digits, so
// "12.345.678/0001-90" yields 14 digits. The first run with 13 or 14 digits is used, and 13 digits
// get a leading zero. A run of any other length is passed over, and the field is all '0' when no
// run fits.
void Kestro_Util_CNPJDoTexto(std::span<char, 14> campo, const uint8_t* linha, size_t largura) {
  size_t p = 0;
  while (p < largura) {
    if (!Digito(linha[p])) {
      ++p;
      continue;
    }
    std::string grupo;
    for (; p < largura && linha[p] > 0x20; ++p)
      if (Digito(linha[p])) grupo += static_cast<char>(linha[p]);
    if (grupo.size() == 13 || grupo.size() == 14) {
      Copia(campo, grupo.size() == 13 ? "0" + grupo : grupo);
      return;
    }
  }
  std::fill(campo.begin(), campo.end(), '0');
}

// The field stays blank unless the whole line has more than 13 digits.
void Kestro_Util_IEDoTexto(std::span<char, 14> campo, const uint8_t* linha, size_t largura) {
  std::fill(campo.begin(), campo.end(), ' ');
  if (std::count_if(linha, linha + largura, Digito) <= 13) return;
  size_t p = largura;
  // The value starts three bytes after the first "IE" in any case, past "IE" and one separator.
  // With no "IE", p stays at largura and nothing is copied.
  for (size_t i = 0; i + 1 < largura; ++i)
    if (std::toupper(linha[i]) == 'I' && std::toupper(linha[i + 1]) == 'E') {
      p = i + 3;
      break;
    }
  while (p < largura && linha[p] <= 0x20) ++p;
  size_t n = 0;
  // From "IE: 123.456.789", blanks are skipped, then non-blank bytes are copied without ASCII
  // punctuation, giving "123456789", at most 14 of them.
  for (; p < largura && n < campo.size() && linha[p] > 0x20; ++p)
    if (!(linha[p] < 0x80 && std::ispunct(linha[p]))) campo[n++] = static_cast<char>(linha[p]);
}

namespace {

// The ESC 0xE8 answer rules of each variant: how long the text after ':' must be, which
// characters must be digits and where the ECF number lies.
struct RegraCliche {
  size_t minimo;                 // the text from ':' on must be longer
  size_t digitosDe, digitosAte;  // offsets from ':' that must be digits
  size_t numero;                 // the ECF number's offset from ':'
  size_t minimoTexto, digitosTextoAte, inicioTexto;  // the header text's rules
};
// For example, under the QM830 rule the text from ':' must be longer than 7, offsets 4 to 6 must
// be digits, and the number is read at offset 4.
constexpr RegraCliche RegraDe(VarianteCliche v) {
  switch (v) {
    case VarianteCliche::QM270T: return {10, 2, 9, 7, 9, 9, 10};
    case VarianteCliche::QM830: return {7, 4, 6, 4, 4, 4, 5};
    default: return {5, 1, 4, 2, 4, 4, 5};
  }
}

// Both ends are inclusive; the check fails when ate lies past the text.
bool DigitosEm(std::string_view t, size_t de, size_t ate) {
  if (ate >= t.size()) return false;
  for (size_t i = de; i <= ate; ++i)
    if (!Digito(static_cast<uint8_t>(t[i]))) return false;
  return true;
}

}  // namespace

void Kestro_Util_NumeroECFCliche(std::span<char, 3> campo, std::string_view resposta,
                                 VarianteCliche variante) {
  // Offsets count from the ':' itself. Under the default rule the text needs more than 5 bytes,
  // digits at 1 to 4, and the three characters from offset 2 are copied. On any failure the field
  // is left untouched.
  const size_t c = resposta.find(':');
  if (c == std::string_view::npos) return;
  const std::string_view t = resposta.substr(c);
  const RegraCliche r = RegraDe(variante);
  if (t.size() <= r.minimo || !DigitosEm(t, r.digitosDe, r.digitosAte)) return;
  Copia(campo, t.substr(r.numero, 3));
}

size_t Kestro_Util_PulaSequenciaESC(std::string_view texto, size_t pos) {
  // An ESC followed by one of '-', '3', 'N', 'W' or 'e' takes three bytes and any other takes two.
  // The NUL test is needed because strchr also matches the string's own terminator. The result
  // never goes past the text's end.
  const bool longa = pos + 1 < texto.size() && std::strchr("-3NWe", texto[pos + 1]) != nullptr &&
                     texto[pos + 1] != '\0';
  return std::min(texto.size(), pos + (longa ? 3 : 2));
}

size_t Kestro_Util_PulaControles(std::string_view texto, size_t pos) {
  while (pos < texto.size()) {
    const uint8_t b = static_cast<uint8_t>(texto[pos]);
    // Stops at LF, at 0xFF or at a byte above blank. Spaces and other control bytes are skipped,
    // and ESC sequences are skipped whole.
    if (b == 0x0A || b == 0xFF || b > 0x20) break;
    pos = b == 0x1B ? Kestro_Util_PulaSequenciaESC(texto, pos) : pos + 1;
  }
  return pos;
}

size_t Kestro_Util_CopiaLinhaCliche(std::span<char> campo, std::string_view texto, size_t pos,
                                    bool junta) {
  // Returns where copying stopped: at the LF when not joining, at 0xFF, at the text's end, or on
  // the last byte copied when the field filled.
  std::fill(campo.begin(), campo.end(), ' ');
  pos = Kestro_Util_PulaControles(texto, pos);
  size_t n = 0;
  while (pos < texto.size()) {
    uint8_t b = static_cast<uint8_t>(texto[pos]);
    if (b == 0x0A) {
      if (!junta) break;
      b = ' ';  // joined lines: the line break reads as a blank
    }
    if (b == 0x1B) {
      pos = Kestro_Util_PulaSequenciaESC(texto, pos);
      continue;
    }
    if (b == 0xFF) break;
    // Any other control byte is dropped.
    if (b < 0x20) {
      ++pos;
      continue;
    }
    if (n >= campo.size()) break;
    campo[n++] = static_cast<char>(b);
    if (n == campo.size()) break;  // left on the last byte copied
    ++pos;
  }
  return pos;
}

void Kestro_Util_NomeEnderecoCliche(std::span<char, 40> nome, std::span<char, 120> endereco,
                                    std::string_view resposta, VarianteCliche variante) {
  const size_t c = resposta.find(':');
  if (c == std::string_view::npos) return;
  // QM830 answers are checked with the QM190 rule.
  const RegraCliche r = RegraDe(variante == VarianteCliche::QM830 ? VarianteCliche::QM190 : variante);
  const std::string_view t = resposta.substr(c);
  if (t.size() <= r.minimoTexto || !DigitosEm(t, r.digitosDe, r.digitosTextoAte)) return;
  // A copy: the answer is the caller's, and its end may be rewritten below.
  std::string texto(t.substr(r.inicioTexto));
  // The text must end in a 0xFF mark; one is appended when the answer has none.
  size_t fim = texto.find('\xFF');
  if (fim == std::string::npos) {
    fim = texto.size();
    texto += '\xFF';
  }
  if (fim > 226) return;
  // Counts the lines before the mark.
  int linhas = static_cast<int>(std::count(texto.begin(), texto.begin() + static_cast<ptrdiff_t>(fim), '\n'));
  // A last line without LF gets one in place of the mark, the mark moves after it, and the line is
  // counted.
  if (fim == 0 || texto[fim - 1] != '\n') {
    texto[fim] = '\n';
    texto.insert(fim + 1, 1, '\xFF');
    ++linhas;
  }
  // With fewer than two lines, nome and endereco are left as they were.
  if (linhas < 2) return;
  size_t pos = 0;
  // With more than two lines the first is skipped. "A\nNOME\nRUA\nCIDADE\n" puts "NOME" in nome
  // and "RUA CIDADE" in endereco, because joined line breaks read as blanks.
  if (linhas > 2) {
    char rascunho[120];
    pos = Kestro_Util_CopiaLinhaCliche(rascunho, texto, pos, false);
  }
  const auto pulaLF = [&] {
    if (pos < texto.size() && texto[pos] == '\n') ++pos;
  };
  if (pos >= texto.size() || texto[pos] == '\xFF') return;
  pulaLF();
  pos = Kestro_Util_CopiaLinhaCliche(nome, texto, pos, false);
  if (pos >= texto.size() || texto[pos] == '\xFF') return;
  pulaLF();
  Kestro_Util_CopiaLinhaCliche(endereco, texto, pos, true);
}

// ---- the image ----

bool ImagemAntiga::Le(const std::string& caminho) {
  std::FILE* f = std::fopen(platform::ResolvePath(caminho).c_str(), "rb");
  if (f == nullptr) return false;
  // The buffer is pre-filled with 0xFF, so a short file reads as an unwritten tail. lidos_ keeps
  // the real count, which ImagemInteira checks; a short file still returns true here.
  bytes_.assign(kTamanho, 0xFF);
  lidos_ = std::fread(bytes_.data(), 1, kTamanho, f);
  std::fclose(f);
  return true;
}

void Kestro_Util_SomaVendaBrutaUsuario(std::span<char, 18> campo, const ImagemAntiga& imagem,
                                       const LeiauteFiscal& l, int indice, int bloco) {
  // Walks the records after indice. It stops at a missing or unwritten (0xFF) record, or at the
  // next non-empty user record, and passes over types 0xA0 and up.
  int64_t soma = 0;
  for (int i = indice + 1; i < l.limite; ++i) {
    const uint8_t* r = imagem.Registro(l.inicio + l.tamanho * static_cast<size_t>(i), l.tamanho);
    if (r == nullptr || r[0] == 0xFF) break;
    const uint8_t tipo = r[l.byteTipo];
    if (r[0] != 0 && tipo == kTipoUsuario) break;
    if (tipo >= 0xA0) continue;
    // For the QM270T layout it sums the eight values of block number bloco at 18 + 62 * bloco,
    // only for non-empty slots; for other layouts it sums the value that starts at the type byte.
    if (l.tamanho == kFiscalQM270T.tamanho) {
      if (r[0] != 0) soma += Kestro_Util_SomaValoresBCD8(r + 18 + 62 * static_cast<size_t>(bloco));
    } else {
      soma += Kestro_Util_ValorBCD(r + l.byteTipo, l.bytesValor);
    }
  }
  EscreveSoma18(campo, soma);
}

void Kestro_Util_SomaVendaBrutaCRZ_QM4400(std::span<char, 18> campo, const ImagemAntiga& imagem,
                                          size_t offset, uint16_t menor, uint16_t limite) {
  int64_t soma = 0;
  // The records are 229 bytes. The walk ends at an unwritten record or at the first counter at or
  // above limite, and sums the value at byte 14 when the counter is at least menor and that byte
  // is below 0xA0. With menor 5 and limite 8, the counters 5, 6 and 7 are summed.
  for (int i = 0; i < 4541; ++i) {
    const uint8_t* r = imagem.Registro(offset + 229 * static_cast<size_t>(i), 229);
    if (r == nullptr || r[0] == 0xFF) break;
    const uint16_t cro = Kestro_Util_Le16BE(r + 8);
    if (cro >= limite) break;
    if (cro >= menor && r[14] < 0xA0) soma += Kestro_Util_ValorBCD(r + 14, 7);
  }
  EscreveSoma18(campo, soma);
}

// ---- record templates ----

void GabaritoRegistro::Inicializa(const TipoRegistro& tipo, const GabaritoRegistro* e01) {
  // Positions are 1-based: the line is blanks of the type's width plus CRLF, with the zero ranges
  // filled and the type code at column 1.
  linha_.assign(tipo.largura, ' ');
  linha_ += "\r\n";
  for (const Faixa& z : tipo.zeros) {
    std::span<char> c = Campo(z.pos, z.largura);
    std::fill(c.begin(), c.end(), '0');
  }
  Poe(1, tipo.tipo);
  if (e01 != nullptr) {
    // Columns 4 to 23 and 24 come from the same columns of e01, and e01's columns 52 to 71 go to
    // 25 onward.
    Poe(4, e01->Trecho(4, 20));
    Poe(24, e01->Trecho(24, 1));
    Poe(25, e01->Trecho(52, 20));
  }
}

std::span<char> GabaritoRegistro::Campo(size_t pos, size_t largura) {
  const size_t w = Largura();
  // A position outside 1..Largura() gives an empty span, so Poe writes nothing. Otherwise the span
  // is clipped at Largura().
  if (pos < 1 || pos > w) return {};
  return std::span<char>(linha_.data() + pos - 1, std::min(largura, w - (pos - 1)));
}

void GabaritoRegistro::Poe(size_t pos, std::string_view texto) {
  Copia(Campo(pos, texto.size()), texto);
}

std::string_view GabaritoRegistro::Trecho(size_t pos, size_t largura) const {
  const size_t w = Largura();
  if (pos < 1 || pos > w) return {};
  return std::string_view(linha_).substr(pos - 1, std::min(largura, w - (pos - 1)));
}

// ---- output files ----

ArquivoSaida::ArquivoSaida() = default;
ArquivoSaida::~ArquivoSaida() = default;
ArquivoSaida::ArquivoSaida(ArquivoSaida&&) noexcept = default;
ArquivoSaida& ArquivoSaida::operator=(ArquivoSaida&&) noexcept = default;

bool ArquivoSaida::Cria(const std::string& caminho) {
  // Drops any open file and buffered bytes and clears the failure mark.
  Descarta();
  ok_ = true;
  platform::SweepBeside(caminho);  // what a writer killed here left
  f_ = std::make_unique<platform::WholeFile>();
  // On a failed Open the object is released, so Aberto() is false.
  if (f_->Open(caminho)) return true;
  f_.reset();
  return false;
}

bool ArquivoSaida::Aberto() const { return f_ != nullptr; }

bool ArquivoSaida::Esvazia() {
  // After a failed write ok_ stays false and later buffers are dropped unwritten; the buffer is
  // cleared in every case.
  if (ok_ && !pendente_.empty() && !f_->Write(pendente_)) ok_ = false;
  pendente_.clear();
  return ok_;
}

void ArquivoSaida::Escreve(std::string_view bytes) {
  if (f_ == nullptr) {
    ok_ = false;
    return;
  }
  // Gathered so that a listing of many short pieces costs few writes.
  pendente_.append(bytes);
  // The buffer is flushed once it reaches 64 KiB.
  if (pendente_.size() >= (size_t{1} << 16)) Esvazia();
}

void ArquivoSaida::EscreveTexto(std::string_view texto) {
  size_t inicio = 0;
  // Each LF becomes CRLF, so "a\nb" writes "a\r\nb".
  for (size_t p = texto.find('\n'); p != std::string_view::npos; p = texto.find('\n', inicio)) {
    Escreve(texto.substr(inicio, p - inicio));
    Escreve("\r\n");
    inicio = p + 1;
  }
  Escreve(texto.substr(inicio));
}

bool ArquivoSaida::Fecha() {
  if (f_ == nullptr) return false;
  // Flushes, then commits; the file is released either way, and a file never opened returns false.
  const bool feito = Esvazia() && f_->Commit();
  f_.reset();
  return feito;
}

void ArquivoSaida::Descarta() {
  // Drops the file without Commit and loses what was buffered; ok_ is reset only by Cria.
  f_.reset();
  pendente_.clear();
}

void MensagemConversor(std::string_view texto) { platform::WriteTerminal(stdout, texto); }

namespace {

// Both nibbles must be 0 to 9.
bool Bcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// BCD digits within [minimo, maximo] (BCD orders as its value).
bool BcdEntre(uint8_t b, uint8_t minimo, uint8_t maximo) {
  return Bcd(b) && b >= minimo && b <= maximo;
}

// A day that a calendar has (any year) and a time of day: hour (without its two flag bits),
// then minute and second, `bytesHora` of them. Valid BCD alone is not enough: a flipped bit
// makes day 45 or month 13, which would be listed and recorded as a date.
bool DataHoraDoEcf(const uint8_t* data, const uint8_t* hora, size_t bytesHora) {
  // Day 01 to 31 and month 01 to 12 are required; the year may be any BCD pair.
  if (!BcdEntre(data[0], 0x01, 0x31) || !BcdEntre(data[1], 0x01, 0x12) || !Bcd(data[2]))
    return false;
  const uint8_t maximos[3] = {0x23, 0x59, 0x59};
  for (size_t i = 0; i < bytesHora; ++i)
    if (!BcdEntre(i == 0 ? hora[0] & 0x3F : hora[i], 0x00, maximos[i])) return false;
  return true;
}

// An empty slot (a first byte of 0) holds no date or time: one that does is a day 00, which
// would drop the record from every walk that skips empty slots.
bool SlotVazio(const uint8_t* data, const uint8_t* hora, size_t bytesHora) {
  return data[0] == 0x00 && data[1] == 0x00 && data[2] == 0x00 &&
         std::all_of(hora, hora + bytesHora, [](uint8_t b) { return b == 0x00; });
}

// An amount of BCD digits, or one never written (0xFF first).
bool ValorDoEcf(const uint8_t* valor, int bytes) {
  if (valor[0] == 0xFF) return true;
  return std::all_of(valor, valor + bytes, Bcd);
}

// A record as the printer writes it: its date and time and, in a reduction, its amounts.
bool RegistroDoEcf(const uint8_t* r, const LeiauteFiscal& l) {
  if (!DataHoraDoEcf(r, r + 3, 3)) return false;
  // Records of type kTipoReinicio or above are checked for date and time only.
  if (r[l.byteTipo] >= kTipoReinicio) return true;
  for (const SerieValores& s : l.valores)
    for (size_t i = 0; i < s.quantos; ++i)
      if (!ValorDoEcf(r + s.de + s.passo * i, l.bytesValor)) return false;
  // QM270T: the totaliser blocks, up to the first one never written.
  for (size_t k = 0; l.blocos > 0 && k < 10; ++k) {
    // blocos is an offset into the record; zero means the layout has no blocks.
    const uint8_t* bloco = r + l.blocos + 62 * k;
    if (bloco[0] == 0xFF) break;
    for (size_t i = 0; i < 8; ++i)
      if (!ValorDoEcf(bloco + 7 * i, l.bytesValor)) return false;
  }
  return true;
}

// The offset of the first fiscal record that is not the printer's, or of an end record that
// is not blank; nothing when every record up to the end is.
std::optional<size_t> RegistroDanificado(const ImagemAntiga& imagem, const LeiauteFiscal& l) {
  for (int n = 0; n < l.limite; ++n) {
    const size_t offset = l.inicio + l.tamanho * static_cast<size_t>(n);
    const uint8_t* r = imagem.Registro(offset, l.tamanho);
    // A record past the image's end ends the check as sound.
    if (r == nullptr) return std::nullopt;
    if (r[0] == 0xFF) {
      // An end record must have its first bytesFim bytes all 0xFF.
      if (!std::all_of(r, r + l.bytesFim, [](uint8_t b) { return b == 0xFF; })) return offset;
      return std::nullopt;
    }
    // A slot with first byte 0 must have an all-zero date and time; any other record gets the full
    // check.
    if (r[0] == 0x00 ? !SlotVazio(r, r + 3, 3) : !RegistroDoEcf(r, l)) return offset;
  }
  return std::nullopt;
}

// The offset of the first record of a list before its end whose date or time a converter
// would read as another day; nothing when all are days.
std::optional<size_t> DataDanificada(const ImagemAntiga& imagem, const ListaImagem& l) {
  const DataLista& d = l.datas;
  // A list whose bytesHora is 0 has no dates and is never checked.
  for (int n = 0; d.bytesHora > 0 && n < l.maximo; ++n) {
    const size_t offset = l.inicio + l.tamanho * static_cast<size_t>(n);
    const uint8_t* r = imagem.Registro(offset, l.tamanho);
    if (r == nullptr || r[l.marca] == 0xFF) break;
    // Records before d.desde are passed over, but they still count toward the walk.
    if (n < d.desde) continue;
    const uint8_t* data = r + d.data;
    const uint8_t* hora = r + d.hora;
    if (data[0] == 0x00 ? !SlotVazio(data, hora, d.bytesHora)
                        : !DataHoraDoEcf(data, hora, d.bytesHora))
      return offset;
  }
  return std::nullopt;
}

}  // namespace

bool ImagemInteira(const ImagemAntiga& imagem, const AreasImagem& areas, std::string_view caminho) {
  // The checks run in order (size, the three lists' end marks and dates, then fiscal records);
  // each failure prints one message and returns false.
  if (imagem.Lidos() < ImagemAntiga::kTamanho) {
    MensagemConversor("Imagem incompleta " + std::string(caminho) + ": " +
                      std::to_string(imagem.Lidos()) + " de " +
                      std::to_string(ImagemAntiga::kTamanho) + " bytes\n");
    return false;
  }
  for (const ListaImagem& l : {areas.serie, areas.versao, areas.usuario}) {
    bool fim = false;
    // n runs up to maximo inclusive, so a full list still needs its end mark in slot maximo.
    for (int n = 0; n <= l.maximo && !fim; ++n) {
      const uint8_t* r = imagem.Registro(l.inicio + l.tamanho * static_cast<size_t>(n), l.tamanho);
      fim = r != nullptr && r[l.marca] == 0xFF;
    }
    if (!fim) {
      MensagemConversor("Imagem danificada " + std::string(caminho) +
                        ": lista sem fim no endereco " + std::to_string(l.inicio) + "\n");
      return false;
    }
    if (const auto offset = DataDanificada(imagem, l)) {
      MensagemConversor("Imagem danificada " + std::string(caminho) +
                        ": data invalida no endereco " + std::to_string(*offset) + "\n");
      return false;
    }
  }
  // Records after a good run that are not the printer's (a damaged or foreign tail) would be
  // listed and converted as reductions: the image is refused at the first one.
  if (const auto offset = RegistroDanificado(imagem, areas.fiscal)) {
    MensagemConversor("Imagem danificada " + std::string(caminho) +
                      ": registro fiscal invalido no endereco " + std::to_string(*offset) + "\n");
    return false;
  }
  return true;
}

bool AbreImagemESaida(const char* imagem, const char* saida, ImagemAntiga& img, ArquivoSaida& out,
                      const AreasImagem& areas, const char* erroAbrir) {
  if (imagem == nullptr || saida == nullptr) return false;
  if (!img.Le(imagem)) {
    MensagemConversor(std::string(erroAbrir) + imagem + "\n");
    return false;
  }
  // The output is created only after the image is read and checked, so a refused image leaves the
  // output path untouched.
  if (!ImagemInteira(img, areas, imagem)) return false;
  if (!out.Cria(saida)) {
    MensagemConversor(std::string("Erro ao criar arquivo ") + saida + "\n");
    return false;
  }
  return true;
}

std::string AlvoJuncao(const std::string& pasta, const std::string& saida) {
  // Only a leading '/' or '\\' counts as absolute. ("C", "x.txt") gives "C\x.txt", and an empty
  // pasta gives ".\x.txt".
  if (!saida.empty() && (saida[0] == '/' || saida[0] == '\\')) return saida;
  return (pasta.empty() ? std::string(".") : pasta) + "\\" + saida;
}

bool MesmoArquivo(const std::string& a, const std::string& b) {
  std::error_code erro;
  // On any error from either path the two count as different files.
  const std::filesystem::path pa = std::filesystem::weakly_canonical(platform::ResolvePath(a), erro);
  if (erro) return false;
  const std::filesystem::path pb = std::filesystem::weakly_canonical(platform::ResolvePath(b), erro);
  return !erro && pa == pb;
}

bool ArquivosRegistro::Cria(std::string pasta, std::initializer_list<int> tipos) {
  if (pasta.empty()) pasta = ".";  // the current folder
  // The folder always ends in a backslash, and each type t gets the file E<t>.txt.
  if (pasta.back() != '\\') pasta += '\\';
  pasta_ = std::move(pasta);
  for (int t : tipos) {
    // A type outside 1 to size-1, or a file that fails to create, stops the loop; files created
    // before it stay open.
    if (t < 1 || t >= static_cast<int>(arquivos_.size())) return false;
    if (!arquivos_[static_cast<size_t>(t)].Cria(pasta_ + "E" + std::to_string(t) + ".txt")) {
      MensagemConversor("Erro ao criar arquivo " + pasta_ + "E" + std::to_string(t) + ".txt\n");
      return false;
    }
  }
  return true;
}

void ArquivosRegistro::Escreve(int tipo, std::string_view linha) {
  // The mirror gets every line, even one whose type has no file.
  if (espelho_ != nullptr) espelho_->Escreve(linha);
  if (tipo >= 1 && tipo < static_cast<int>(arquivos_.size())) arquivos_[static_cast<size_t>(tipo)].Escreve(linha);
}

bool ArquivosRegistro::Fecha() {
  bool inteiros = true;
  // All or nothing: if Integro() is false for any open file, every open file is discarded rather
  // than committed.
  for (const ArquivoSaida& a : arquivos_)
    if (a.Aberto() && !a.Integro()) inteiros = false;
  bool ok = inteiros;
  for (ArquivoSaida& a : arquivos_) {
    if (!a.Aberto()) continue;
    if (!inteiros) {
      a.Descarta();
    } else if (!a.Fecha()) {
      // Each file is still closed after a failed close; the result reports the failure.
      ok = false;
    }
  }
  return ok;
}

// ---- listings ----

std::string Kestro_Util_ImprimeValorBCD(const uint8_t* valor, int bytes) {
  uint8_t v[7] = {};
  // bytes may be at most 7, the size of v.
  std::memcpy(v, valor, static_cast<size_t>(bytes));
  if (bytes == 6 && v[0] == 0xFF) std::memset(v, 0, 6);  // never written: shown as zero
  std::string t;
  bool visto = false;
  for (int i = 0; i < bytes - 1; ++i) {
    for (int meio = 0; meio < 2; ++meio) {
      const int d = meio == 0 ? v[i] >> 4 : v[i] & 0x0F;
      // Leading zeros print as blanks except the last integer digit. {00,00,00,12,34,56} gives "
      // 1234,56" and {00,00,00,00,00,05} gives "         0,05".
      const bool sempre = i == bytes - 2 && meio == 1;
      visto = visto || d != 0;
      t += visto || sempre ? static_cast<char>('0' + d) : ' ';
    }
  }
  t += ',';
  t += static_cast<char>('0' + (v[bytes - 1] >> 4));
  t += static_cast<char>('0' + (v[bytes - 1] & 0x0F));
  return t;
}

void TotalDecimal::SomaBCD(const uint8_t* valor, int bytes) {
  int vai = 0;
  int k = 0;
  // d_ holds digits least significant first; the value's digits are added from its last byte's low
  // nibble upward. This needs 2 * bytes at most the size of d_.
  for (int i = bytes - 1; i >= 0; --i)
    for (int meio = 1; meio >= 0; --meio) {
      const int d = meio == 1 ? valor[i] & 0x0F : valor[i] >> 4;
      const int s = d_[static_cast<size_t>(k)] + d + vai;
      d_[static_cast<size_t>(k)] = static_cast<uint8_t>(s % 10);
      vai = s / 10;
      ++k;
    }
  // The carry runs up to digitos_; a carry past the top is dropped.
  for (; k < digitos_ && vai != 0; ++k) {
    const int s = d_[static_cast<size_t>(k)] + vai;
    d_[static_cast<size_t>(k)] = static_cast<uint8_t>(s % 10);
    vai = s / 10;
  }
}

void TotalDecimal::Soma(const TotalDecimal& outro) {
  int vai = 0;
  // A carry out of the top digit is dropped, so the sum wraps at 10 to the power digitos_.
  for (int k = 0; k < digitos_; ++k) {
    const int s = d_[static_cast<size_t>(k)] + outro.Digito(k) + vai;
    d_[static_cast<size_t>(k)] = static_cast<uint8_t>(s % 10);
    vai = s / 10;
  }
}

bool TotalDecimal::Zero() const {
  return std::all_of(d_.begin(), d_.begin() + digitos_, [](uint8_t d) { return d == 0; });
}

std::string TotalDecimal::Texto() const {
  std::string t;
  // Most significant first, with leading zeros, digitos_ characters.
  for (int k = digitos_ - 1; k >= 0; --k) t += static_cast<char>('0' + d_[static_cast<size_t>(k)]);
  return t;
}

std::string Kestro_Util_ImprimeTotal(const TotalDecimal& subtotal, TotalDecimal& periodo,
                                     int usuarios) {
  const std::string d = subtotal.Texto();
  const size_t n = d.size();
  std::string t;
  bool visto = false;
  for (size_t i = 0; i < n; ++i) {
    visto = visto || d[i] != '0';
    // The last three digits always print, and the comma follows the third from last: "000001234"
    // gives "     12,34", and an all-zero total gives "      0,00".
    t += visto || i >= n - 3 ? d[i] : ' ';
    if (i == n - 3) t += ',';
  }
  t += usuarios == 0 ? "  TREINAMENTO\n\n" : "\n\n";
  // The subtotal is also added into periodo, so each call advances the period total.
  periodo.Soma(subtotal);
  return t;
}

std::string Numero(unsigned valor, int largura) {
  // Zero-pads to largura: Numero(7, 3) gives "007".
  return Formata("%0*u", largura, valor);
}

std::string Imprimiveis(const uint8_t* bytes, size_t n) {
  std::string t(n, ' ');
  // Bytes outside 0x20 to 0x7E become blanks, so the length stays n.
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F) t[i] = static_cast<char>(bytes[i]);
  return t;
}

std::string UltimoDaArea(const ImagemAntiga& img, size_t inicio, size_t fim, size_t tamanho) {
  std::string ultimo(tamanho, ' ');
  // Keeps the last record before the first unwritten one or the area's end; with none, the result
  // is all blanks.
  for (size_t p = inicio; p + tamanho <= fim; p += tamanho) {
    const uint8_t* r = img.Registro(p, tamanho);
    if (r == nullptr || r[0] == 0xFF) break;
    ultimo = Imprimiveis(r, tamanho);
  }
  return ultimo;
}

bool SoBrancos(std::string_view texto) {
  // An empty text also counts as blank.
  return texto.find_first_not_of(' ') == std::string_view::npos;
}

bool NomeListagem(const char* nome, const char* imagem, std::string& listagem) {
  if (imagem == nullptr || imagem[0] == '\0' || nome == nullptr) return false;
  // The names travel in 200-byte buffers.
  if (std::strlen(nome) >= 200 || std::strlen(imagem) >= 200) return false;
  listagem = nome;
  const size_t ponto = listagem.rfind('.');
  const size_t barra = listagem.find_last_of("\\/");
  // Only a dot after the last slash counts as an extension: "img.bin" becomes "img.txt", while
  // "c:\dir.v\img" gets ".txt" added.
  if (ponto != std::string::npos && (barra == std::string::npos || ponto > barra)) listagem.resize(ponto);
  listagem += ".txt";
  // The result must also fit the 200-byte buffers.
  return listagem.size() < 200;
}

}  // namespace kestro
