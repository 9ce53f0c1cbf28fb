// Record files E1.txt to E13.txt of the QM190 family, and the exports of QM190 and QM270R.
#include "images/qm190_registros.h"

#include <cstdio>
#include <cstring>

#include "images/conversores_antigos.h"
#include "images/hora_arquivo.h"
#include "link/version_texts.h"
#include "mfd/arquivo_geral.h"

namespace kestro {
namespace {


// Each Faixa array belongs to one record type in kTiposQM190 (kZ01 to E01, kZ02 to E02, and so
// on). Its pairs line up with fields the builders below fill. For example, {99, 14} is the CNPJ
// field that MontaE01 writes at 99 with width 14, and {118, 12} spans the first and last CRZ at
// 118 and 124.
constexpr Faixa kZ01[] = {{96, 3}, {99, 14}, {118, 12}};
constexpr Faixa kZ02[] = {{45, 14}, {233, 38}};
constexpr Faixa kZ04[] = {{45, 2}, {61, 14}, {89, 24}};
constexpr Faixa kZ05[] = {{45, 38}};
constexpr Faixa kZ06[] = {{45, 14}};
constexpr Faixa kZ07[] = {{55, 8}};
constexpr Faixa kZ09[] = {{45, 20}};
constexpr Faixa kZ11[] = {{45, 92}};
constexpr Faixa kZ12[] = {{45, 42}};
constexpr Faixa kZ13[] = {{45, 8}, {60, 13}};

// The number after each name matches where that record's last field ends. E02's user count is put
// at 271 with two digits and ends at 272. E13's value at 60, 13 wide, ends at 72. E01's 168 is the
// end of the slice that LinhaE01 takes from 115.
const TiposFamilia kTiposQM190{
    {"E01", 168, kZ01}, {"E02", 272, kZ02}, {"E04", 112, kZ04}, {"E05", 82, kZ05},
    {"E06", 76, kZ06},  {"E07", 62, kZ07},  {"E09", 65, kZ09},  {"E11", 136, kZ11},
    {"E12", 101, kZ12}, {"E13", 72, kZ13},
};

// The image and the index are not used. There are six fixed totals at a 7-byte stride from offset
// 22, then sixteen rate totals from 64 at the same stride. The code bytes for the rate totals are
// paired from 176. For k = 16, the value is at 64 + 105 = 169 and the code comes from bytes 206
// and 207.
std::vector<TotalE13> TotaisQM190(const ImagemAntiga&, const uint8_t* r, int) {
  std::vector<TotalE13> t = {{"F", r + 22},  {"I", r + 29},     {"N", r + 36},
                             {"DT", r + 43}, {"Can-T", r + 50}, {"IOF", r + 57}};
  for (int k = 1; k <= 16; ++k) {
    // The buffer is exactly five characters with no terminator. The std::string below takes all
    // five by length, and the two-digit index before them makes the 7-character codes that
    // LinhaE13Curta recognises.
    char codigo[5];
    Kestro_Util_CodigoAliquota(codigo, r[176 + 2 * (k - 1)], r[177 + 2 * (k - 1)]);
    t.push_back({Numero(static_cast<unsigned>(k), 2) + std::string(codigo, 5), r + 64 + 7 * (k - 1)});
  }
  return t;
}

}  // namespace

const ModeloFamilia kModeloQM190{
    "QM190", kFiscalQM190, 112, 64, 48, 50, VarianteCliche::QM190, 7, 9, 16,
    std::string_view(":\x1B\xEF", 3), std::string_view(":\x1B\xF4", 3),
    {{false, 105, 18, 42}, {true, 47, 4, 41}, {true, 53, 4, 37}, {true, 57, 6, 9}, {true, 63, 6, 15}},
    {241, 63, 936}, &kTiposQM190, TotaisQM190, 0, "Erro ao abrir arquivo ", false};

// This row is the same as QM190 except for the two answer markers and the offsets of the five E11
// copies.
const ModeloFamilia kModeloQM270R{
    "QM270R", kFiscalQM190, 112, 64, 48, 50, VarianteCliche::QM190, 7, 9, 16, ":r", ":t",
    {{false, 105, 18, 26}, {true, 47, 4, 46}, {true, 53, 4, 42}, {true, 57, 6, 12}, {true, 63, 6, 18}},
    {241, 63, 936}, &kTiposQM190, TotaisQM190, 0, "Erro ao abrir arquivo ", false};

// Returning on a null record stops the walk at the image's end as well as at the 0xFF mark. The
// index passed to f is the record's slot, so empty slots still advance it.
void PercorreFiscal(const ImagemAntiga& imagem, const LeiauteFiscal& l,
                    const std::function<void(int, const uint8_t*)>& f) {
  for (int i = 0; i < l.limite; ++i) {
    const uint8_t* r = imagem.Registro(l.inicio + l.tamanho * static_cast<size_t>(i), l.tamanho);
    if (r == nullptr || r[0] == 0xFF) return;
    f(i, r);
  }
}

ConversaoFamilia::ConversaoFamilia(const ModeloFamilia& m, const ImagemAntiga& imagem)
    : m_(m), imagem_(imagem) {}

// A default stays in place when an area's first entry is 0xFF, so the serial and version keep
// their spaces.
void ConversaoFamilia::LeAreas() {
  // The last record before the end mark is the one in force.
  for (size_t i = 0; i < 25; ++i) {
    const uint8_t* s = imagem_.Registro(16 + 8 * i, 8);
    if (s == nullptr || s[0] == 0xFF) break;
    serialVigente_.assign(reinterpret_cast<const char*>(s), 8);
    // The first serial record is kept apart, because MontaE01 takes the additional-memory letter
    // from it and not from the one in force.
    if (i == 0) serialPrimeiro_ = serialVigente_;
  }
  for (size_t i = 0; i < 50; ++i) {
    const uint8_t* v = imagem_.Registro(256 + 4 * i, 4);
    if (v == nullptr || v[0] == 0xFF) break;
    versaoVigente_.assign(reinterpret_cast<const char*>(v), 4);
  }
  usuarios_ = 0;
  // A user entry counts while byte 16, where its header text starts, is not 0xFF. The count stops
  // at maxUsuarios even without an end mark.
  while (usuarios_ < m_.maxUsuarios) {
    const uint8_t* u = Usuario(usuarios_);
    if (u == nullptr || u[16] == 0xFF) break;
    ++usuarios_;
  }
}

// QM190 user j starts at 768 + 112·j; for example, j = 2 gives 992.
const uint8_t* ConversaoFamilia::Usuario(int j) const {
  return imagem_.Registro(768 + m_.tamanhoUsuario * static_cast<size_t>(j), m_.tamanhoUsuario);
}

const uint8_t* ConversaoFamilia::Fiscal(int indice) const {
  const LeiauteFiscal& l = m_.fiscal;
  return imagem_.Registro(l.inicio + l.tamanho * static_cast<size_t>(indice), l.tamanho);
}

// Only non-empty records of the type past depoisDe are counted. Once one is found, achado stops
// further counting. An ordem of 0 or less never matches and gives -1. For example, with matches at
// 3, 9 and 14, ordem 2 gives 9, and with depoisDe = 3 it gives 14.
int ConversaoFamilia::Registro(uint8_t tipo, int ordem, int depoisDe) const {
  int achado = -1, n = 0;
  PercorreFiscal(imagem_, m_.fiscal, [&](int i, const uint8_t* r) {
    if (achado < 0 && i > depoisDe && r[0] != 0 && r[m_.fiscal.byteTipo] == tipo && ++n == ordem) achado = i;
  });
  return achado;
}

int ConversaoFamilia::UltimoRegistro(uint8_t tipo) const {
  int ultimo = -1;
  PercorreFiscal(imagem_, m_.fiscal, [&](int i, const uint8_t* r) {
    if (r[0] != 0 && r[m_.fiscal.byteTipo] == tipo) ultimo = i;
  });
  return ultimo;
}

void ConversaoFamilia::MontaE01(bool tdm) {
  GabaritoRegistro& g = e01_;
  g.Inicializa(m_.tipos->e01);
  Kestro_Util_AjustaCampo(g.Campo(4, 20), reinterpret_cast<const uint8_t*>(serialVigente_.data()), 8);
  // serialVigente_ always holds eight characters, so [7] exists. When no serial record was read,
  // it is a space, which takes this branch.
  if (serialVigente_[7] < '0' || serialVigente_[7] > '9') {
    // An additional memory: its letter (of the first serial record) goes to position 24.
    g.Poe(11, " ");
    g.Poe(24, std::string_view(serialPrimeiro_).substr(7, 1));
  }
  g.Poe(25, "ECF-IF");
  g.Poe(32, "KESTRO VUZIDOVUR");
  g.Poe(52, m_.modelo);
  Kestro_Util_VersaoSBTexto(g.Campo(72, 10), reinterpret_cast<const uint8_t*>(versaoVigente_.data()));
  // The first record written (the end mark included) dates the software.
  for (int i = 0; i < m_.fiscal.limite; ++i) {
    const uint8_t* r = Fiscal(i);
    if (r == nullptr) break;
    if (r[0] == 0) continue;
    Kestro_Util_DataBCDTexto(g.Campo<8>(82), r);
    Kestro_Util_HoraBCDTexto(g.Campo<6>(90), r + 3);
    break;
  }
  Kestro_Util_NumeroECFCliche(g.Campo<3>(96), respostas_.cliche, m_.cliche);
  // The last user entry is the owner in force, and its header lines start at byte 16.
  if (usuarios_ > 0) Kestro_Util_CNPJDoTexto(g.Campo<14>(99), Usuario(usuarios_ - 1) + 16, m_.larguraLinha);
  PoeFimE01(g, tdm);
}

// The standard form leaves out 113-114; 112 + 54 gives 166 characters before CR LF. The short form
// ends before the library versions that start at 146.
std::string LinhaE01(const GabaritoRegistro& e01, bool curto) {
  if (curto) return std::string(e01.Trecho(1, 145)) + "\r\n";
  return std::string(e01.Trecho(1, 112)) + std::string(e01.Trecho(115, 54)) + "\r\n";
}

std::string ConversaoFamilia::LinhaE01(bool curto) const { return kestro::LinhaE01(e01_, curto); }

// The template is kept in e02_ because LinhaE05 copies its registration date and time. LinhaE02
// must therefore run first.
std::string ConversaoFamilia::LinhaE02(int bloco) {
  GabaritoRegistro& g = e02_;
  g.Inicializa(m_.tipos->e02, &e01_);
  Kestro_Util_NomeEnderecoCliche(g.Campo<40>(73), g.Campo<120>(113), respostas_.cliche, m_.cliche);
  if (usuarios_ > 0) Kestro_Util_IEDoTexto(g.Campo<14>(59), Usuario(usuarios_ - 1) + 16, m_.larguraLinha);
  g.Poe(271, Numero(static_cast<unsigned>(usuarios_), 2));
  // The newest registration record gives E02's date, time, CRO and gross sale. With none, those
  // fields stay as initialised.
  const int k = UltimoRegistro(kTipoUsuario);
  if (k >= 0) {
    const uint8_t* r = Fiscal(k);
    Kestro_Util_DataBCDTexto(g.Campo<8>(233), r);
    Kestro_Util_HoraBCDTexto(g.Campo<6>(241), r + 3);
    Kestro_Util_Contador06(g.Campo<6>(247), r + m_.byteCRO, true);
    Kestro_Util_SomaVendaBrutaUsuario(g.Campo<18>(253), imagem_, m_.fiscal, k, bloco);
  }
  g.Poe(45, e01_.Trecho(99, 14));
  return std::string(g.Linha());
}

// The j-th registration pairs with user entry j - 1, and the newest user is left to E02. With 3
// users, j runs 1 and 2, over entries 0 and 1.
std::vector<std::string> ConversaoFamilia::LinhasE04(bool inicializadaSemUsuarios, int bloco) {
  std::vector<std::string> linhas;
  GabaritoRegistro g;
  for (int j = 1; j < usuarios_; ++j) {
    g.Inicializa(m_.tipos->e04, &e01_);
    g.Poe(45, Numero(static_cast<unsigned>(j), 2));
    const int k = Registro(kTipoUsuario, j);
    if (k >= 0) {
      const uint8_t* r = Fiscal(k);
      Kestro_Util_DataBCDTexto(g.Campo<8>(47), r);
      Kestro_Util_HoraBCDTexto(g.Campo<6>(55), r + 3);
      Kestro_Util_Contador06(g.Campo<6>(89), r + m_.byteCRO, true);
      Kestro_Util_SomaVendaBrutaUsuario(g.Campo<18>(95), imagem_, m_.fiscal, k, bloco);
    }
    const uint8_t* u = Usuario(j - 1);
    Kestro_Util_CNPJDoTexto(g.Campo<14>(61), u + 16, m_.larguraLinha);
    Kestro_Util_IEDoTexto(g.Campo<14>(75), u + 16, m_.larguraLinha);
    linhas.emplace_back(g.Linha());
  }
  if (linhas.empty() && inicializadaSemUsuarios) {
    g.Inicializa(m_.tipos->e04, &e01_);
    linhas.emplace_back(g.Linha());
  }
  return linhas;
}

std::string ConversaoFamilia::LinhaE05(bool comRegistro) {
  GabaritoRegistro g;
  g.Inicializa(m_.tipos->e05, &e01_);
  // Positions 233-246 of E02 are its 8-character date followed by its 6-character time.
  if (comRegistro) g.Poe(59, e02_.Trecho(233, 14));
  return std::string(g.Linha());
}

std::string ConversaoFamilia::LinhaE06() {
  GabaritoRegistro g;
  g.Inicializa(m_.tipos->e06, &e01_);
  // Positions 82-95 of E01 are the software date and time that MontaE01 or LinhasE07 put there.
  g.Poe(59, e01_.Trecho(82, 14));
  g.Poe(73, " R");
  return std::string(g.Linha());
}

std::vector<std::string> ConversaoFamilia::LinhasE07(bool atualizaE01, bool inicializadaSemNenhuma) {
  std::vector<std::string> linhas;
  GabaritoRegistro g;
  // When E01 is updated, each version record overwrites E01's date and time, so the last update in
  // the image is what E01 keeps.
  PercorreFiscal(imagem_, m_.fiscal, [&](int, const uint8_t* r) {
    if (r[0] == 0 || r[m_.fiscal.byteTipo] != kTipoVersao) return;
    g.Inicializa(m_.tipos->e07, &e01_);
    Kestro_Util_VersaoSBTexto(g.Campo(45, 10), r + m_.byteVersao);
    Kestro_Util_DataBCDTexto(g.Campo<8>(55), r);
    if (atualizaE01) {
      Kestro_Util_DataBCDTexto(e01_.Campo<8>(82), r);
      Kestro_Util_HoraBCDTexto(e01_.Campo<6>(90), r + 3);
    }
    linhas.emplace_back(g.Linha());
  });
  if (linhas.empty() && inicializadaSemNenhuma) {
    g.Inicializa(m_.tipos->e07, &e01_);
    linhas.emplace_back(g.Linha());
  }
  return linhas;
}

std::vector<std::string> ConversaoFamilia::LinhasE09() {
  std::vector<std::string> linhas;
  GabaritoRegistro g;
  PercorreFiscal(imagem_, m_.fiscal, [&](int, const uint8_t* r) {
    if (r[0] == 0 || r[m_.fiscal.byteTipo] != kTipoReinicio) return;
    g.Inicializa(m_.tipos->e09, &e01_);
    Kestro_Util_Contador06(g.Campo<6>(45), r + m_.byteCRO, false);
    Kestro_Util_DataBCDTexto(g.Campo<8>(51), r);
    Kestro_Util_HoraBCDTexto(g.Campo<6>(59), r + 3);
    linhas.emplace_back(g.Linha());
  });
  // E09 always gets at least one line, initialised when there is no restart record.
  if (linhas.empty()) {
    g.Inicializa(m_.tipos->e09, &e01_);
    linhas.emplace_back(g.Linha());
  }
  return linhas;
}

// With no marker, or an offset past the answer, the field keeps its initialised text. substr cuts
// the width at the answer's end: with p = 10, offset 41 and size 55, only 4 of 18 characters are
// copied.
void ConversaoFamilia::CopiaDeResposta(GabaritoRegistro& g, const CopiaResposta& c) const {
  const std::string& resposta = c.contadores ? respostas_.contadores : respostas_.grandeTotal;
  const std::string_view marca = c.contadores ? m_.marcaContadores : m_.marcaGT;
  const size_t p = resposta.find(marca);
  if (p == std::string::npos || p + c.desloc >= resposta.size()) return;
  g.Poe(c.pos, std::string_view(resposta).substr(p + c.desloc, c.largura));
}

std::string ConversaoFamilia::LinhaE11(const std::string& imagem, bool comDataCriacao) {
  GabaritoRegistro g;
  g.Inicializa(m_.tipos->e11, &e01_);
  std::string data, hora;
  if (comDataCriacao && DataHoraCriacao(imagem, data, hora)) {
    g.Poe(123, data);
    g.Poe(131, hora);
  }
  for (const CopiaResposta& c : m_.e11) CopiaDeResposta(g, c);
  return std::string(g.Linha());
}

void PoeFimE01(GabaritoRegistro& g, bool tdm) {
  g.Poe(113, "33");
  g.Poe(115, tdm ? "TDM" : "MF ");
  // The buffer is zeroed, so a shorter version text still gives the fixed widths of 8 and 15 read
  // after each call.
  char versao[16] = {};
  Kestro_Util_VersaoDllE01(versao);
  g.Poe(146, std::string_view(versao, 8));
  Kestro_Util_VersaoAtoCotepe(versao);
  g.Poe(154, std::string_view(versao, 15));
}

void PreencheE12(GabaritoRegistro& g, const uint8_t* r, const uint8_t* crz, const uint8_t* cro,
                 const uint8_t* bruta, int bytes, unsigned usuario) {
  g.Poe(45, Numero(usuario, 2));
  Kestro_Util_Contador06(g.Campo<6>(47), crz, false);
  Kestro_Util_Contador06(g.Campo<6>(59), cro, false);
  Kestro_Util_DataBCDTexto(g.Campo<8>(65), r);
  // The date field is copied to 73 so that the same date appears twice.
  g.Poe(73, g.Trecho(65, 8));
  Kestro_Util_HoraBCDTexto(g.Campo<6>(81), r + 3);
  Kestro_Util_BCDParaTexto14(g.Campo<14>(87), bruta, bytes);
  g.Poe(101, "S");
}

void MarcaReducaoE01(GabaritoRegistro& e01, const GabaritoRegistro& e12, bool& primeira) {
  if (primeira) {
    // Only the first reduction sets the first CRZ and date. Every reduction moves the last ones,
    // so CRZ 1 to 5 leaves 1 first and 5 last.
    e01.Poe(118, e12.Trecho(47, 6));
    e01.Poe(130, e12.Trecho(65, 8));
    primeira = false;
  }
  e01.Poe(124, e12.Trecho(47, 6));
  e01.Poe(138, e12.Trecho(65, 8));
}

std::string LinhaE13Curta(const GabaritoRegistro& e13) {
  const std::string_view codigo = e13.Trecho(53, 7);
  // A code with characters in places 6-7 is a two-digit index plus a rate code, and it drops the
  // index. Any other code drops its two trailing blanks. Either way, 52 + 5 + 13 gives 70
  // characters.
  const bool longo = codigo.substr(5, 2) != "  ";
  return std::string(e13.Trecho(1, 52)) + std::string(longo ? codigo.substr(2, 5) : codigo.substr(0, 5)) +
         std::string(e13.Trecho(60, 13)) + "\r\n";
}

void ConversaoFamilia::LinhasE12E13(bool curto, std::vector<std::string>& e12s,
                                    std::vector<std::string>& e13s) {
  const LeiauteFiscal& l = m_.fiscal;
  GabaritoRegistro g12, g13;
  int usuario = 0;
  bool primeira = true;
  PercorreFiscal(imagem_, l, [&](int i, const uint8_t* r) {
    if (r[0] == 0) return;
    const uint8_t tipo = r[l.byteTipo];
    // The user is counted before the type filter, so reductions after the n-th registration carry
    // user n, and any before the first carry 0.
    if (tipo == kTipoUsuario) ++usuario;
    // Types of 0xA0 and above are not reductions. For the others, the gross sale is read starting
    // at the type byte itself.
    if (tipo >= 0xA0) return;
    g12.Inicializa(m_.tipos->e12, &e01_);
    PreencheE12(g12, r, r + m_.byteCRZ, r + m_.byteCRO, r + l.byteTipo, l.bytesValor,
                static_cast<unsigned>(usuario));
    e12s.emplace_back(g12.Linha());
    MarcaReducaoE01(e01_, g12, primeira);
    // A reduction with an empty gross sale gets its E12 line but no E13 lines.
    if (Kestro_Util_ValorBCDVazio(r + l.byteTipo, l.bytesValor)) return;
    g13.Inicializa(m_.tipos->e13, &e01_);
    // This copies the user number and CRZ (45-52) from the E12 just filled.
    g13.Poe(45, g12.Trecho(45, 8));
    for (const TotalE13& t : m_.totaisE13(imagem_, r, i)) {
      if (t.valor == nullptr || Kestro_Util_ValorBCDVazio(t.valor, l.bytesValor)) continue;
      std::string codigo = t.codigo;
      codigo.resize(7, ' ');
      g13.Poe(53, codigo);
      Kestro_Util_BCDParaTexto13(g13.Campo<13>(60), t.valor, l.bytesValor);
      e13s.push_back(curto ? LinhaE13Curta(g13) : std::string(g13.Linha()));
    }
  });
  // With no reduction, one E12 marked 'S' and one initialised E13 are still written.
  if (e12s.empty()) {
    g12.Inicializa(m_.tipos->e12, &e01_);
    g12.Poe(101, "S");
    e12s.emplace_back(g12.Linha());
    g13.Inicializa(m_.tipos->e13, &e01_);
    e13s.push_back(curto ? LinhaE13Curta(g13) : std::string(g13.Linha()));
  }
}

int MontaRegistrosFamilia(const ModeloFamilia& m, const char* imagem, const char* saida,
                          const char* pasta, int tdm, int curto) {
  // The failure code is always the other of 0 and 1, so it never equals sucesso.
  const int falha = m.sucesso == 0 ? 1 : 0;
  ImagemAntiga img;
  ArquivoSaida arquivoSaida;
  // The family shares the serial and version lists; its users differ.
  AreasImagem areas = kAreasQM190;
  areas.usuario.tamanho = m.tamanhoUsuario;
  areas.usuario.maximo = m.maxUsuarios;
  areas.fiscal = m.fiscal;
  // A null folder fails before the image or the output is opened.
  if (pasta == nullptr || !AbreImagemESaida(imagem, saida, img, arquivoSaida, areas, m.erroAbrir))
    return falha;
  ConversaoFamilia c(m, img);
  c.LeAreas();
  c.ConsultaImpressora();
  ArquivosRegistro arquivos;
  // All thirteen files are created, and 3, 8 and 10 receive no lines here.
  if (!arquivos.Cria(pasta, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})) {
    arquivos.Fecha();
    return falha;
  }
  // Only the low byte of each flag counts, so 0x100 reads as false.
  const bool curta = (curto & 0xFF) != 0;
  c.MontaE01((tdm & 0xFF) != 0);
  arquivos.Escreve(2, c.LinhaE02());
  for (const std::string& l : c.LinhasE04(false)) {
    arquivos.Escreve(4, l);
    if (m.e04NaSaida) arquivoSaida.Escreve(l);
  }
  arquivos.Escreve(5, c.LinhaE05());
  arquivos.Escreve(6, c.LinhaE06());
  for (const std::string& l : c.LinhasE07(true, false)) arquivos.Escreve(7, l);
  for (const std::string& l : c.LinhasE09()) arquivos.Escreve(9, l);
  arquivos.Escreve(11, c.LinhaE11(imagem, true));
  std::vector<std::string> e12, e13;
  c.LinhasE12E13(curta, e12, e13);
  for (const std::string& l : e12) arquivos.Escreve(12, l);
  for (const std::string& l : e13) arquivos.Escreve(13, l);
  // E01 is written last because LinhasE07 and LinhasE12E13 still change its dates and CRZ fields.
  arquivos.Escreve(1, c.LinhaE01(curta));
  if (!arquivoSaida.Integro() || !arquivos.Fecha()) return falha;
  return JuntaRegistros(pasta, saida, arquivoSaida) ? m.sucesso : falha;
}

bool JuntaRegistros(const std::string& pasta, const std::string& saida, ArquivoSaida& criada) {
  // A join that failed leaves no joined file (an earlier one stays): the conversion did not end.
  const std::string alvo = AlvoJuncao(pasta, saida);
  // Any result other than 1 from the join counts as failure.
  if (UneArquivosRegistro(alvo, RegistrosDaPasta(pasta)) != 1) return false;
  // The file created under the output name is the joined one, or stays beside it.
  if (MesmoArquivo(alvo, saida)) {
    criada.Descarta();
    return true;
  }
  return criada.Fecha();
}

}  // namespace kestro

using namespace kestro;

// The QM190 result is 0 when done and 1 on any failure.
KESTRO_EXPORT int MontaRegistros_QM190(const char* imagem, const char* saida, const char* pasta,
                                       int tdm, int curto) {
  return MontaRegistrosFamilia(kModeloQM190, imagem, saida, pasta, tdm, curto);
}

KESTRO_EXPORT int MontaRegistros_QM270R(const char* imagem, const char* saida, const char* pasta,
                                        int tdm, int curto) {
  return MontaRegistrosFamilia(kModeloQM270R, imagem, saida, pasta, tdm, curto);
}
