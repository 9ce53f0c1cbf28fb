// The fiscal-memory image a front end is given, checked before any step: the readers take
// only a whole image (ImagemMF, 1 MB) whose header names the printer, and every file made
// from another would carry a wrong or blank serial number.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro {

inline constexpr uint64_t kTamanhoImagemMF = 0x100000;

struct ImagemMF {
  enum Defeito { kNenhum, kLeitura, kTamanho, kFabricacao };
  Defeito defeito = kNenhum;
  uint64_t tamanho = 0;
  int erro = 0;  // errno of kLeitura
  std::string fabricacao;  // of a sound image: its fabrication number, the printer's serial
};

// kTamanho when the file is not exactly 1 MB; kFabricacao when the fabrication number of
// its header (20 bytes at offset 144) is blank or holds a byte that is no printable text.
ImagemMF VerificaImagemMF(const std::string& caminho);

// What a run says of an image it cannot take, naming the member as the user has it; empty
// for a sound one. A read failure's cause is the caller's to add, in its own words.
std::string DefeitoImagemMF(const ImagemMF& verificada, const std::string& membro);
// The warning of such an image beside a detail tape: the tape is decoded without it.
std::string AvisoImagemSemUso(const std::string& defeito);

// The printer's serial, weighed among the capture's statements of it: the image's fabrication
// number, the serial among the header's texts of stream 2 and among each printer-data record's
// (marked layout), and the capture's name (its last eight characters, as QM510_12345678). A
// serial that most of them state, by two or more, is the printer's. Where the image and the
// tape stand one against one, the image stands as long as the name agrees with it, unless its
// serial is not of the model's form (the model's letters and four-digit number, QM0510... for
// QM510, the model the name and the header's code give) while the tape's is.
struct SerieDaCaptura {
  enum Decisao { kConcordam, kImagem, kFita, kNenhuma };
  Decisao decisao = kConcordam;
  std::string serie;     // the one every output of the run carries; empty for kNenhuma
  std::string daImagem;  // the image's fabrication number
  std::string daFita;    // the header's serial of stream 2 as read (empty where it cannot be read)
  bool fitaLida = false;
  std::string doNome;    // the name's eight characters (empty for a name of another form)
  uint64_t byteImagem = 0;  // of its first character that differs from the other
  uint64_t byteFita = 0;    // in stream 2
};
SerieDaCaptura DecideSerie(const std::string& fabricacao, const std::string& fluxo1, const std::string& fluxo2,
                           const std::string& nomeConjunto);
// For kFita: the warning naming the image's member (QM510_12345678.4) and the byte.
std::string AvisoSerieDaImagem(const SerieDaCaptura& s, const std::string& membroImagem, const std::string& membro2);
// For kNenhuma: what makes the image unusable beside the tape (as DefeitoImagemMF).
std::string DefeitoSerieDaImagem(const SerieDaCaptura& s, const std::string& membroImagem, const std::string& membro2);
// Writes the serial in place of the fabrication number of an image's work copy, so that the
// fiscal-memory step names its records after it. False with *erro set when it cannot.
bool PoeSerieNaImagem(const std::string& copia, const std::string& serie, int* erro);

// A field of the image's header or of its version, currency, encoding, device and user tables
// that is no value of its kind, or that the tape states otherwise: the tape's value is put in
// the work copy in its place, or, where the tape does not state it, the record line the field
// makes is withdrawn. A value of its kind that nothing contradicts is taken as it stands.
struct DanoDaImagem {
  uint64_t byte = 0;   // in the image, of the first character or digit in doubt
  std::string campo;   // as the warning names it
  std::string lido;    // as the image holds it
  std::string certo;   // put in its place; empty when the line is withdrawn
  std::string fonte;   // what states certo, or why the value is none
  int arquivo = 0;     // the record file (4 E04 to 8 E08) whose line goes; 0 none
  int linha = 0;       // its line, from 0
  bool zeraDataE02 = false;  // the current user's registration moment in E02 becomes zeros
  std::string membro = {};  // the tape's member when the damage is the tape's and the image's value stands
  // Where nothing shows which of the two is damaged (both of their kind, or neither): the tape's
  // text's byte in fonte's member, told beside the image's; the field's line (arquivo, linha) is
  // withdrawn, or, for a field of no line of its own, the tape's value is put in the copy.
  std::optional<uint64_t> byteEmpate = {};
  // The current user's CNPJ in such a tie: its digits as the copy holds them, left blank in
  // every record line that carries them (E01, E02, E05, E06, E08).
  std::string cnpjEmBranco = {};
  std::string tomado = "mantido o da MFD";  // what the warning says was put in its place
};
// Checks the image's work copy against the tape's first and second streams and the capture's
// name (membro1, membro2: the members as the user has them), and puts right in the copy what
// the tape states. With the model's reader (tipoModelo), a reduction's rate entry that both
// its neighbours contradict (the reductions around it, the last one's the tape's table) is
// put right too: a slot is never reprogrammed, only programmed once. *erro is an errno when the
// copy could not be written.
std::vector<DanoDaImagem> ConfereImagemComFita(const std::string& copia, const std::string& fluxo1,
                                              const std::string& fluxo2, const std::string& nomeConjunto,
                                              const std::string& membro1, const std::string& membro2, int* erro,
                                              int tipoModelo = 0);
// Its warning, naming the image's member (QM510_12345678.4) and the byte.
std::string AvisoDanoDaImagem(const DanoDaImagem& d, const std::string& membroImagem);
// Withdraws from the record files the image step wrote into `pasta` (E4.txt to E8.txt) the
// lines the damage costs, and zeros E2.txt's registration moment where it is no date. False
// with errno set when a file could not be rewritten.
bool RetiraLinhasDaImagem(const std::string& pasta, const std::vector<DanoDaImagem>& danos);

// The rate table the image's reductions name since its last user began, one entry per slot
// as the detail tape's header writes it (the kind digit, '1' ICMS or '2' ISSQN, and four
// digits); empty where they name none, or two. Empty for a model without a reader or an
// image that cannot be read.
// *reducoes, where given: how many of those reductions name each slot's entry.
std::array<std::string, 16> AliquotasDaImagemMF(const std::string& caminho, int tipoModelo,
                                                std::array<int, 16>* reducoes = nullptr);

// A header rate entry of a detail tape's first stream that the image contradicts.
struct AliquotaCorrigida {
  int posicao = 0;    // 1 to 16
  uint64_t byte = 0;  // of the first character that differs
  std::string lida, certa;
  // Where certa comes from: 0 the image; 1 the other statements of the table (the header and
  // the printer-data records), most of them; 2 none (nothing was put right: certa is what
  // another statement, at byteOutra, reads); 3 none either: certa is the image's, which the
  // tape's statements outweigh (lida, the tape's, was kept).
  int fonte = 0;
  uint64_t byteOutra = 0;
};
// The printer never reprograms a slot, so a header entry of the tape that differs from the
// image's is a misread: it is put right in the work copy of the first stream (fluxo1), before
// any document takes it. Only a header whose layout is known (the marked one, or the old one
// with its model code) is touched. On the marked layout the printer-data records' tables are
// put right the same way, after the last record that may change the table; where the image
// names no rate for a slot, the rate most statements of the table give, by two or more, puts
// the others right. *erro is an errno when the copy could not be read or written.
// The image may be the damaged one: with reducoesImagem (as AliquotasDaImagemMF gives them) each
// reduction naming the slot's entry is one statement of it, and the image's entry stands only
// where it outweighs the tape's rates (the header's and the records'); otherwise the tape's are
// kept and the disagreement told (fonte 3).
std::vector<AliquotaCorrigida> CorrigeAliquotasCabecalho(const std::string& fluxo1,
                                                         const std::array<std::string, 16>& daImagem, int* erro,
                                                         const std::array<int, 16>* reducoesImagem = nullptr);
// Its warning, naming the tape's first member (and the image's, for fonte 3).
std::string AvisoAliquotaCorrigida(const AliquotaCorrigida& a, const std::string& membro1,
                                   const std::string& imagem = std::string());

// The header's user number that the image's users contradict: the image records each user's
// registration moment, and the header states its user's again. Where the header's number names
// an entry of another moment and exactly one entry holds the header's, the number is a misread
// digit and is put right in the work copy of the first stream (header in place, in either layout).
struct UsuarioCorrigido {
  uint64_t byte = 0;  // of the first digit that differs
  std::string lido, certo;
};
std::optional<UsuarioCorrigido> CorrigeUsuarioCabecalho(const std::string& fluxo1, const std::string& imagem,
                                                        int* erro);
std::string AvisoUsuarioCorrigido(const UsuarioCorrigido& u, const std::string& membro1);
// The image's users' registration moments, as the header states its own user's (14 digits
// each: day, month, year, hour, minute, second), user 1 first; empty where the image holds none.
std::string MomentosDosUsuarios(const std::string& imagem);

// The decimals (quantity, unit price) the image's decimals events state, as a detail tape's
// header writes them ("32"): empty where it holds no such event, one of another pair than 2
// or 3 places, or events that disagree (which pair the tape's start had is then unknown).
std::string CasasDecimaisDaImagem(const std::string& imagem);

// A reduction as the image records it: its CRZ and COO, the moment it was made and its
// movement day, both counted from 01/01/2000 (seconds, days; -1 where the image holds no
// date), and the day's total of non-fiscal operations in cents (-1 where it is no number);
// its partial totals in cents, by the index an item names them with (rates 01 to 16, then F1,
// F2, I1, I2, N1, N2, FS1, FS2, IS1, IS2, NS1, NS2): -1 for a free rate slot or no number.
inline constexpr size_t kParciaisDaReducao = 28;
struct ReducaoDaImagem {
  int crz = 0, coo = 0;
  int64_t emissao = -1, movimento = -1;
  int64_t naoFiscal = -1;
  std::array<int64_t, kParciaisDaReducao> parciais = Desconhecidos();
  uint64_t byte = 0;  // where its record starts in the image (the moment it was made, BCD)
  static std::array<int64_t, kParciaisDaReducao> Desconhecidos() {
    std::array<int64_t, kParciaisDaReducao> a;
    a.fill(-1);
    return a;
  }
};
// Every reduction of the image (markers aside), in its order; empty for a model without a
// reader or an image that cannot be read.
std::vector<ReducaoDaImagem> ReducoesDaImagemMF(const std::string& caminho, int tipoModelo);
// The first reduction record of a marked first stream in step, its CRZ and COO as the tape
// states them (type and sub-code "00201", both counters digits); none for the layout without
// marks, or a tape that holds none.
std::optional<ReducaoDaImagem> PrimeiraReducaoDaFita(const std::string& fluxo1);
// Their CRZs, COOs and non-fiscal totals as three columns, as the decoder takes them, and
// their partial totals one reduction after the other.
struct NaoFiscaisEmColunas {
  std::vector<int32_t> crz, coo;
  std::vector<int64_t> total, parciais;
  int32_t Quantas() const { return static_cast<int32_t>(crz.size()); }
};
NaoFiscaisEmColunas EmColunas(const std::vector<ReducaoDaImagem>& reducoes);
// The last of them, where they run from the first CRZ on, each COO above the one before: the
// COO never wrapped up to it. {0, 0} otherwise.
ReducaoDaImagem UltimaReducaoSemVolta(const std::vector<ReducaoDaImagem>& reducoes);

// A field of a reduction record of a detail tape's first stream that the image contradicts,
// put right in the work copy.
struct ReducaoCorrigida {
  enum Campo { kTipo, kMovimento, kEmissao, kDuvida };  // kDuvida: told, the tape kept
  Campo campo = kTipo;
  int crz = 0;        // the reduction's, as the image gives it
  uint64_t byte = 0;  // of the first character that differs
  std::string lida, certa;
  // In a doubt over the moment it was made: its COO and what is left blank in its record lines
  // (E12 and its E16 "RZ"): the date where the days differ, the time where the times do.
  bool dataEmBranco = false, horaEmBranco = false;
  int coo = 0;
  uint64_t byteImagem = 0;  // of the image's moment that differs
};
// A reduction record is the image's when its CRZ and COO both agree with one of the image's
// reductions. Then a movement day that differs from the image's is a misread; so is its
// moment when it stands on another day more than an hour after the image's, or before it by
// more than the reduction's own duration and an hour (the printer records the reduction in
// the fiscal memory while it runs). A record whose type and first sub-code are not those of a
// reduction while its CRZ, COO and both dates agree had them misread. A CRZ or COO that
// disagrees is the decoder's to weigh against its count. The marked layout is walked by its
// marks; the layout without marks by each reduction's type and first sub-code.
// The image may be the damaged one: a tape whose dates are in order (the movement day not after
// the reduction, the reduction within a day of it) keeps them, the disagreement told (kDuvida);
// nor is a date put right to one out of that order.
std::vector<ReducaoCorrigida> CorrigeReducoes(const std::string& fluxo1, const std::vector<ReducaoDaImagem>& daImagem,
                                             int* erro);
// A doubt's date or time left blank in the record lines of the reduction in `pasta`'s E12.txt,
// E16.txt and Ato.txt; errno set when a file could not be written.
bool DeixaEmBrancoReducoes(const std::string& pasta, const std::vector<ReducaoCorrigida>& reducoes);
// Its warning, naming the tape's first member (and the image's, for a doubt).
std::string AvisoReducaoCorrigida(const ReducaoCorrigida& r, const std::string& membro1, const std::string& imagem);

// What the first work copy's check found stands for them all: a later copy's finding is taken
// only while nothing has been found (a list empty, an optional without a value).
template <class T, class U>
void GuardaOPrimeiro(T& achado, U&& feito) {
  if constexpr (requires { achado.empty(); }) {
    if (achado.empty()) achado = std::forward<U>(feito);
  } else if (!achado) {
    achado = std::forward<U>(feito);
  }
}

}  // namespace kestro
