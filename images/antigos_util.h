// Shared pieces of the older-model image converters (QM190, QM270R, QM270T, QM830,
// QM4400): packed-BCD fields as digit text, gross-sale sums, owner-header extraction,
// the fixed-width record templates, the listing amounts and totals, the image held in
// memory and the output files. Every routine writes into a field of known width.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class WholeFile;
}

namespace kestro {

// ---- BCD fields ----

// CCYYMMDD of day, month, year bytes: "20" below a year byte of 0x95, else "19".
void Kestro_Util_DataBCDTexto(std::span<char, 8> campo, const uint8_t* data);
// HHMMSS, the hour without its two flag bits.
void Kestro_Util_HoraBCDTexto(std::span<char, 6> campo, const uint8_t* hora);
// A big-endian 16-bit counter as "%06u", plus one in 16 bits when asked (65535 gives 0).
void Kestro_Util_Contador06(std::span<char, 6> campo, const uint8_t* contador, bool maisUm);
uint16_t Kestro_Util_Le16BE(const uint8_t* bytes);
// The amount's digits (nibble + '0') read as a decimal number up to the first non-digit.
int64_t Kestro_Util_ValorBCD(const uint8_t* valor, int bytes);
// Sum of eight consecutive 7-byte amounts.
int64_t Kestro_Util_SomaValoresBCD8(const uint8_t* primeiro);
void Kestro_Util_SomaValoresBCD8Texto(std::span<char, 14> campo, const uint8_t* primeiro);
// 14 digits of a 7-byte amount; a 6-byte amount gets "00" before its 12.
void Kestro_Util_BCDParaTexto14(std::span<char, 14> campo, const uint8_t* valor, int bytes);
// 13 digits: a 7-byte amount without its first digit; a 6-byte amount gets "0" before its 12.
void Kestro_Util_BCDParaTexto13(std::span<char, 13> campo, const uint8_t* valor, int bytes);
// True (nothing to report) when no byte lies in 0x01..0x98.
bool Kestro_Util_ValorBCDVazio(const uint8_t* valor, int bytes);
bool Kestro_Util_SoZeros(std::string_view texto, size_t n);
// Pads the text on the left with '0' to the width; widths above 34 leave it unchanged.
void Kestro_Util_CompletaZeros(std::string& texto, size_t largura);
// 'T' or 'S' (first byte 100 or more, shown less 100) and both bytes as "%02u". The image
// is never changed.
void Kestro_Util_CodigoAliquota(std::span<char, 5> campo, uint8_t inteiro, uint8_t centesimos);
void Kestro_Util_CodigoAliquota_QM830(std::span<char, 5> campo, uint8_t inteiro, uint8_t centesimos);
// The digits of four version characters right-aligned as d1d2.d3d4.00, blank-filled.
void Kestro_Util_VersaoSBTexto(std::span<char> campo, const uint8_t* versao);
void Kestro_Util_CopiaSemTerminador(std::span<char> campo, std::string_view texto);
// Blank-fills the field; a longer source gives its last bytes, a shorter one its start.
void Kestro_Util_AjustaCampo(std::span<char> campo, const uint8_t* bytes, size_t n);

// ---- owner header ----

// The 13- or 14-digit group of a header line as 14 digits; fourteen '0' when none.
void Kestro_Util_CNPJDoTexto(std::span<char, 14> campo, const uint8_t* linha, size_t largura);
// What follows "IE" on the line, at most 14 characters without punctuation; blanks when
// the line holds 13 digits or fewer or no "IE".
void Kestro_Util_IEDoTexto(std::span<char, 14> campo, const uint8_t* linha, size_t largura);

// Where the models' ESC 0xE8 answers keep the ECF number and the header text.
enum class VarianteCliche { QM190, QM270T, QM830 };
void Kestro_Util_NumeroECFCliche(std::span<char, 3> campo, std::string_view resposta,
                                 VarianteCliche variante);
// Name (40) and address (120) from the header lines of the answer; works on a copy.
void Kestro_Util_NomeEnderecoCliche(std::span<char, 40> nome, std::span<char, 120> endereco,
                                    std::string_view resposta, VarianteCliche variante);
size_t Kestro_Util_PulaSequenciaESC(std::string_view texto, size_t pos);
size_t Kestro_Util_PulaControles(std::string_view texto, size_t pos);
// Copies one header line (or, joined, the rest with LF as blanks); the stop position.
size_t Kestro_Util_CopiaLinhaCliche(std::span<char> campo, std::string_view texto, size_t pos,
                                    bool junta);

// ---- the image ----

// An image file held in 1 MB (never-read bytes 0xFF). A record exists only when all its
// bytes came from the file, so every walk also ends at a short image's end.
class ImagemAntiga {
 public:
  static constexpr size_t kTamanho = 0x100000;
  // False when the file cannot be opened (a system path).
  bool Le(const std::string& caminho);
  // The record at the offset, or nullptr when it does not lie wholly in the file.
  const uint8_t* Registro(size_t offset, size_t tamanho) const {
    return offset + tamanho <= lidos_ ? bytes_.data() + offset : nullptr;
  }
  size_t Lidos() const { return lidos_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t lidos_ = 0;
};

// Amounts of a reduction record: `quantos` of them from byte `de`, `passo` bytes apart.
struct SerieValores {
  uint16_t de = 0, passo = 0;
  uint8_t quantos = 0;
};

// The fiscal records of one layout, and what a record that is the printer's holds: a day that
// exists and a time of day in BCD, and, in a reduction, amounts of BCD digits (0xFF first:
// never written). A first byte of 0 is an empty slot, which holds no date or time at all.
struct LeiauteFiscal {
  size_t inicio;         // 8192
  size_t tamanho;        // record size
  int limite;            // records that fit
  size_t byteTipo;       // kind byte
  int bytesValor;        // 7, or 6 on QM830
  std::array<SerieValores, 4> valores{};  // a reduction's amounts, its gross sale first
  size_t blocos = 0;     // QM270T: the first of ten totaliser blocks of eight amounts, 62 apart
  size_t bytesFim = 0;   // the record ending the area: these first bytes all 0xFF
};
inline constexpr LeiauteFiscal kFiscalQM190{8192, 208, 5001, 15, 7, {{{15, 7, 7}, {64, 7, 16}}},
                                            0, 208};
inline constexpr LeiauteFiscal kFiscalQM270T{8192, 640, 1625, 11, 7, {{{11, 7, 1}}}, 18, 640};
inline constexpr LeiauteFiscal kFiscalQM830{
    8192, 128, 6500, 12, 6, {{{12, 6, 1}, {24, 6, 5}, {60, 6, 5}, {96, 6, 5}}}, 0, 6};
inline constexpr LeiauteFiscal kFiscalQM4400{8192, 229, 4541, 14, 7,
                                             {{{14, 7, 10}, {84, 7, 16}}}, 0, 1};

// Where a list record keeps the date and time a converter reads from it: the offsets of the
// three date bytes and of the time bytes (`bytesHora` of hour, minute, second), in the records
// from `desde` on. `bytesHora` 0: the records hold none that is read.
struct DataLista {
  uint8_t data = 0, hora = 0, bytesHora = 0;
  uint8_t desde = 0;
};

// A list area of an image as the record converter reads it: the first record, the record
// size, the records it takes at most, the byte that is 0xFF in the record ending it, and
// its dates.
struct ListaImagem {
  size_t inicio, tamanho;
  int maximo;
  size_t marca;
  DataLista datas{};
};
// The serial, version and user lists of a model, and its fiscal records.
struct AreasImagem {
  ListaImagem serie, versao, usuario;
  LeiauteFiscal fiscal;
};
inline constexpr AreasImagem kAreasQM190{
    {16, 8, 25, 0}, {256, 4, 50, 0}, {768, 112, 50, 16}, kFiscalQM190};
inline constexpr AreasImagem kAreasQM270T{
    {16, 8, 25, 0}, {256, 4, 50, 0}, {768, 1120, 5, 16}, kFiscalQM270T};
inline constexpr AreasImagem kAreasQM830{
    {16, 8, 25, 0}, {256, 4, 50, 0}, {768, 92, 50, 16}, kFiscalQM830};
// QM4400: the users' registration day and time, and those of each version change (the
// first version is the initial one, whose day no converter reads).
inline constexpr AreasImagem kAreasQM4400{{64, 8, 40, 0},
                                          {256, 16, 10, 0, {4, 7, 2, 1}},
                                          {768, 112, 50, 16, {0, 3, 3, 0}},
                                          kFiscalQM4400};

// True when the image is whole: all of its 1 MB read; each list ending with its mark
// within the records the layout leaves it (the slot after the last one included), with the
// dates it holds days that exist; and every fiscal record up to the one ending the area the
// printer's (LeiauteFiscal), that one blank.
// An empty, cut, blank or damaged file is no image: the message names it and the address of
// the first record in doubt on standard output.
bool ImagemInteira(const ImagemAntiga& imagem, const AreasImagem& areas, std::string_view caminho);

inline constexpr uint8_t kTipoReinicio = 0xA0, kTipoUsuario = 0xB0, kTipoPrestador = 0xB1,
                         kTipoMoeda = 0xC0, kTipoDesconexao = 0xD0, kTipoVersao = 0xE0;

// Sum of the gross sales after a registration record (index), up to the next registration
// or the end; QM270T sums the totaliser block given.
void Kestro_Util_SomaVendaBrutaUsuario(std::span<char, 18> campo, const ImagemAntiga& imagem,
                                       const LeiauteFiscal& leiaute, int indice, int bloco = 0);
// QM4400: gross sales of the reductions from a record on whose CRZ lies in [menor, limite).
void Kestro_Util_SomaVendaBrutaCRZ_QM4400(std::span<char, 18> campo, const ImagemAntiga& imagem,
                                          size_t offset, uint16_t menor, uint16_t limite);

// ---- record templates ----

struct Faixa {
  uint16_t pos;  // 1-based
  uint16_t largura;
};
// One record kind: its type text, width without CR LF and the zero-filled ranges.
struct TipoRegistro {
  const char* tipo;
  uint16_t largura;
  std::span<const Faixa> zeros;
};

class GabaritoRegistro {
 public:
  // Blanks, the zero ranges, the type, CR LF and (unless this is E01) the common head of
  // the E01 template: fabrication number, letter and model.
  void Inicializa(const TipoRegistro& tipo, const GabaritoRegistro* e01 = nullptr);
  // A field by 1-based position; a field past the line is a fault of the caller's table.
  std::span<char> Campo(size_t pos, size_t largura);
  template <size_t N>
  std::span<char, N> Campo(size_t pos) {
    return std::span<char, N>(Campo(pos, N).data(), N);
  }
  void Poe(size_t pos, std::string_view texto);
  std::string_view Trecho(size_t pos, size_t largura) const;
  // The whole line with CR LF.
  std::string_view Linha() const { return linha_; }
  size_t Largura() const { return linha_.size() - 2; }

 private:
  std::string linha_;
};

// ---- output files ----

// An output file, whole or absent: written under a temporary name beside its final one
// and put in place by Fecha only when every write succeeded. One dropped (or never
// closed) leaves the final name as it was.
class ArquivoSaida {
 public:
  ArquivoSaida();
  ~ArquivoSaida();
  ArquivoSaida(ArquivoSaida&&) noexcept;
  ArquivoSaida& operator=(ArquivoSaida&&) noexcept;
  // Starts the file for the system path; false when it cannot be created.
  bool Cria(const std::string& caminho);
  bool Aberto() const;
  void Escreve(std::string_view bytes);
  // Text mode: every LF goes out as CR LF.
  void EscreveTexto(std::string_view texto);
  // True while every write succeeded.
  bool Integro() const { return ok_; }
  // Puts the file in place; true when it was whole and is now there.
  bool Fecha();
  // Drops the file; the final name keeps what it held.
  void Descarta();

 private:
  bool Esvazia();
  std::unique_ptr<platform::WholeFile> f_;
  std::string pendente_;
  bool ok_ = true;
};

// A message of the converters on standard output.
void MensagemConversor(std::string_view texto);

// Reads the image, checks that it is whole (ImagemInteira) and creates the output file,
// with the converters' messages ("Erro ao abrir arquivo " or the model's own text, "Erro
// ao criar arquivo "); false on failure, with nothing created.
bool AbreImagemESaida(const char* imagem, const char* saida, ImagemAntiga& img, ArquivoSaida& out,
                      const AreasImagem& areas, const char* erroAbrir = "Erro ao abrir arquivo ");

// Where the record export joins its record files: the output name in the folder, or the
// output name itself when it is an absolute path.
std::string AlvoJuncao(const std::string& pasta, const std::string& saida);
// True when the two system paths name the same file (existing or not).
bool MesmoArquivo(const std::string& a, const std::string& b);

// The record files E1.txt ... of a folder; a line written to several at once.
class ArquivosRegistro {
 public:
  // The folder gets a '\' when it lacks one; an empty folder is the current one. False
  // when a file cannot be created.
  bool Cria(std::string pasta, std::initializer_list<int> tipos);
  void Escreve(int tipo, std::string_view linha);
  // Also copies every line into this file (QM270T's joined output).
  void Espelho(ArquivoSaida* espelho) { espelho_ = espelho; }
  // Puts every file in place when all were written whole; otherwise none, and false.
  bool Fecha();
  const std::string& Pasta() const { return pasta_; }

 private:
  std::string pasta_;
  std::array<ArquivoSaida, 22> arquivos_;
  ArquivoSaida* espelho_ = nullptr;
};

// ---- listings ----

// The listing amount: 7 bytes as twelve integer digits with leading blanks, ',' and two
// decimals (15 characters); 6 bytes (QM830) as ten and two (13), a never-written amount
// (0xFF first) as zero.
std::string Kestro_Util_ImprimeValorBCD(const uint8_t* valor, int bytes);

// A decimal total of n digits (18, or 16 on QM830), least significant first; a carry out
// of the top digit is lost.
class TotalDecimal {
 public:
  TotalDecimal(int digitos = 18) : digitos_(digitos) {}
  void Zera() { d_.fill(0); }
  // Adds the BCD digits of an amount, nibble by nibble.
  void SomaBCD(const uint8_t* valor, int bytes);
  void Soma(const TotalDecimal& outro);
  bool Zero() const;
  int Digito(int i) const { return d_[static_cast<size_t>(i)]; }  // 0 least significant
  int Digitos() const { return digitos_; }
  std::string Texto() const;  // most significant first, all digits

 private:
  int digitos_;
  std::array<uint8_t, 18> d_{};
};

// "  TOTAL" amount of the listings: 18 digits with the first 15 blank while zero and ','
// before the last two; 16 digits (QM830) with 13 and ','. Then "  TREINAMENTO\n\n" without
// users, else "\n\n". The subtotal is added into the period total.
std::string Kestro_Util_ImprimeTotal(const TotalDecimal& subtotal, TotalDecimal& periodo,
                                     int usuarios);

// A number zero-filled to the width.
std::string Numero(unsigned valor, int largura);
// A formatted text of at most 159 characters. The format is always the converter's own;
// image and answer texts only ever travel as arguments.
template <class... A>
std::string Formata(const char* formato, A... a) {
  char t[160];
  std::snprintf(t, sizeof t, formato, a...);
  return t;
}

// Printable characters kept, others as blanks.
std::string Imprimiveis(const uint8_t* bytes, size_t n);
// The last record of a list area read until a record starting 0xFF or the area's end,
// printable; blanks when there is none.
std::string UltimoDaArea(const ImagemAntiga& img, size_t inicio, size_t fim, size_t tamanho);
bool SoBrancos(std::string_view texto);

// The name-deriving exports: the name cut at its last '.' and ".txt"; nothing when the
// image is missing or a name does not fit the 200-byte buffers.
bool NomeListagem(const char* nome, const char* imagem, std::string& listagem);

}  // namespace kestro
