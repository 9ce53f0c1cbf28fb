// The Ato COTEPE lines E01, E02 and E04 to E13 built from a prepared image.
#include <cstring>

#include "images/bcd.h"
#include "images/limites_mfd.h"
#include "images/linha_registro.h"
#include "images/lmf.h"
#include "link/version_texts.h"

namespace kestro {
namespace {

using namespace imagem_mf;
// Each CampoRegistro below is {offset, width, N or X}. In every table the fields run back to back,
// so the last offset plus its width equals the length passed to LinhaRegistro for that line. For
// example, kE13 ends with {59, 13}, giving 72.
constexpr bool N = true;   // numeric field
constexpr bool X = false;  // text field

// This is the shared 44-character head that CabecalhoComum builds: a 3-character type, 20
// characters of fabrication number, 1 extra fabrication character, and 20 characters of model.
// PoeCabecalho writes it at the same offsets 0, 3, 23 and 24.
#define CABECALHO {0, 3, X}, {3, 20, X}, {23, 1, X}, {24, 20, X}

constexpr CampoRegistro kE01[] = {
    {0, 3, X},    {3, 20, X},   {23, 1, X},   {24, 7, X},   {31, 20, X},  {51, 20, X},
    {71, 10, X},  {81, 8, N},   {89, 6, N},   {95, 3, N},   {98, 14, N},  {112, 2, N},
    {114, 3, X},  {117, 6, N},  {123, 6, N},  {129, 8, N},  {137, 8, N},  {145, 8, X},
    {153, 15, X}};
// After the head, E02 carries the CNPJ at 44, the IE at 58, the printer name at 72, the address at
// 112, the user date, time and CRO, the gross sum at 252 and the user number at 270.
constexpr CampoRegistro kE02[] = {CABECALHO,    {44, 14, N},  {58, 14, X},  {72, 40, X},
                                  {112, 120, X}, {232, 8, N}, {240, 6, N},  {246, 6, N},
                                  {252, 18, N}, {270, 2, N}};
constexpr CampoRegistro kE04[] = {CABECALHO,   {44, 2, N},  {46, 8, N},  {54, 6, N},
                                  {60, 14, N}, {74, 14, X}, {88, 6, N},  {94, 18, N}};
constexpr CampoRegistro kE05[] = {CABECALHO, {44, 14, N}, {58, 8, N}, {66, 6, N}, {72, 10, X}};
constexpr CampoRegistro kE06[] = {CABECALHO, {44, 14, N}, {58, 8, N}, {66, 6, N}, {72, 4, X}};
constexpr CampoRegistro kE07[] = {CABECALHO, {44, 10, X}, {54, 8, N}};
constexpr CampoRegistro kE08[] = {CABECALHO, {44, 14, N}, {58, 20, X}};
constexpr CampoRegistro kE09[] = {CABECALHO, {44, 6, N}, {50, 8, N}, {58, 6, N}, {64, 1, X}};
constexpr CampoRegistro kE10[] = {CABECALHO,  {44, 6, N}, {50, 8, N}, {58, 6, N},
                                  {64, 6, N}, {70, 14, X}};
constexpr CampoRegistro kE11[] = {CABECALHO,  {44, 6, N}, {50, 6, N},  {56, 6, N},  {62, 6, N},
                                  {68, 6, N}, {74, 6, N}, {80, 6, N},  {86, 6, N},  {92, 6, N},
                                  {98, 6, N}, {104, 18, N}, {122, 8, N}, {130, 6, N}};
constexpr CampoRegistro kE12[] = {CABECALHO,  {44, 2, N},  {46, 6, N},  {52, 6, N},
                                  {58, 6, N}, {64, 8, N},  {72, 8, N},  {80, 6, N},
                                  {86, 14, N}, {100, 1, X}};
// After the head, E13 carries the 2-digit user number, the 6-digit CRZ, a 7-character totalizer
// code and its 13-digit value.
constexpr CampoRegistro kE13[] = {CABECALHO, {44, 2, N}, {46, 6, N}, {52, 7, X}, {59, 13, N}};

#undef CABECALHO

// The fixed totalizers of E13 after the rates: code and the 13-byte group holding the
// pair (first name: first half, second name: second half).
struct TotalizadorFixo {
  const char* codigo;
  int grupo;
  bool segundaMetade;
};
// RegistroE13 emits these entries in this order, after the rate slots. grupo is a byte offset into
// the reduction record. For example, "F2" takes digits 13 to 25 of the 26 digits read from byte
// 59.
constexpr TotalizadorFixo kTotalizadoresE13[] = {
    {"F1", 59, false},    {"F2", 59, true},     {"I1", 72, false},  {"I2", 72, true},
    {"N1", 85, false},    {"N2", 85, true},     {"FS1", 234, false}, {"FS2", 234, true},
    {"IS1", 247, false},  {"IS2", 247, true},   {"NS1", 260, false}, {"NS2", 260, true},
    {"DT", 33, false},    {"DS", 33, true},     {"AT", 46, false},  {"AS", 46, true},
    {"Can-T", 20, false}, {"Can-S", 20, true}};
// The table has 18 entries. State 2 of RegistroE13 moves on to the OPNF line when contadorE13
// reaches this count.
constexpr int kTotalizadoresFixos = sizeof kTotalizadoresE13 / sizeof kTotalizadoresE13[0];

// One 13-digit total of a 13-byte group of two.
std::string Total13(const uint8_t* reducao, int grupo, bool segundaMetade) {
  // Thirteen bytes give 26 digits, two per byte (a 2-byte input yields 4 characters in the BCD
  // test). The first half is digits 0 to 12 and the second half is digits 13 to 25.
  const std::string digitos = DigitosBcd(reducao + grupo, 13);
  return digitos.substr(segundaMetade ? 13 : 0, 13);
}

// A descriptor of 0xFE or 0xFF marks an unused rate slot, and RegistroE13 skips it. Every other
// descriptor produces a line.
bool SlotDeAliquotaLivre(uint8_t descritor) { return descritor >= 0xFE; }

// The format must take exactly one unsigned long long. The widths used in this file go up to 18
// digits, which fits the 32-byte buffer.
std::string Formata(const char* formato, unsigned long long valor) {
  char texto[32];
  std::snprintf(texto, sizeof texto, formato, valor);
  return texto;
}

}  // namespace

// The head starts as 44 blanks. With a 21-character fabrication number, positions 3 to 22 get its
// first 20 characters and position 23 gets its 21st. A shorter value leaves blanks, and its last
// character still lands at position 23.
std::string Lmf::CabecalhoComum(const char* tipo) const {
  std::string head(44, ' ');
  head.replace(0, 3, tipo);
  const std::string fab = fabricacao_.substr(0, 20);
  head.replace(3, fab.size(), fab);
  head[23] = fabricacao_.empty() ? ' ' : fabricacao_.back();
  const std::string modelo = modelo_.substr(0, 20);
  head.replace(24, modelo.size(), modelo);
  return head;
}

std::string Lmf::CnpjDigitos(int usuario) const {
  // An index out of range, including the -1 that UltimoUsuario gives for an image with no users,
  // yields 14 zeros.
  if (usuario < 0 || usuario >= kMaxUsuarios) return std::string(14, '0');
  const std::string texto = TextoFixo(usuarios_[usuario].cnpj.data(), 20);
  // These positions skip the punctuation of a formatted CNPJ. For example, "11.222.333/0001-81"
  // gives "11222333000181". A position past the end of the text adds '0'.
  static constexpr int kPosicoes[14] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 16, 17};
  std::string digitos;
  for (int p : kPosicoes) digitos += p < static_cast<int>(texto.size()) ? texto[p] : '0';
  return digitos;
}

std::string Lmf::IeDigitos(int usuario) const {
  if (usuario < 0 || usuario >= kMaxUsuarios) return {};
  // Only the IE's own 20 characters: a full IE text is not read on into the IM text.
  const std::string texto = TextoFixo(usuarios_[usuario].ie.data(), 20);
  std::string digitos;
  // Every non-digit character is dropped, and at most the first 14 digits are kept. For example,
  // "123.456.789" gives "123456789".
  for (char c : texto)
    if (c >= '0' && c <= '9' && digitos.size() < 14) digitos += c;
  return digitos;
}

std::string Lmf::RegistroE01() {
  // The returned sum is not used here. The call runs before the reduction count and the first and
  // last dates are read further down.
  SomaVendaBruta();
  LinhaRegistro l(kE01, 168);
  const std::string head = CabecalhoComum("E01");
  l.Poe(0, "E01");
  l.Poe(3, head.substr(3, 20));
  l.Poe(23, head.substr(23, 1));
  l.Poe(24, tipo_);
  l.Poe(31, marca_);
  l.Poe(51, modelo_);
  std::string versao;
  // A negative index means no software version was found. The version, date and time fields then
  // keep LinhaRegistro's fill. In the sample image this returns 1 with "01.01.00".
  const int v = UltimaVersaoSB(versao);
  if (v >= 0) {
    l.Poe(71, versao);
    l.Poe(81, DataBcd(versoes_[v].data.data()));
    l.Poe(89, HoraBcd(versoes_[v].hora.data()));
  }
  // "000" is written whenever the printer data is not marked as matching.
  l.Poe(95, impressoraConfere_ ? impressora_.sequencia : "000");
  l.Poe(98, CnpjDigitos(UltimoUsuario()));
  // This is two characters: the quantity decimals, then the unit-value decimals. The sample image
  // gives "32".
  l.Poe(112, std::string{decimais_.quantidade, decimais_.valorUnitario});
  l.Poe(114, "MF ");
  l.Poe(117, "000001");
  l.Poe(123, contagemReducoes_);
  l.Poe(129, dataPrimeira_);
  l.Poe(137, dataUltima_);
  char versaoDll[8];
  Kestro_Util_VersaoDllE01(versaoDll);
  // The whole 8-byte buffer is copied, not just the text up to a terminator, so the field at 145
  // (8 wide) is filled exactly. The same applies to the 15-byte buffer at 153.
  l.Poe(145, std::string(versaoDll, sizeof versaoDll));
  char versaoAto[15];
  Kestro_Util_VersaoAtoCotepe(versaoAto);
  l.Poe(153, std::string(versaoAto, sizeof versaoAto));
  return l.Texto();
}

std::string Lmf::RegistroE02() {
  LinhaRegistro l(kE02, 272);
  const std::string head = CabecalhoComum("E02");
  l.Poe(0, "E02");
  l.Poe(3, head.substr(3, 20));
  l.Poe(23, head.substr(23, 1));
  l.Poe(24, head.substr(24, 20));
  // With no user (u == -1), the CNPJ is zeros and the IE, date, time, CRO and user number fields
  // keep their fill.
  const int u = UltimoUsuario();
  l.Poe(44, CnpjDigitos(u));
  if (u >= 0) {
    const UsuarioMF& usuario = usuarios_[u];
    l.Poe(58, IeDigitos(u));
    l.Poe(232, DataBcd(usuario.dataHora.data()));
    // dataHora holds the date in its first three bytes and the time in the next three.
    l.Poe(240, HoraBcd(usuario.dataHora.data() + 3));
    l.Poe(246, Formata("%06llu", usuario.cro));
    // The user number is the index plus one, in two digits. For example, index 2 gives "03".
    l.Poe(270, Formata("%02llu", static_cast<unsigned long long>(u + 1)));
  }
  if (impressoraConfere_) {
    l.Poe(72, impressora_.nome.substr(0, 40));
    // The address field is 120 wide, but only the first 70 characters of the address are written
    // into it.
    l.Poe(112, impressora_.endereco.substr(0, 70));
  }
  // The sum is zero-padded to 18 digits. For example, 350000 gives "000000000000350000".
  l.Poe(252, Formata("%018llu", SomaVendaBruta()));
  return l.Texto();
}

namespace {
// The common head into a line whose table starts with it.
void PoeCabecalho(LinhaRegistro& l, const std::string& head) {
  // This needs a head of at least 44 characters. CabecalhoComum with a 3-character type gives
  // exactly 44.
  l.Poe(0, head.substr(0, 3));
  l.Poe(3, head.substr(3, 20));
  l.Poe(23, head.substr(23, 1));
  l.Poe(24, head.substr(24, 20));
}
}  // namespace

std::optional<std::string> Lmf::RegistroE04(int indice) {
  // Absent users get no E04 line. Neither does the last user, whose data goes into E02 instead. A
  // caller can step through every index and skip the nullopt results.
  if (indice < 0 || indice >= kMaxUsuarios || !usuarios_[indice].Presente() ||
      indice == UltimoUsuario())
    return std::nullopt;
  const UsuarioMF& u = usuarios_[indice];
  LinhaRegistro l(kE04, 112);
  PoeCabecalho(l, CabecalhoComum("E04"));
  l.Poe(44, Formata("%02llu", static_cast<unsigned long long>(indice + 1)));
  l.Poe(46, DataBcd(u.dataHora.data()));
  l.Poe(54, HoraBcd(u.dataHora.data() + 3));
  l.Poe(60, CnpjDigitos(indice));
  l.Poe(74, IeDigitos(indice));
  l.Poe(88, Formata("%06llu", u.cro));
  // The stored grand-total characters are copied as they are; the sample image holds 18 '?' for
  // one user.
  l.Poe(94, std::string(u.grandeTotal.data(), u.grandeTotal.size()));
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE05(int indice) {
  if (indice < 0 || indice >= kMaxUsuarios || !usuarios_[indice].Presente()) return std::nullopt;
  LinhaRegistro l(kE05, 82);
  PoeCabecalho(l, CabecalhoComum("E05"));
  l.Poe(44, CnpjDigitos(indice));
  // A user without an encoding entry of the same index keeps the zero and blank fill.
  const CodificacaoGT& gt = codificacoesGT_[indice];
  // A zero number marks an empty encoding slot.
  if (gt.numero != 0) {
    l.Poe(58, DataBcd(gt.dataHora.data()));
    l.Poe(66, HoraBcd(gt.dataHora.data() + 3));
    l.Poe(72, TextoFixo(gt.letras.data(), 10));
  }
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE06(int indice) {
  // The index is bounded by kMaxMoedas, yet it indexes both usuarios_ and moedas_.
  if (indice < 0 || indice >= kMaxMoedas || !usuarios_[indice].Presente()) return std::nullopt;
  LinhaRegistro l(kE06, 76);
  PoeCabecalho(l, CabecalhoComum("E06"));
  l.Poe(44, CnpjDigitos(indice));
  // A user without a currency entry of the same index keeps the zero and blank fill.
  const SimboloMoeda& m = moedas_[indice];
  // An entry counts as present when either symbol byte or the first date byte is nonzero.
  if (m.simbolo[0] != 0 || m.simbolo[1] != 0 || m.dataHora[0] != 0) {
    l.Poe(58, DataBcd(m.dataHora.data()));
    l.Poe(66, HoraBcd(m.dataHora.data() + 3));
    std::string simbolo = TextoFixo(m.simbolo.data(), 2);
    // Leading blanks are removed from the symbol. An all-blank symbol becomes empty.
    simbolo.erase(0, simbolo.find_first_not_of(' ') == std::string::npos
                         ? simbolo.size()
                         : simbolo.find_first_not_of(' '));
    l.Poe(72, simbolo);
  }
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE07(int indice) {
  // A version slot whose first byte is zero is empty and gives no line.
  if (indice < 0 || indice >= kMaxVersoes || versoes_[indice].versao[0] == 0) return std::nullopt;
  const VersaoSB& v = versoes_[indice];
  LinhaRegistro l(kE07, 62);
  PoeCabecalho(l, CabecalhoComum("E07"));
  l.Poe(44, v.ComPontos());
  l.Poe(54, DataBcd(v.data.data()));
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE08(int indice) {
  if (indice < 0 || indice >= kMaxDispositivos || dispositivos_[indice].serie[0] == 0)
    return std::nullopt;
  const DispositivoMFD& d = dispositivos_[indice];
  LinhaRegistro l(kE08, 78);
  PoeCabecalho(l, CabecalhoComum("E08"));
  // The device's user number is 1-based. A zero gives index -1, which CnpjDigitos turns into 14
  // zeros. For example, usuario 3 gives the CNPJ of the user at index 2.
  l.Poe(44, CnpjDigitos(static_cast<int>(d.usuario) - 1));
  l.Poe(58, TextoFixo(d.serie.data(), 20));
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE09() {
  // Each call moves on to the next restart event and returns nullopt when there are none left. The
  // reload test writes the same E09 line on two passes.
  if (!ProximoReinicio()) return std::nullopt;
  LinhaRegistro l(kE09, 65);
  PoeCabecalho(l, CabecalhoComum("E09"));
  // A 4-character CRO gets two leading zeros. For example, the test's restart writes "000002"
  // here.
  l.Poe(44, "00" + std::string(reinicio_.cro.data(), 4));
  l.Poe(50, DataBcd(reinicio_.dataHora.data()));
  l.Poe(58, HoraBcd(reinicio_.dataHora.data() + 3));
  l.Poe(64, reinicio_.marca == 'U' ? "S" : "N");
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE10() {
  // E10 follows the same pattern as E09, one print event per call, and the fields are copied from
  // the event as stored.
  if (!ProximaImpressaoFD()) return std::nullopt;
  const EventoImpressaoFD& e = impressaoFD_;
  LinhaRegistro l(kE10, 84);
  PoeCabecalho(l, CabecalhoComum("E10"));
  l.Poe(44, std::string(e.cfd.data(), 6));
  l.Poe(50, DataBcd(e.dataHora.data()));
  l.Poe(58, std::string(e.cooInicial.data(), 6));
  l.Poe(64, std::string(e.cooFinal.data(), 6));
  l.Poe(70, TextoFixo(e.cnpj.data(), e.cnpj.size()));
  return l.Texto();
}

std::string Lmf::RegistroE11() {
  LinhaRegistro l(kE11, 136);
  PoeCabecalho(l, CabecalhoComum("E11"));
  if (impressoraConfere_) {
    const DadosImpressora& p = impressora_;
    // The prefixes widen the printer counters to the 6-digit fields, assuming CRZ has 4 characters
    // and CRO has 3.
    l.Poe(44, "00" + p.crz);
    l.Poe(50, "000" + p.cro);
    l.Poe(56, p.coo);
    l.Poe(62, p.gnf);
    l.Poe(68, p.ccf);
    l.Poe(74, p.contador021a);
    l.Poe(80, p.contador021b);
    l.Poe(86, p.grg);
    l.Poe(92, p.contador022);
    l.Poe(98, p.cfd);
    l.Poe(104, p.grandeTotal);
  } else {
    Reducao ultima;
    // PercorreReducoes fills in the last reduction and returns the gross sum. In that reduction,
    // bytes 6 and 7 hold the CRZ, bytes 8 and 9 the CRO, and bytes 10 to 12 the COO. The counter
    // fields from 62 to 97 keep their fill in this branch.
    const uint64_t soma = PercorreReducoes(&ultima);
    l.Poe(44, "00" + DigitosBcd(ultima.data() + 6, 2));
    l.Poe(50, "00" + DigitosBcd(ultima.data() + 8, 2));
    l.Poe(56, DigitosBcd(ultima.data() + 10, 3));
    // Counted from the top whatever an earlier list left.
    execucao_.posicaoImpressao = kTopoEventos;
    execucao_.puladosImpressao = 0;
    unsigned long long impressoes = 0;
    while (ProximaImpressaoFD()) ++impressoes;
    l.Poe(98, Formata("%06llu", impressoes));
    l.Poe(104, Formata("%018llu", soma));
  }
  l.Poe(122, dataE11_);
  l.Poe(130, horaE11_);
  return l.Texto();
}

std::optional<std::string> Lmf::RegistroE12(const CampoIntervalo& primeiro,
                                            const CampoIntervalo& segundo) {
  Execucao& x = execucao_;
  // The COO cycles are measured only once in a run, on the first E12 call.
  if (!x.ciclosMedidos) {
    MedeCiclosCoo(x.selecao);
    x.ciclosMedidos = true;
  }
  Reducao r;
  // Each call returns the next selected reduction, resuming at posicaoE12. Once the walk ends, the
  // result limits are recorded and nullopt is returned.
  while (ProximaReducao(x.posicaoE12, r)) {
    // Records whose first byte is zero, or whose byte 13 is above 0x99 (not a BCD pair), are
    // skipped.
    if (r[0] == 0 || r[13] > 0x99) continue;
    if (DentroDosLimites(r.data(), primeiro, segundo) != 0) continue;
    const int64_t crz = static_cast<int64_t>(NumeroDecimal(DigitosBcd(r.data() + 6, 2)));
    // The first match opens faixaReducoes with its lower bound at that CRZ. Each later match
    // raises the upper bound, so the range ends up spanning the first and last selected CRZ.
    // RegistroE13 walks that same range.
    if (!x.faixaDefinida) {
      x.faixaDefinida = true;
      x.faixaReducoes = CampoIntervalo::LimitesIniciais();
      x.faixaReducoes.bytes[0] = '1';
      x.faixaReducoes.EscreveNumero(CampoIntervalo::kInferior, crz);
    }
    x.faixaReducoes.EscreveNumero(CampoIntervalo::kSuperior, crz);
    x.ultimoCoo = static_cast<int64_t>(NumeroDecimal(DigitosBcd(r.data() + 10, 3)));

    LinhaRegistro l(kE12, 101);
    PoeCabecalho(l, CabecalhoComum("E12"));
    // The user number comes out as two digits, such as "01" to "03" for the sample's three users.
    l.Poe(44, ContaRegistrosAte(r.data(), 2));
    l.Poe(46, "00" + DigitosBcd(r.data() + 6, 2));
    l.Poe(52, DigitosBcd(r.data() + 10, 3));
    l.Poe(58, "00" + DigitosBcd(r.data() + 8, 2));
    const uint8_t* m = r.data() + layout_.dataMovimento;
    // The movement date is stored as day, month, century, year. Dropping the century byte leaves
    // the 3-byte form that DataBcd reads. For example, {05, 01, 20, 08} gives "20080105".
    const uint8_t movimento[3] = {m[0], m[1], m[3]};
    l.Poe(64, DataBcd(movimento));
    l.Poe(72, DataBcd(r.data()));
    l.Poe(80, HoraBcd(r.data() + 3));
    // Seven bytes give the 14 digits of the field at 86.
    l.Poe(86, DigitosBcd(r.data() + 13, 7));
    // The line gets "S" when the layout's ISSQN mask bit is set in the flags byte, and "N"
    // otherwise.
    l.Poe(100, (r[layout_.byteFlags] & layout_.mascaraIssqn) ? "S" : "N");
    return l.Texto();
  }
  // An upper bound still open takes the last reduction selected. With none selected it
  // stays open after the reductions before the range (the documents after the last one),
  // and is 0 when no reduction came before the range either.
  CampoIntervalo resultado = x.selecao.limites;
  if (x.selecao.superiorContinuo == EstadoSelecao::kAberto) {
    if (x.faixaDefinida)
      resultado.EscreveNumero(CampoIntervalo::kSuperior, x.ultimoCoo);
    else if (x.selecao.inferiorContinuo == 0)
      resultado.EscreveNumero(CampoIntervalo::kSuperior, 0);
  }
  DefineResultadoLimitesMfd(resultado);
  // The reduction walk and the COO cycle are reset for a new run. faixaDefinida and faixaReducoes
  // are left set, because RegistroE13 depends on them.
  x.posicaoE12 = kReducoes;
  x.selecao.ciclo = CicloCoo{};
  return std::nullopt;
}

std::optional<std::string> Lmf::RegistroE13() {
  Execucao& x = execucao_;
  if (!x.faixaDefinida) return std::nullopt;  // E12 selected nothing in this run
  std::string codigo, valor;
  // State 0 finds the next reduction inside faixaReducoes, state 1 goes through the 16 rate slots,
  // state 2 goes through the fixed totalizers, and the default state gives OPNF and returns to 0.
  // States that produce no code just move on, and the loop runs until one does.
  while (codigo.empty()) {
    const uint8_t* r = x.reducaoE13.data();
    switch (x.estadoE13) {
      case 0: {
        Reducao proxima;
        bool achou = false;
        while (ProximaReducao(x.posicaoE13, proxima)) {
          if (proxima[0] == 0 || proxima[13] > 0x99) continue;
          // The same range is passed as both limits, with the E13 selection state.
          if (kestro::DentroDosLimites(Valores(proxima.data()), x.faixaReducoes,
                                       x.faixaReducoes, x.selecaoE13) != 0)
            continue;
          achou = true;
          break;
        }
        // Running out of reductions resets the counter and the walk, so a later run starts again
        // from kReducoes.
        if (!achou) {
          x.contadorE13 = 0;
          x.posicaoE13 = kReducoes;
          return std::nullopt;
        }
        x.reducaoE13 = std::move(proxima);
        x.usuarioE13 = ContaRegistrosAte(x.reducaoE13.data(), 2);
        x.crzE13 = DigitosBcd(x.reducaoE13.data() + 6, 2);
        x.contadorE13 = 0;
        x.estadoE13 = 1;
        break;
      }
      case 1:
        for (int k = x.contadorE13; k < 16 && codigo.empty(); ++k) {
          // Slot k has its descriptor at byte 202+2k, followed by a second byte.
          const uint8_t descritor = r[202 + 2 * k];
          if (SlotDeAliquotaLivre(descritor)) continue;
          const bool issqn = descritor >= 100;
          // With k=0, descriptor 5 and second byte 12, the code is "01T0512". Descriptor 103 gives
          // "S03" in the middle instead. Either way the code is 7 characters, matching the field
          // width.
          codigo = Formata("%02llu", static_cast<unsigned long long>(k + 1)) + (issqn ? "S" : "T") +
                   Formata("%02llu", issqn ? descritor - 100u : descritor) +
                   Formata("%02llu", r[203 + 2 * k]);
          // Two slots share each 13-byte group. For example, k=5 reads the second half of the
          // group at 98+26=124.
          valor = Total13(r, 98 + 13 * (k / 2), k % 2 == 1);
          // The next call resumes after this slot.
          x.contadorE13 = k + 1;
        }
        if (codigo.empty()) {
          x.estadoE13 = 2;
          x.contadorE13 = 0;
        }
        break;
      case 2:
        if (x.contadorE13 < kTotalizadoresFixos) {
          const TotalizadorFixo& t = kTotalizadoresE13[x.contadorE13++];
          codigo = t.codigo;
          valor = Total13(r, t.grupo, t.segundaMetade);
        } else {
          x.estadoE13 = 3;
        }
        break;
      default:
        codigo = "OPNF";
        // Seven bytes give 14 digits, and the layout's offset picks which 13 of them are used.
        valor = DigitosBcd(r + 273, 7).substr(static_cast<size_t>(layout_.digitoNaoFiscal), 13);
        x.estadoE13 = 0;
        break;
    }
  }
  LinhaRegistro l(kE13, 72);
  PoeCabecalho(l, CabecalhoComum("E13"));
  l.Poe(44, x.usuarioE13);
  // crzE13 holds four digits, so two zeros fill the 6-digit field.
  l.Poe(46, "00" + x.crzE13);
  l.Poe(52, codigo);
  l.Poe(59, valor);
  return l.Texto();
}

}  // namespace kestro
