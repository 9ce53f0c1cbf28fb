// The frame of the Z-report decoder: set-up, the CabecalhoFluxoRZ header with the printer
// check, the loop over records with its abort test, the record table of the documents and
// programming records other than the coupons, and the ends (999, 888, 997).
#include "mfd/decodificador_rz.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/driver_log.h"
#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/decoder_thread.h"
#include "mfd/descompactador.h"
#include "mfd/decodificador.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/saida_instalada.h"
#include "mfd/saida_mfd.h"
#include "mfd/slip_cabecalho.h"
#include "mfd/valores_texto.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

namespace kestro::mfd {
namespace {

using Dados = kestro::DadosImpressoraMFD;

// ---- header ----

struct ModeloRZ {
  int32_t codigo;
  const char* nome;
  int32_t grupo;
};

// This layout knows no 10052, and its "QM510 USB" belongs to the first model group.
constexpr std::array<ModeloRZ, 9> kModelosRZ{{
    {10053, "QM510", 1},
    {10054, "QM3310T", 1},
    {10058, "QM510 USB", 1},
    {10059, "QM720 L", 0},
    {10060, "QM720 H", 0},
    {10061, "QM720 M", 0},
    {10062, "BRIV 3", 0},
    {10063, "BRIV 1", 0},
    {10064, "BRIV 2", 0},
}};

// Set by the first pass: the texts slipped after the header's CNPJ, and nothing after it
// showed them in place.
bool& CaudaCabecalhoIncerta() {
  static bool incerta = false;
  return incerta;
}

// Set for a decode whose stream 2 is what a damaged first texts' block gave, up to the header's
// last text: only its texts up to the CNPJ are proved (TextosDoCabecalhoProvados).
bool& TextosProvadosAteCNPJ() {
  static bool ate = false;
  return ate;
}

// A stream-1 header field with a byte that is no digit. The header is part of every
// document, but each field only of some: the field is put right where one value alone fits
// (a model code), else left blank, and the documents that depend on it are withdrawn; the
// others are read from a copy of the stream with that byte made a digit.
struct CampoEmDuvida {
  uint64_t byte;      // the damaged byte
  size_t campo;       // of kCamposCabecalho
  bool certo;         // put right
  std::string tipos;  // the documents withdrawn with it
  bool slip = false;  // in doubt for a byte lost or added among the header's digits (told apart)
  bool peloNome = false;  // put right by the capture's name
  int32_t grupo = -1;     // a model code in doubt: the group every code that fits shares
};
struct CampoCabecalho {
  uint64_t inicio, largura;
  const char* nome;
  const char* tipos;  // the types of the documents that depend on it, "*" every one
};
constexpr std::array<CampoCabecalho, 15> kCamposCabecalho{{
    {0, 5, "codigo de modelo", ""},
    {5, 6, "campo da impressora", ""},
    {11, 1, "horario de verao", ""},
    {12, 1, "indicador de desconto", ""},
    {13, 1, "digito Z", ""},
    {14, 1, "digito Z", ""},
    {15, 3, "numero do ECF", ""},
    {18, 6, "COO", "*"},
    {24, 6, "GNF", " 2 3 4 6 27 31 32 33 35 37 38 39 41 43 45 46 48 57 "},
    {30, 6, "GRG", " 45 "},
    {36, 6, "CCF", " 26 29 62 "},
    {42, 6, "versao", " 29 "},  // only a coupon's cancellation steps the CCF by it
    {48, 2, "casas decimais", " 26 62 "},
    {50, 80, "tabela de aliquotas", ""},
    {130, 19, "GT", " 2 3 "},
}};
constexpr uint64_t kTamanhoCabecalho1 = 149;
constexpr char kMembroFluxo1[] = "\x01";  // the member stream 1 came from, named by whoever shows the line
std::vector<CampoEmDuvida>& CamposEmDuvida() {
  static std::vector<CampoEmDuvida> v;
  return v;
}

// The header's decimals put right by the items' totals: where they were, as read, as proved.
struct CasasCorrigidas {
  uint64_t byte = UINT64_MAX;
  std::string lidas, provadas;
};
CasasCorrigidas& CasasDoCabecalhoCorrigidas() {
  static CasasCorrigidas c;
  return c;
}

// A byte lost or added among the header's digits: the first record then reads one place
// nearer or farther. The block as the printer wrote it: each field as every place of the slip
// that reads all fields in their form reads it (the others, in doubt, as the first such place).
struct SlipCabecalho1 {
  int desvio = 0;            // 1: a byte added, -1: one lost
  std::string bloco;         // the header's digits
  uint64_t de = 0, ate = 0;  // the member's bytes the slip may be at
  std::vector<CampoEmDuvida> duvidas;
};
SlipCabecalho1& SlipCabecalho() {
  static SlipCabecalho1 s;
  return s;
}

// A slip of the header left the COO in doubt: every document goes with it, and the header's
// fields are none of them handed as the printer's.
bool SlipTiraTodos() {
  return SlipCabecalho().desvio != 0 &&
         std::any_of(SlipCabecalho().duvidas.begin(), SlipCabecalho().duvidas.end(),
                     [](const CampoEmDuvida& c) { return c.tipos == "*"; });
}

bool DependeDoCabecalho(int tipo) {
  for (const CampoEmDuvida& c : CamposEmDuvida()) {
    const std::string& tipos = c.tipos;
    if (tipos == "*" || (tipo > 0 && tipos.find(" " + std::to_string(tipo) + " ") != std::string::npos)) return true;
  }
  return false;
}

// A printer's serial: twenty letters and digits, the first two letters.
bool PareceSerie(const std::string& texto) {
  const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  return texto.size() == 20 && letra(texto[0]) && letra(texto[1]) &&
         std::all_of(texto.begin() + 2, texto.end(), [&](char c) { return letra(c) || digito(c); });
}

// A CNPJ (or CPF): its digits, 14 (11), with the usual punctuation only.
bool PareceCNPJ(const std::string& texto) {
  size_t digitos = 0;
  for (char c : texto) {
    if (static_cast<unsigned char>(c - '0') < 10) ++digitos;
    else if (c != '.' && c != '/' && c != '-') return false;
  }
  return digitos == 14 || digitos == 11;
}

// A serial out of its form put right by the capture's name (QM510_12345678.5): the model
// restates its first six places (QM0510), the name's eight characters its last eight. It is
// the serial read when every place out of form is one the name states and every other place
// the name states reads so; empty when it is not (nothing states the places between).
// The capture's name without its folder and extension, split at its last '_': the model (as
// the member's name writes it) and the serial's last eight; empty when the name is not so.
std::pair<std::string, std::string> NomeDaCaptura() {
  std::string nome = NomeDoMembro(2, "");
  nome = nome.substr(nome.find_last_of("/\\") + 1);
  nome = nome.substr(0, nome.find('.'));
  const size_t traco = nome.rfind('_');
  if (traco == std::string::npos || traco < 3 || nome.size() - traco - 1 != 8) return {};
  return {nome.substr(0, traco), nome.substr(traco + 1)};
}

// The model the capture's name states (a name is made only for a code of the table, read
// when the frames were stored); null when the name states none.
const ModeloRZ* ModeloPeloNome() {
  std::string modelo = NomeDaCaptura().first;
  std::replace(modelo.begin(), modelo.end(), '_', ' ');
  for (const ModeloRZ& m : kModelosRZ)
    if (!modelo.empty() && modelo == m.nome) return &m;
  return nullptr;
}

std::string SeriePeloNome(const std::string& serie) {
  if (serie.size() != 20) return {};
  const auto [modeloNome, fim] = NomeDaCaptura();
  if (modeloNome.size() < 3 || modeloNome.size() > 6) return {};
  const std::string nome = modeloNome + "_" + fim;
  const size_t traco = modeloNome.size();
  const std::string numero = nome.substr(2, traco - 2);
  if (!std::all_of(numero.begin(), numero.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; }))
    return {};
  const std::string dito = nome.substr(0, 2) + std::string(4 - numero.size(), '0') + numero + nome.substr(traco + 1);
  const auto noLugar = [](size_t i) { return i < 6 ? i : i >= 12 ? i - 6 : std::string::npos; };
  const auto letra = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  std::string certa = serie;
  for (size_t i = 0; i < serie.size(); ++i) {
    const bool forma = letra(serie[i]) || (i >= 2 && digito(serie[i]));
    const size_t k = noLugar(i);
    if (k == std::string::npos) {
      if (!forma) return {};
      continue;
    }
    if (forma && serie[i] != dito[k]) return {};
    certa[i] = dito[k];
  }
  return PareceSerie(certa) && certa != serie ? certa : std::string();
}

// A serial in its form that differs from the capture's name at one place the name states: that
// character was damaged into another of the form (a letter into a letter), and the name, made
// from the serial when the frames were stored, restates it. Empty when the name states no
// serial, agrees, or differs at more than one place (then it is not this serial's witness).
std::string SerieTrocadaPeloNome(const std::string& serie) {
  if (!PareceSerie(serie)) return {};
  const auto [modeloNome, fim] = NomeDaCaptura();
  if (modeloNome.size() < 3 || modeloNome.size() > 6) return {};
  const std::string numero = modeloNome.substr(2);
  if (!std::all_of(numero.begin(), numero.end(), [](char c) { return static_cast<unsigned char>(c - '0') < 10; }))
    return {};
  const std::string dito = modeloNome.substr(0, 2) + std::string(4 - numero.size(), '0') + numero + fim;
  std::string certa = serie;
  int diferentes = 0;
  for (size_t i = 0; i < serie.size(); ++i) {
    const size_t k = i < 6 ? i : i >= 12 ? i - 6 : std::string::npos;
    if (k == std::string::npos || serie[i] == dito[k]) continue;
    certa[i] = dito[k];
    ++diferentes;
  }
  return diferentes == 1 && PareceSerie(certa) ? certa : std::string();
}

// Where the CNPJ starts in a text that holds the serial and the CNPJ, the serial's end lost
// between them (replaced by another byte: 21; gone: 20); 0 when the text is not that.
size_t SerieColadaAoCNPJ(const std::string& texto) {
  if (texto.size() <= 20 || !PareceSerie(texto.substr(0, 20))) return 0;
  if (texto.size() > 21 && PareceCNPJ(texto.substr(21))) return 21;
  if (PareceCNPJ(texto.substr(20)) && (texto.size() == 34 || texto.size() == 38)) return 20;
  return 0;
}

// A CNPJ text with one character past its form: a character added, or the text's end made
// another byte with an empty IE after it (the texts after it then one off). Nothing tells which.
bool CNPJComUmAMais(const std::string& texto) {
  return (texto.size() == 15 || texto.size() == 19) && PareceCNPJ(texto.substr(0, texto.size() - 1));
}

// A CNPJ text one byte longer or shorter than its form, or of its length with one character
// that is none of its: a byte damaged inside the text, not a text end lost or made.
bool CNPJDanificadoNoLugar(const std::string& texto) {
  if (texto.size() < 13 || texto.size() > 19 || PareceCNPJ(texto)) return false;
  if (CNPJComUmAMais(texto)) return true;
  size_t digitos = 0, outros = 0;
  for (char c : texto) {
    if (static_cast<unsigned char>(c - '0') < 10) ++digitos;
    else if (c != '.' && c != '/' && c != '-') ++outros;
  }
  return outros <= 1 && (digitos == 13 || digitos == 14);
}

// A text shown in a warning: its printable characters, the others as '?'.
std::string Legivel(std::string texto) {
  for (char& c : texto)
    if (static_cast<unsigned char>(c - ' ') >= 95) c = '?';
  return texto;
}

// The header's texts before the serial were read one early (desvio 1: a text end lost, two
// texts read as one) or one late (-1: a text end made, one read as two), from a point nothing
// shows. A field whose text reads the same as the one it would hold at that point the other
// way is the printer's either way; the others are blanked, none of them to stand as another
// field's.
std::string LeArquivo(const std::string& nome);

// depois: the texts read from the serial's place on, up to the serial found again.
void ApagaTextosIncertos(Decodificador& d, int desvio, const std::vector<std::string>& depois, uint64_t inicioSerie) {
  Dados& dd = kestro::EstadoMFD().Dados;
  std::vector<std::string*> campos = {&dd.Operador, &dd.Loja,     &dd.RazaoSocial, &dd.NomeFantasia,
                                      &dd.Endereco, &dd.TabelaGT, &dd.Moeda};
  for (size_t i = 0; i <= 17; ++i) campos.push_back(&dd.NomesTotalizadores[i]);
  for (size_t i = 0; i <= 18; ++i) campos.push_back(&dd.NomesRelatorios[i]);
  for (size_t i = 2; i <= 20; ++i) campos.push_back(&dd.NomesFormasPagamento[i]);
  std::vector<std::string> lidos;
  for (const std::string* c : campos) lidos.push_back(*c);
  lidos.insert(lidos.end(), depois.begin(), depois.end());
  size_t apagados = 0;
  // desvio text ends lost: a field reads its own text or one up to desvio places on; one that
  // reads as the desvio fields before it is the printer's either way. Text ends added: a field
  // reads its own text or one that many places back, and stands where it reads as the field
  // that many places on.
  const size_t n = static_cast<size_t>(std::abs(desvio));
  for (size_t i = 0; i < campos.size(); ++i) {
    const bool certo = desvio > 0 ? i >= n && std::all_of(lidos.begin() + static_cast<std::ptrdiff_t>(i - n),
                                                          lidos.begin() + static_cast<std::ptrdiff_t>(i),
                                                          [&](const std::string& l) { return l == lidos[i]; })
                                  : i + n < lidos.size() && lidos[i] == lidos[i + n];
    if (certo) continue;
    campos[i]->clear();
    ++apagados;
  }
  d.DanoTextosCabecalho(desvio > 1    ? std::to_string(desvio) + " fins de texto perdidos antes do numero de serie do cabecalho"
                        : desvio < -1 ? std::to_string(-desvio) + " fins de texto a mais antes do numero de serie do cabecalho"
                                      : std::string(desvio > 0 ? "fim de texto perdido" : "fim de texto a mais") +
                                            " antes do numero de serie do cabecalho",
                       inicioSerie, ": " + std::to_string(apagados) + " campos apagados");
}

// A rate slot is free (all zeros) or of a kind, ICMS ('1') or ISSQN ('2'). One of no kind with a
// rate was misread (its kind, or the one rate digit of a free slot): it is blanked, and the
// coupons that sell on it go, named by their own index. Told once, at the slot's kind.
void ApagaAliquotasSemTipo(Decodificador& d, uint64_t inicioTabela) {
  auto& aliquotas = kestro::EstadoMFD().Dados.TabelaAliquotas;
  for (size_t i = 1; i <= 16; ++i) {
    const std::string entrada = aliquotas[i];
    if (entrada.size() != 5 || entrada.find_first_not_of("0123456789") != std::string::npos ||
        entrada[0] == '1' || entrada[0] == '2' || entrada == "00000")
      continue;
    const auto naoZeros = std::count_if(entrada.begin() + 1, entrada.end(), [](char c) { return c != '0'; });
    const bool soOTipo = entrada[0] != '0' || naoZeros > 1;
    aliquotas[i].clear();
    if (Passagem() != 2) continue;
    char texto[128];
    std::snprintf(texto, sizeof texto, "aliquota %02zu do cabecalho sem tipo ('%s'%s): campo apagado", i,
                  entrada.c_str(), soOTipo ? "" : " ou livre com digito trocado");
    d.CampoContraditado(texto, inicioTabela + 5 * (i - 1));
  }
}

// inicioCNPJ, fimCNPJ: where the header's CNPJ starts and ends in stream 2.
// serieApagada: the serial was out of its form with the texts in step after it, and blanked.
void LeCabecalhoRZ(Decodificador& d, uint64_t& inicioCNPJ, uint64_t& fimCNPJ, bool& serieApagada) {
  auto& e = kestro::EstadoMFD();
  Dados& dd = e.Dados;
  LeTextosDono(d);
  for (size_t i = 0; i <= 17; ++i) Dados::Atribui(dd.NomesTotalizadores[i], d.Texto(), Dados::kSalaNomeTotalizador);
  for (size_t i = 0; i <= 18; ++i) Dados::Atribui(dd.NomesRelatorios[i], d.Texto(), Dados::kSalaNomeRelatorio);
  dd.NomesFormasPagamento[1] = "Dinheiro";
  // The last names as read: the serial and the texts after it, should text ends be lost before.
  std::array<std::string, 4> ultimosNomes;
  std::string& ultimoNome = ultimosNomes.back();
  for (size_t i = 2; i <= 20; ++i) {
    std::rotate(ultimosNomes.begin(), ultimosNomes.begin() + 1, ultimosNomes.end());
    ultimoNome = d.Texto();
    Dados::Atribui(dd.NomesFormasPagamento[i], ultimoNome, Dados::kSalaNomeForma);
  }
  // The serial and the CNPJ have set forms: a text end lost or made before them shows as the
  // serial a text early or late, and the texts from there on are read back in step.
  const uint64_t inicioSerie = PosicaoFluxo(2);
  std::string serie = d.Texto();
  if (!PareceSerie(serie)) {
    // A control byte added among its characters: without it the serial is in its form.
    std::string sem;
    size_t primeiro = std::string::npos;
    for (size_t i = 0; i < serie.size(); ++i) {
      const auto b = static_cast<unsigned char>(serie[i]);
      if (b < 0x20 || b == 0x7F) primeiro = std::min(primeiro, i);
      else sem += serie[i];
    }
    if (primeiro != std::string::npos && PareceSerie(sem)) {
      d.DanoTextosCabecalho("byte de controle a mais no numero de serie", inicioSerie + primeiro, ": retirado");
      serie = std::move(sem);
    }
  }
  const std::string serieLida = serie;
  inicioCNPJ = PosicaoFluxo(2);
  std::string cnpj = d.Texto();
  fimCNPJ = PosicaoFluxo(2);
  std::string ie;
  bool ieLido = false;
  int desvio = 0;
  std::vector<std::string> cauda;  // the IM, the message and the state code, read already
  std::vector<std::string> depois;  // texts read from the serial's place to the serial found
  if (!PareceSerie(serie) && !d.EntradaEsgotada() && !d.CabecalhoDanificado()) {
    // The serial read a text early: its own text, or the end before it turned into another
    // byte (the last name and the serial read as one).
    const bool serieAntes = PareceSerie(ultimoNome) || (ultimoNome.size() > 20 && PareceSerie(ultimoNome.substr(ultimoNome.size() - 20)));
    // Two to four text ends lost: the serial and the CNPJ among the last names, and the texts
    // after them read in the names' places and the serial's and CNPJ's own (never past the
    // header's: five lost would have taken a document's).
    std::vector<std::string> lidos(ultimosNomes.begin(), ultimosNomes.end());
    lidos.push_back(serie);
    lidos.push_back(cnpj);
    size_t p = 0;
    while (p + 1 < ultimosNomes.size() && !(PareceSerie(lidos[p]) && PareceCNPJ(lidos[p + 1]))) ++p;
    if (p + 1 < ultimosNomes.size() && !serieAntes) {
      desvio = static_cast<int>(ultimosNomes.size() - p);
      serie = lidos[p];
      cnpj = lidos[p + 1];
      // Both before where the serial was sought.
      inicioCNPJ = fimCNPJ = inicioSerie;
      ie = lidos[p + 2];
      ieLido = true;
      cauda.assign(lidos.begin() + static_cast<std::ptrdiff_t>(p) + 3, lidos.end());
      while (cauda.size() < 3) cauda.push_back(d.Texto());
    } else if (serieAntes && PareceCNPJ(serie)) {
      desvio = 1;
      ie = cnpj;
      ieLido = true;
      cnpj = serie;
      serie = ultimoNome.substr(ultimoNome.size() - 20);
      fimCNPJ = inicioCNPJ;
      inicioCNPJ = inicioSerie;
    } else if (PareceSerie(cnpj)) {
      desvio = -1;
      serie = cnpj;
      inicioCNPJ = PosicaoFluxo(2);
      cnpj = d.Texto();
      fimCNPJ = PosicaoFluxo(2);
    } else if (const size_t k = SerieColadaAoCNPJ(serie); k != 0) {
      // The serial's own end lost (turned into another byte, or gone): it and the CNPJ read as
      // one text.
      d.DanoTextosCabecalho("textos do cabecalho desalinhados (o numero de serie e o CNPJ lidos como um texto)",
                             inicioSerie + 20);
      ie = cnpj;
      ieLido = true;
      cnpj = serie.substr(k);
      serie.resize(20);
      fimCNPJ = inicioCNPJ;
      inicioCNPJ = inicioSerie + k;
    } else if (PareceSerie(serie + cnpj)) {
      // A text end made among the serial's characters: the serial read as two texts.
      d.DanoTextosCabecalho("fim de texto a mais no numero de serie", inicioCNPJ - 1, ": retirado");
      serie += cnpj;
      inicioCNPJ = PosicaoFluxo(2);
      cnpj = d.Texto();
      fimCNPJ = PosicaoFluxo(2);
    } else if (const std::string certa = PareceCNPJ(cnpj) ? SeriePeloNome(serie) : std::string(); !certa.empty()) {
      // The CNPJ in its place after it and the serial's places out of form all stated by the
      // capture's name: those bytes were damaged where they stand, and the name restates them.
      size_t k = 0;
      while (serie[k] == certa[k]) ++k;
      d.DanoTextosCabecalho("numero de serie '" + Legivel(serie) + "' fora da forma", inicioSerie + k,
                            ": vale o nome da captura");
      serie = certa;
    } else if (PareceCNPJ(cnpj)) {
      // The CNPJ in its place after it: the texts are in step, and the serial's own bytes were
      // damaged (one lost, or made another). Nothing else states it.
      d.DanoTextosCabecalho("numero de serie '" + Legivel(serie) + "' fora da forma", inicioSerie, ": campo apagado");
      serie.clear();
      serieApagada = true;
    } else {
      // Text ends added before it (a run of bytes 0xFF): the serial and the CNPJ are found again
      // a few texts on, and the names before them read that many places late.
      // Sought in the stream's bytes first: where they are not found, nothing more is read.
      constexpr size_t kMaximoAMais = 32;
      const std::string bruto = LeArquivo(d.fluxo2);
      bool acha = false;
      for (size_t i = PosicaoFluxo(2), n = 0, antes = std::string::npos; i < bruto.size() && n < kMaximoAMais && !acha; ++n) {
        size_t fim = bruto.find('\xFF', i);
        if (fim == std::string::npos) fim = bruto.size();
        acha = antes != std::string::npos && PareceSerie(bruto.substr(antes, i - 1 - antes)) &&
               PareceCNPJ(bruto.substr(i, fim - i));
        antes = i;
        i = fim + 1;
      }
      depois = {serie, cnpj};
      uint64_t inicio = PosicaoFluxo(2);
      for (std::string texto; acha && depois.size() < kMaximoAMais + 2 && !d.EntradaEsgotada(); inicio = PosicaoFluxo(2)) {
        texto = d.Texto();
        if (PareceSerie(depois.back()) && PareceCNPJ(texto)) {
          desvio = -static_cast<int>(depois.size() - 1);
          serie = depois.back();
          cnpj = texto;
          inicioCNPJ = inicio;
          fimCNPJ = PosicaoFluxo(2);
          break;
        }
        depois.push_back(texto);
      }
      if (desvio == 0) depois.clear();
      else depois.pop_back();
    }
  } else if (!PareceCNPJ(cnpj) && !d.EntradaEsgotada() && !d.CabecalhoDanificado()) {
    // The CNPJ's end lost: it and the next text read as one.
    for (const size_t n : {size_t{14}, size_t{18}}) {
      // One character past the form may be one added as well as the end made another before an
      // empty IE: read in step, and the CNPJ and the fields that differ between the two go.
      if (cnpj.size() <= n + 1 || !PareceCNPJ(cnpj.substr(0, n))) continue;
      d.DanoTextosCabecalho("textos do cabecalho desalinhados (o CNPJ e o texto seguinte lidos como um)", inicioCNPJ + n);
      ie = cnpj.substr(n + 1);
      ieLido = true;
      cnpj.resize(n);
      fimCNPJ = inicioCNPJ + n;
      break;
    }
    if (!ieLido) {
      // A text end made among the CNPJ's characters (or right before it): the CNPJ read as two
      // texts.
      ie = d.Texto();
      ieLido = true;
      if (PareceCNPJ(cnpj + ie) && !CNPJDanificadoNoLugar(cnpj)) {
        d.DanoTextosCabecalho("fim de texto a mais no CNPJ do cabecalho", fimCNPJ - 1, ": retirado");
        cnpj += ie;
        fimCNPJ = PosicaoFluxo(2);
        ie = d.Texto();
      }
    }
  }
  if (desvio == 0 && !serieApagada && !d.CabecalhoDanificado()) {
    if (const std::string certa = SerieTrocadaPeloNome(serie); !certa.empty()) {
      size_t k = 0;
      while (serie[k] == certa[k]) ++k;
      d.DanoTextosCabecalho("numero de serie '" + Legivel(serie) + "' trocado", inicioSerie + k,
                            ": vale o nome da captura");
      serie = certa;
    }
  }
  Dados::Atribui(dd.NumeroSerie, serie, Dados::kSalaNumeroSerie);

  // The printer is asked once, by the pass that hands the report.
  if (Passagem() != 1) VerificaImpressoraRZ(dd.NumeroSerie);

  Dados::Atribui(dd.CNPJ, cnpj, Dados::kSalaInscricao);
  Dados::Atribui(dd.IE, ieLido ? ie : d.Texto(), Dados::kSalaInscricao);
  Dados::Atribui(dd.IM, cauda.empty() ? d.Texto() : cauda[0], Dados::kSalaInscricao);
  Dados::Atribui(dd.TextoPromocional, cauda.empty() ? d.Texto() : cauda[1], Dados::kSalaPromocional);
  dd.UFBilhete = cauda.empty() ? d.Texto() : cauda[2];
  if (desvio != 0) {
    if (depois.empty()) depois.push_back(serieLida);
    ApagaTextosIncertos(d, desvio, depois, inicioSerie);
  }
  if (CaudaCabecalhoIncerta() || TextosProvadosAteCNPJ()) {
    // Texts found slipped later, with nothing after the CNPJ that showed them in place (or read
    // past where the damage may be): the header's texts after it may be the next ones'.
    dd.IE.clear();
    dd.IM.clear();
    dd.TextoPromocional.clear();
    dd.UFBilhete.clear();
  }

  const uint64_t inicioModelo = PosicaoFluxo(1);
  // A slip found: the member's header bytes are passed over, the fields read from the block.
  const SlipCabecalho1& slip = SlipCabecalho();
  size_t noBloco = 0;
  if (slip.desvio != 0) {
    char bruto[kTamanhoBufferLeitura];
    Kestro_MFD_LeFluxoNumerico(static_cast<int>(kTamanhoCabecalho1) + slip.desvio, bruto, d.fluxo1.c_str());
  }
  const auto digitos = [&](int n) {
    if (slip.desvio == 0) return d.Digitos(n);
    std::string v = slip.bloco.substr(noBloco, static_cast<size_t>(n));
    noBloco += static_cast<size_t>(n);
    return v;
  };
  const auto numero = [&](int n) { return Kestro_Util_CampoParaInteiro(digitos(n).c_str(), n); };
  const auto digito = [&] {
    const std::string v = digitos(1);
    return v.empty() ? '\0' : v[0];
  };
  const std::string codigo = digitos(5);
  const int32_t modelo = Kestro_Util_CampoParaInteiro(codigo.c_str(), 5);
  bool conhecido = false;
  for (const ModeloRZ& m : kModelosRZ) {
    if (m.codigo == modelo) {
      dd.CodigoImpressora = m.nome;
      dd.GrupoModelo = m.grupo;
      conhecido = true;
    }
  }
  // The records then carry no model name: none is shown rather than a guessed one.
  const bool modeloEmDuvida = std::any_of(CamposEmDuvida().begin(), CamposEmDuvida().end(),
                                          [](const CampoEmDuvida& c) { return c.campo == 0 && !c.certo; });
  for (const CampoEmDuvida& c : CamposEmDuvida())
    if (c.campo == 0 && c.grupo >= 0) dd.GrupoModelo = c.grupo;
  if (!conhecido && !d.CabecalhoDanificado() && !modeloEmDuvida) {
    if (const ModeloRZ* m = ModeloPeloNome(); m != nullptr) {
      // The name was made from this field as it read when the frames were stored.
      dd.CodigoImpressora = m->nome;
      dd.GrupoModelo = m->grupo;
      d.CampoContraditado("codigo de modelo desconhecido '" + Legivel(codigo) + "': vale o do nome da captura (" +
                              std::to_string(m->codigo) + ")",
                          inicioModelo);
    } else {
      d.ValorDesconhecido("codigo de modelo", codigo, inicioModelo);
    }
  }
  dd.CampoImpressoraZ = digitos(6);
  dd.Flags[0] = digito();
  dd.Flags[1] = digito();
  dd.DigitoZ1 = digitos(1);
  dd.DigitoZ2 = digitos(1);
  dd.NumeroECF = digitos(3);
  auto& c = e.Contadores;
  c.COO = numero(6);
  const std::string gnf = digitos(6);
  c.GNF = Kestro_Util_CampoParaInteiro(gnf.c_str(), 6);
  e.TextosCont.GNF = gnf;
  c.GRG = numero(6);
  c.CCF = numero(6);
  dd.Versao = digitos(6);
  EstadoDecodificadorRZ().ByteCasasDecimais = slip.desvio == 0 ? PosicaoFluxo(1) : UINT64_MAX;
  dd.CasasDecimais[0] = digito();
  dd.CasasDecimais[1] = digito();
  const uint64_t inicioTabela = PosicaoFluxo(1);
  for (size_t i = 1; i <= 16; ++i) dd.TabelaAliquotas[i] = digitos(5);
  if (slip.desvio == 0) ApagaAliquotasSemTipo(d, inicioTabela);
  dd.GTInicioDia = digitos(18);
  dd.GTTrabalho = dd.GTInicioDia;
  digitos(1);
  // Fields in doubt are not handed as the printer's; counters and the fields the reading of
  // documents takes keep the digit made, their documents withdrawn.
  for (const CampoEmDuvida& c : CamposEmDuvida()) {
    if (c.certo) continue;
    switch (c.campo) {
      case 0: dd.CodigoImpressora.clear(); break;
      case 1: dd.CampoImpressoraZ.clear(); break;
      case 2: dd.Flags[0] = '\0'; break;
      case 3: dd.Flags[1] = '\0'; break;
      case 4: dd.DigitoZ1.clear(); break;
      case 5: dd.DigitoZ2.clear(); break;
      case 6: dd.NumeroECF.clear(); break;
      case 11: dd.Versao.clear(); break;
      case 13:
        // (With every document withdrawn, a blank rate would only have each coupon warn of it.)
        if (!c.slip || !SlipTiraTodos()) dd.TabelaAliquotas[static_cast<size_t>((c.byte - 50) / 5 + 1)].clear();
        break;
      default: break;
    }
  }
}

// ---- helpers of the records ----

std::string DataHora(Decodificador& d) {
  std::string carimbo = d.Carimbo();
  Kestro_MFD_SegundosParaDataHora(carimbo);
  return carimbo;
}

std::string Decimal(int32_t valor) {
  std::string out;
  Kestro_MFD_FormataInteiro(valor, out);
  return out;
}

std::string Formatado(const char* formato, int32_t valor) {
  char texto[32];
  std::snprintf(texto, sizeof texto, formato, valor);
  return texto;
}

void Separador(const Decodificador& d) { EscreveLinha(d.pasta, kestro::EstadoMFD().LinhaSeparadora); }

void Centralizada(const Decodificador& d, std::string texto) { Kestro_MFD_LinhaCentralizada(d.pasta, texto); }

std::string Maiusculas(std::string texto) {
  for (char& c : texto) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) c = static_cast<char>(u - 32);  // Windows-1252
  }
  return texto;
}

// The open record was withdrawn for an index of two digits outside its table (not for a byte that
// is no digit): read as a record of another type, those digits may be right.
bool& IndiceDeDigitosForaDaTabela() {
  static bool fora = false;
  return fora;
}

// Name of a payment index: "Dinheiro" for 1, else its slot; none for an index outside the table.
std::string NomeForma(Decodificador& d, int tipo, const std::string& digitos) {
  const int32_t indice = Kestro_Util_CampoParaInteiro(digitos.c_str(), 2);
  if (indice == 1) return "Dinheiro";
  if (digitos.size() != 2 || indice < 1 || indice > 20) {
    IndiceDeDigitosForaDaTabela() = digitos.size() == 2 && digitos.find_first_not_of("0123456789") == std::string::npos;
    d.IndiceInvalido(tipo, "forma de pagamento", digitos, PosicaoFluxo(1) - digitos.size());
    return {};
  }
  return kestro::EstadoMFD().Dados.NomesFormasPagamento[static_cast<size_t>(indice)];
}

void LinhaCDC(const Decodificador& d, bool rotulo) {
  const int32_t cdc = kestro::EstadoMFD().Contadores.CDC;
  EscreveLinha(d.pasta, Formatado(rotulo ? "CDC:%04i" : "%04i", cdc));
}

// ---- records ----

constexpr const char* kTituloReducaoZ = "              R_E_D_U_Ç_Ã_O_ _Z_";

void ZeraAposReducao() {
  auto& e = kestro::EstadoMFD();
  e.ContadoresCER.fill(0);
  Kestro_MFD_IniciaGuardaTextos();
}

// Type 2 reductions (stream-1 offset of their type) right after which the first pass found
// damage: a type 3 read as one leaves its 4 CRZ digits to be read as what follows.
std::vector<uint64_t>& ReducoesAntesDoDano() {
  static std::vector<uint64_t> reducoes;
  return reducoes;
}

// Without marks a record withdrawn for its fields alone (digits that are none, an index out
// of its table) was read whole at its set widths: unless the damage was a byte lost or added,
// the next record starts where it ended. The first pass reads on after it, and what it reads
// from there stands only if nothing else is damaged, every time stamp follows the one before,
// and the two streams end together (stream 1 at a record's end, stream 2 read to its last
// text): the count of texts the records took is then the one the printer wrote. Otherwise the
// first pass is read again, ending at that record as before.
struct LeituraAposDano {
  std::vector<uint64_t> registros;  // the records read on after (stream-1 offsets of their types)
  std::vector<uint64_t> reducoes;   // type 2 reductions noted before them as maybe misread
  bool falhou = false;              // damage of another kind since
  bool fimConjunto = false;         // the streams ended together
};
LeituraAposDano& AposDano() {
  static LeituraAposDano a;
  return a;
}
// Records after which the first pass found the streams not in step (not read on again), and
// those after which reading went on and stood (the second pass reads on after them).
std::vector<uint64_t>& DanosRecusados() {
  static std::vector<uint64_t> v;
  return v;
}
std::vector<uint64_t>& DanosSeguidos() {
  static std::vector<uint64_t> v;
  return v;
}
// Stream-2 bytes that stand for the texts of a damaged block of the scan (see
// Decodificador::TextosPerdidosEntre); and where the first pass found the records' end in
// stream 2 (fim: it reached the end of stream 1).
struct Lacuna {
  uint64_t de = 0, ate = 0;
};
Lacuna& LacunaTextos() {
  static Lacuna l;
  return l;
}
// A text end of stream 2 put back: where the text it ends starts, and the byte.
struct FimReparado {
  uint64_t inicio = 0, byte = UINT64_MAX;
};
FimReparado& FimDeTextoReparado() {
  static FimReparado f;
  return f;
}
struct FimDosRegistros {
  bool fim = false;
  uint64_t posicao2 = 0;
};
FimDosRegistros& FimRegistros() {
  static FimDosRegistros f;
  return f;
}
// Stream 2 shown cut on a text's end by a first pass (Decodificador::FimEmFimDeTexto): the
// passes after it read the texts before it as in place.
uint64_t& CorteEmFimDeTexto() {
  static uint64_t byte = UINT64_MAX;
  return byte;
}

// Trial readings (below) do not read on after damage: they must read clean.
bool& SemLeituraAposDano() {
  static bool sem = false;
  return sem;
}

// Where the first pass ended at damage: the record it was found in, or the type that is none.
struct DanoFinal {
  uint64_t inicio = UINT64_MAX;  // the record's type
  uint64_t ate = 0;              // where stream 1 stood when the damage was found
  bool tipo = false;             // a type that is none stood there
  uint64_t anterior = 0;         // where the record before it started (0: none)
  int tipoAnterior = 0;
  bool anteriorEmPasso = false;  // that record a coupon whose closing showed it read in place
  uint64_t provado = 0;          // the last coupon before it read in place, or the first record (0: none)
};
DanoFinal& FimNoDano() {
  static DanoFinal d;
  return d;
}
// Coupons of the first pass whose closing showed their stream-1 fields read in place
// (EstadoRZ::FechamentoConferido).
std::vector<uint64_t>& CuponsEmPasso() {
  static std::vector<uint64_t> v;
  return v;
}
// A coupon that stream 1 ended right after, cut before its reduction: the record cut off may
// have been its cancellation, which the printer writes directly after the coupon it cancels.
uint64_t& CupomAntesDoCorte() {
  static uint64_t inicio = UINT64_MAX;
  return inicio;
}
// A reduction read whole and in step, with bytes after it too few for a type: the report ends
// with its reduction, so they are no record cut off but a byte added that it read a digit off.
uint64_t& ReducaoAntesDoCorte() {
  static uint64_t inicio = UINT64_MAX;
  return inicio;
}
bool Contem(const std::vector<uint64_t>& v, uint64_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
// The last record the first pass started with nothing found wrong before it.
uint64_t& UltimoInicioLimpo() {
  static uint64_t inicio = 0;
  return inicio;
}

void AnotaFimNoDano(uint64_t inicio, bool tipo, const Decodificador::Julgamento* j) {
  if (Passagem() != 1 || FimNoDano().inicio != UINT64_MAX) return;
  uint64_t anterior = 0, provado = 0;
  int tipoAnterior = 0;
  if (j != nullptr)
    for (const auto& r : j->registros)
      if (r.inicio < inicio) {
        if (provado == 0 || Contem(CuponsEmPasso(), r.inicio)) provado = r.inicio;
        anterior = r.inicio;
        tipoAnterior = r.tipo;
      }
  const bool emPasso = anterior != 0 && Contem(CuponsEmPasso(), anterior);
  FimNoDano() = {inicio, PosicaoFluxo(1), tipo, anterior, tipoAnterior, emPasso, provado};
}

// Where each record the first pass read stood in both streams, and its stamp (0: none): a record
// read twice, its bytes repeated, is found from them.
struct ExtensaoLida {
  uint64_t inicio, fim, inicio2, fim2, carimbo;
  int tipo;
};
std::vector<ExtensaoLida>& ExtensoesLidas() {
  static std::vector<ExtensaoLida> v;
  return v;
}
// A stretch of stream 1 read twice and dropped (the copy: its second time), with the texts of
// stream 2 read twice with it (none: tamanho2 0), as the members have them.
struct CopiaDescartada {
  uint64_t byte = UINT64_MAX, tamanho = 0;
  uint64_t byte2 = 0, tamanho2 = 0;
  // Neither way read both streams in step to their ends (other damage): the documents that took
  // texts from the copy's place on are withdrawn.
  bool emDuvida = false;
};
CopiaDescartada& CopiaLida() {
  static CopiaDescartada c;
  return c;
}

// A byte of stream 1 put right: the record it was in is withdrawn, and the second pass says
// where the byte was.
struct Reparo {
  uint64_t registro = UINT64_MAX;  // the record's type (in both streams 1: before the byte)
  uint64_t byte = 0;               // the damaged byte, of the member
  std::string como;
  uint64_t anterior = UINT64_MAX;  // the record before it, withdrawn too
  std::vector<uint64_t> outros;    // records the byte may have been in by other trials (repaired stream)
  // Trials that read the record as types stepping other counters: the counters after it in doubt
  // (ContadoresNumerados bits), and whether one read it as a coupon cancellation.
  uint8_t contadoresEmDuvida = 0;
  bool cancelamentoEmDuvida = false;
  int64_t cooAnterior = -1;  // the COO of the record before, where it goes too (second pass)
  // The byte put right in the stream the trials read (1: a digit put in before it, -1: dropped),
  // and whether the rest was read in step only up to the next damage, which is handled on its own.
  uint64_t editado = 0;
  int64_t desvio = 0;
  bool parcial = false;
};
Reparo& ReparoAtual() {
  static Reparo r;
  return r;
}
// The bytes put right, in the order they were (each in the stream the one before left), and
// the records each withdrew, as the last stream has them.
std::vector<Reparo>& Reparos() {
  static std::vector<Reparo> r;
  return r;
}
std::vector<std::pair<uint64_t, int64_t>>& Edicoes() {
  static std::vector<std::pair<uint64_t, int64_t>> e;
  return e;
}
// A place of the last stream put right as the member has it.
uint64_t NoMembro(uint64_t p) {
  const auto& edicoes = Edicoes();
  for (size_t i = edicoes.size(); i-- > 0;) {
    const auto [byte, desvio] = edicoes[i];
    if (desvio > 0 && p > byte) p -= static_cast<uint64_t>(desvio);
    else if (desvio < 0 && p >= byte) p += static_cast<uint64_t>(-desvio);
  }
  return p;
}
// ... and a place before the last byte put right as the stream after it has it.
uint64_t Adiante(uint64_t p) {
  const auto& edicoes = Edicoes();
  if (!edicoes.empty() && p > edicoes.back().first) p = static_cast<uint64_t>(static_cast<int64_t>(p) + edicoes.back().second);
  return p;
}
// Warnings of the second pass that name the member's bytes already (the bytes put right).
std::vector<size_t>& AvisosNoMembro() {
  static std::vector<size_t> v;
  return v;
}
// A warning's bytes of stream 1 (after its member's mark: "byte N", "bytes A a B", "bytes A e B")
// as the member has them.
std::string BytesNoMembro(const std::string& aviso) {
  const auto digito = [&aviso](size_t i) { return i < aviso.size() && static_cast<unsigned char>(aviso[i] - '0') < 10; };
  std::string texto;
  size_t i = 0;
  while (i < aviso.size()) {
    const size_t marca = aviso.find('\x01', i);
    if (marca == std::string::npos) {
      texto += aviso.substr(i);
      break;
    }
    texto += aviso.substr(i, marca + 1 - i);
    i = marca + 1;
    const size_t fim = std::min(aviso.find('\x01', i), aviso.find('\x02', i));
    size_t onde = aviso.find("byte", i);
    if (onde == std::string::npos || onde >= fim) continue;
    onde += aviso.compare(onde, 5, "bytes") == 0 ? 5 : 4;
    texto += aviso.substr(i, onde - i);
    i = onde;
    for (int n = 0; n < 2 && i < aviso.size() && aviso[i] == ' ' && digito(i + 1); ++n) {
      size_t k = i + 1;
      uint64_t valor = 0;
      for (; digito(k); ++k) valor = valor * 10 + static_cast<uint64_t>(aviso[k] - '0');
      texto += " " + std::to_string(NoMembro(valor));
      i = k;
      if (n == 0 && (aviso.compare(i, 3, " a ") == 0 || aviso.compare(i, 3, " e ") == 0) && digito(i + 3)) {
        texto += aviso.substr(i, 2);
        i += 2;
      }
    }
  }
  return texto;
}

// Time stamps of the records the first pass kept: where the record starts, its type, its stamp
// and the moment it closed (a coupon's stamp and duration; the stamp for the others).
struct CarimboLido {
  uint64_t inicio;
  int tipo;
  uint64_t carimbo;
  uint64_t fechamento;
};
std::vector<CarimboLido>& CarimbosLidos() {
  static std::vector<CarimboLido> carimbos;
  return carimbos;
}
// ... and those found out of order with their neighbours (sorted starts).
std::vector<uint64_t>& CarimbosForaDeOrdem() {
  static std::vector<uint64_t> fora;
  return fora;
}

// ... of them, those dated days off the day of the records around them (sorted starts).
std::vector<uint64_t>& CarimbosForaDoDia() {
  static std::vector<uint64_t> fora;
  return fora;
}

// A credit or debit voucher copy that a later reversal with nothing to reverse puts in doubt.
uint64_t& CopiaEmDuvida() {
  static uint64_t inicio = UINT64_MAX;
  return inicio;
}

// Records lost whole (a type that is none) whose type text is one byte away from no coupon
// cancellation's: with one byte damaged, the record there cancelled nothing.
std::vector<uint64_t>& PerdidosSemCancelamento() {
  static std::vector<uint64_t> perdidos;
  return perdidos;
}
bool PodeSerCancelamento(const std::string& tipo) {
  constexpr std::string_view kCancelamento = "029";
  if (tipo.size() != kCancelamento.size()) return true;
  // Two bytes that are no digit: more than one byte went wrong there, and nothing shows what.
  if (std::count_if(tipo.begin(), tipo.end(), [](char c) { return static_cast<unsigned char>(c - '0') > 9; }) >= 2)
    return true;
  int diferentes = 0;
  for (size_t i = 0; i < tipo.size(); ++i) diferentes += tipo[i] != kCancelamento[i] ? 1 : 0;
  return diferentes <= 1;
}
// ... or, with a byte lost or added in it or in the record before it, read a place off: "29?",
// "09?", "02?" (a byte lost), "?02", "0?2" (one added), "9??" (two lost).
bool PodeSerCancelamentoDeslocado(const std::string& tipo) {
  if (tipo.size() != 3) return true;
  const auto forma = [&tipo](const char* f) {
    for (size_t i = 0; i < 3; ++i)
      if (f[i] != '?' && f[i] != tipo[i]) return false;
    return true;
  };
  return forma("29?") || forma("09?") || forma("02?") || forma("?02") || forma("0?2") || forma("9??");
}

// The printer stamps its records in the order it writes them, and closes each before it opens
// the next. Between two reductions it writes one day's documents (to the early hours of the
// next): the first or the last of such a stretch dated days off the two next to it, which
// agree, was misread even in order. (A reduction may come days later; the clock may be set
// under intervention.) Those are set aside; of the others, two neighbours out of order show a
// digit misread in one of them: the one whose removal leaves its neighbours in order, or both
// when nothing shows which. The clock may be set under intervention (types 4 and 6): stamps
// are not compared across one.
void ConfereOrdemCarimbos() {
  const auto& todos = CarimbosLidos();
  auto& foraDoDia = CarimbosForaDoDia();
  foraDoDia.clear();
  const auto dia = [&](size_t i) { return static_cast<int64_t>(todos[i].carimbo / 86400); };
  const auto perto = [&](size_t i, size_t k) { return std::abs(dia(i) - dia(k)) <= 1; };
  for (size_t i = 0; i < todos.size();) {
    size_t fim = i;
    while (fim < todos.size() && todos[fim].tipo != 2 && todos[fim].tipo != 3 && todos[fim].tipo != 4 &&
           todos[fim].tipo != 6)
      ++fim;
    if (fim - i >= 3) {
      if (perto(i + 1, i + 2) && !perto(i, i + 1) && !perto(i, i + 2)) foraDoDia.push_back(todos[i].inicio);
      if (perto(fim - 2, fim - 3) && !perto(fim - 1, fim - 2) && !perto(fim - 1, fim - 3))
        foraDoDia.push_back(todos[fim - 1].inicio);
    }
    i = fim + 1;
  }
  std::sort(foraDoDia.begin(), foraDoDia.end());
  std::vector<CarimboLido> c;
  c.reserve(todos.size());
  for (const CarimboLido& x : todos)
    if (!std::binary_search(foraDoDia.begin(), foraDoDia.end(), x.inicio)) c.push_back(x);
  auto& fora = CarimbosForaDeOrdem();
  fora.clear();
  size_t inicio = 0;
  while (inicio < c.size()) {
    size_t fim = inicio;
    while (fim < c.size() && c[fim].tipo != 4 && c[fim].tipo != 6) ++fim;
    for (size_t i = inicio; i + 1 < fim; ++i) {
      if (c[i].carimbo <= c[i + 1].carimbo) continue;
      bool semSegundo = i + 2 >= fim || c[i].carimbo <= c[i + 2].carimbo;
      // Nothing before the first of a stretch dates it: its removal always leaves order.
      bool semPrimeiro = i == inicio || c[i - 1].carimbo <= c[i + 1].carimbo;
      if (semPrimeiro && semSegundo) {
        // Either removal leaves the stamps in order: the closings may still tell. Read right,
        // the first closes before the second opens, and the second, as long as it lasted, ends
        // before the record after the next opens; read right, the second leaves room before it
        // for the first, as long as it lasted, after the record before the first closed. The
        // one whose misreading leaves no such room was read right.
        const auto dura = [&](size_t k) { return c[k].fechamento - c[k].carimbo; };
        bool primeiroFechaTarde = i + 2 < fim && c[i].fechamento + dura(i + 1) > c[i + 2].carimbo;
        bool segundoAbreCedo = i > inicio && c[i - 1].fechamento + dura(i) > c[i + 1].carimbo;
        // One dated days off the two around it, which agree, with no reduction to part the
        // days, was misread.
        const auto reducao = [&](size_t k) { return c[k].tipo == 2 || c[k].tipo == 3; };
        const auto diaDe = [&](size_t k) { return static_cast<int64_t>(c[k].carimbo / 86400); };
        const auto foraEntre = [&](size_t k) {
          const auto longe = [&](size_t a, size_t b) { return std::abs(diaDe(a) - diaDe(b)) > 1; };
          return !longe(k - 1, k + 1) && longe(k, k - 1) && longe(k, k + 1) && !reducao(k - 1) && !reducao(k) &&
                 !reducao(k + 1);
        };
        if (i + 2 < fim && foraEntre(i + 1)) primeiroFechaTarde = false, segundoAbreCedo = true;
        else if (i > inicio && foraEntre(i)) primeiroFechaTarde = true, segundoAbreCedo = false;
        if (primeiroFechaTarde != segundoAbreCedo) {
          semPrimeiro = primeiroFechaTarde;
          semSegundo = segundoAbreCedo;
        }
      }
      if (semPrimeiro || !semSegundo) fora.push_back(c[i].inicio);
      if (semSegundo || !semPrimeiro) fora.push_back(c[i + 1].inicio);
    }
    inicio = fim + 1;
  }
  fora.insert(fora.end(), foraDoDia.begin(), foraDoDia.end());
  std::sort(fora.begin(), fora.end());
  fora.erase(std::unique(fora.begin(), fora.end()), fora.end());
}

void Reducao(Decodificador& d, const std::string& dataHora, uint64_t inicio) {
  auto& e = kestro::EstadoMFD();
  auto& rz = EstadoDecodificadorRZ();
  const auto& antesDoDano = ReducoesAntesDoDano();
  if (e.TipoRegistro == 2 && Passagem() == 2 &&
      std::find(antesDoDano.begin(), antesDoDano.end(), inicio) != antesDoDano.end())
    d.ValorImpossivel("reducao Z seguida de dano", inicio);
  // A type 2 states no CRZ: it carries the one the printer or the last type 3 gave, or none,
  // and that is no damage. A type 3 states the printer's count of its reductions, which never
  // reads 0 and steps by one from the last one stated (a type 2 between may have stepped it
  // unseen): another is damage.
  if (e.TipoRegistro == 2) {
    if (!d.RegistroRetirado()) ++rz.ReducoesSemCRZ;
  } else {
    const auto crz = static_cast<int32_t>(std::strtol(e.TextosCont.CRZ.c_str(), nullptr, 10));
    const bool foraDePasso =
        rz.CRZReducao != 0 && (crz <= rz.CRZReducao || crz > rz.CRZReducao + 1 + rz.ReducoesSemCRZ);
    if (Passagem() != 1 && (crz == 0 || foraDePasso)) {
      char texto[96];
      if (crz == 0) std::snprintf(texto, sizeof texto, "reducao Z sem CRZ");
      else std::snprintf(texto, sizeof texto, "reducao Z com CRZ %06d apos a de CRZ %06d", crz, rz.CRZReducao % 1000000);
      d.ValorImpossivel(texto, inicio);
    } else if (!d.RegistroRetirado()) {
      rz.CRZReducao = crz;
      rz.ReducoesSemCRZ = 0;
    }
  }
  d.Item(2, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, e.TextosCont.CRZ});
  ZeraAposReducao();
}

void Registro02(Decodificador& d) {
  const uint64_t inicio = PosicaoFluxo(1) - 3;
  const std::string dataHora = DataHora(d);
  Kestro_MFD_GravaLinha(d.pasta.c_str(), kTituloReducaoZ);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  Reducao(d, dataHora, inicio);
}

void Registro03(Decodificador& d) {
  const uint64_t inicio = PosicaoFluxo(1) - 3;
  const std::string dataHora = DataHora(d);
  const std::string crz = d.Digitos(4);
  EscreveLinha(d.pasta, kTituloReducaoZ);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  kestro::EstadoMFD().TextosCont.CRZ = "00" + crz;
  Reducao(d, dataHora, inicio);
}

void LeituraX(Decodificador& d, int tipo) {
  const std::string dataHora = DataHora(d);
  Separador(d);
  EscreveLinha(d.pasta, "              L_E_I_T_U_R_A_ _X_                ");
  if (tipo == 4) EscreveLinha(d.pasta, "            ENTRADA EM INTERVENÇÃO         ");
  if (tipo == 6) EscreveLinha(d.pasta, "             SAÍDA DE INTERVENÇÃO                 ");
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  const auto& t = kestro::EstadoMFD().TextosCont;
  d.Item(48, {dataHora, t.GNF, t.COO});
}
void Registro04(Decodificador& d) { LeituraX(d, 4); }
void Registro06(Decodificador& d) { LeituraX(d, 6); }
void Registro48(Decodificador& d) { LeituraX(d, 48); }

// Type 13: an empty name stays empty in this layout.
void Registro13RZ(Decodificador& d) {
  const uint64_t byte = PosicaoFluxo(1);
  const std::string digitos = d.Digitos(2);
  const std::string nome = d.Texto();
  const int32_t slot = Kestro_Util_CampoParaInteiro(digitos.c_str(), 2);
  if (digitos.size() != 2 || slot < 0 || slot > 20) {
    d.IndiceInvalido(13, "nome", digitos, byte);
    d.Item(13, {digitos, nome});
    return;
  }
  std::string& campo = kestro::EstadoMFD().Dados.NomesRelatorios[static_cast<size_t>(slot)];
  d.GuardaSlot(campo);
  Dados::Atribui(campo, nome, Dados::kSalaNomeRelatorio);
  d.Item(13, {digitos, campo});
}

void Registro27(Decodificador& d) {
  const std::string dataHora = DataHora(d);
  Separador(d);
  EscreveLinha(d.pasta, "                CUPOM ADICIONAL                 ");
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  const auto& t = kestro::EstadoMFD().TextosCont;
  d.Item(27, {dataHora, t.GNF, t.COO});
}

void Registro29(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  const std::string dataHora = DataHora(d);
  Kestro_MFD_IncrementaContador(1);
  if (Kestro_Util_CampoParaInteiro(e.Dados.Versao.c_str(), 6) < 10500) {
    Kestro_MFD_IncrementaContador(3);
  } else {
    e.TextosCont.CCF = Formatado("%06i", e.Contadores.CCF);
  }
  Kestro_MFD_IncrementaContador(6);
  EscreveLinha(d.pasta, "           C_U_P_O_M_ _F_I_S_C_A_L_               ");
  EscreveLinha(d.pasta, "           C_A_N_C_E_L_A_M_E_N_T_O_               ");
  Kestro_MFD_CabecalhoCCF(dataHora, d.pasta);
  d.Item(29, {dataHora, e.TextosCont.CCF, e.TextosCont.COO});
}

void ItemVoucher(Decodificador& d, int codigo, const std::string& dataHora) {
  const auto& e = kestro::EstadoMFD();
  d.Item(codigo, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, Formatado("%04i", e.Contadores.CDC)});
}

// Types 31 and 32: first copy of a credit or debit voucher.
void PrimeiraVia(Decodificador& d) {
  auto& rz = EstadoDecodificadorRZ();
  rz.FormaPagamentoVoucher.clear();
  rz.ViaVoucher.clear();
  Separador(d);
  EscreveLinha(d.pasta, "          COMPROVANTE CRÉDITO OU DÉBITO           ");
  const std::string dataHora = DataHora(d);
  const std::string nome = NomeForma(d, 31, d.Digitos(2));
  rz.FormaPagamentoVoucher = nome;
  rz.ViaVoucher = "1ª VIA";
  Centralizada(d, nome);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  ++kestro::EstadoMFD().Contadores.CDC;
  LinhaCDC(d, true);
  ItemVoucher(d, 31, dataHora);
}

void Registro33(Decodificador& d) {
  auto& rz = EstadoDecodificadorRZ();
  Separador(d);
  EscreveLinha(d.pasta, "          COMPROVANTE CRÉDITO OU DÉBITO             ");
  const std::string dataHora = DataHora(d);
  const std::string nome = NomeForma(d, 33, d.Digitos(2));
  rz.FormaPagamentoVoucher = nome;
  Centralizada(d, Maiusculas(nome));
  EscreveLinha(d.pasta, "                      2ª VIA");
  rz.ViaVoucher = "2ª VIA";
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  LinhaCDC(d, true);
  ItemVoucher(d, 33, dataHora);
}

void Registro35(Decodificador& d) {
  const auto& rz = EstadoDecodificadorRZ();
  Separador(d);
  EscreveLinha(d.pasta, "          COMPROVANTE CRÉDITO OU DÉBITO             ");
  const std::string dataHora = DataHora(d);
  Centralizada(d, Maiusculas(rz.FormaPagamentoVoucher));
  Centralizada(d, "REIMPRESSÃO");
  Centralizada(d, rz.ViaVoucher);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  LinhaCDC(d, false);
  ItemVoucher(d, 33, dataHora);
}

void Registro37(Decodificador& d) {
  const auto& rz = EstadoDecodificadorRZ();
  Separador(d);
  EscreveLinha(d.pasta, "     COMPROVANTE CRÉDITO OU DÉBITO ESTORNO          ");
  Centralizada(d, rz.FormaPagamentoVoucher);
  const std::string dataHora = DataHora(d);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  ++kestro::EstadoMFD().Contadores.CDC;
  LinhaCDC(d, true);
  d.Pula({2});
  ItemVoucher(d, 37, dataHora);
}

// Non-fiscal documents with a title only: 38, 39, 41, 43, 57.
struct TituloNaoFiscal {
  int tipo;
  const char* titulo;
  bool separador;
  int item;
};

constexpr std::array<TituloNaoFiscal, 5> kNaoFiscais{{
    {38, " C_O_M_P_R_O_V_A_N_T_E__N_Ã_O__F_I_S_C_A_L ", true, 38},
    {39, "     COMPROVANTE NÃO FISCAL CANCELAMENTO", true, 39},
    {41, "     COMPROVANTE NÃO FISCAL - SANGRIA", false, 41},
    {43, "     ESTORNO DE MEIO DE PAGAMENTO", true, 43},
    {57, "  COMPROVANTE NÃO FISCAL - SUPRIMENTO", false, 41},
}};

void NaoFiscal(Decodificador& d) {
  const int tipo = kestro::EstadoMFD().TipoRegistro;
  for (const TituloNaoFiscal& n : kNaoFiscais) {
    if (n.tipo != tipo) continue;
    const std::string dataHora = DataHora(d);
    if (n.separador) Separador(d);
    EscreveLinha(d.pasta, n.titulo);
    Kestro_MFD_IncrementaContador(1);
    Kestro_MFD_IncrementaContador(2);
    Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
    if (tipo == 43) Kestro_MFD_LinhasPromocionais(d.pasta);
    const auto& t = kestro::EstadoMFD().TextosCont;
    d.Item(n.item, {dataHora, t.GNF, t.COO});
  }
}

void Registro45(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  Separador(d);
  EscreveLinha(d.pasta, "              RELATÓRIO GERENCIAL");
  const std::string dataHora = DataHora(d);
  const uint64_t byte = PosicaoFluxo(1);
  const std::string digitos = d.Digitos(2);
  const int32_t indice = Kestro_Util_CampoParaInteiro(digitos.c_str(), 2);
  std::string nome;
  if (indice == 1) {
    nome = "G_e_r_e_n_c_i_a_l_ _X_";
  } else if (digitos.size() == 2 && indice >= 2 && indice <= 21) {
    nome = e.Dados.NomesRelatorios[static_cast<size_t>(indice - 1)];
  } else {
    IndiceDeDigitosForaDaTabela() = digitos.size() == 2 && digitos.find_first_not_of("0123456789") == std::string::npos;
    d.IndiceInvalido(45, "relatorio", digitos, byte);
  }
  Centralizada(d, nome);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  Kestro_MFD_IncrementaContador(4);
  Kestro_MFD_IncrementaContador(8);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  char linha[48];
  std::snprintf(linha, sizeof linha, "GRG:%06i CER:%04i", e.Contadores.GRG, e.Contadores.CER);
  EscreveLinha(d.pasta, linha);
  d.Item(45, {dataHora, e.TextosCont.GNF, e.TextosCont.COO, Decimal(e.Contadores.GRG)});
}

void Registro46(Decodificador& d) {
  Separador(d);
  EscreveLinha(d.pasta, " L_E_I_T_U_R_A_ _M_E_M_Ó_R_I_A_ _F_I_S_C_A_L_");
  Kestro_MFD_IncrementaContador(1);
  const std::string dataHora = DataHora(d);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  const auto& t = kestro::EstadoMFD().TextosCont;
  d.Item(46, {dataHora, t.GNF, t.COO});
}

void Registro51RZ(Decodificador&) { Kestro_MFD_IniciaGuardaTextos(); }

// Type 53: one flag per programmed table to reset; no item in this layout.
void Registro53RZ(Decodificador& d) {
  Dados& dd = kestro::EstadoMFD().Dados;
  std::array<bool, 6> marcado{};
  bool foraDeForma = false;
  for (bool& m : marcado) {
    const std::string marca = d.Digitos(1);
    m = marca == "1";
    foraDeForma = foraDeForma || (marca.size() == 1 && marca != "0" && !m);
  }
  // A trial that reads a mark other than 0 or 1 read a register out of other records' digits.
  if (foraDeForma && SemLeituraAposDano()) d.ValorImpossivel("marca do registro 053 fora de forma", PosicaoFluxo(1));
  if (marcado[0]) dd.NumeroECF = "001";
  if (marcado[2]) {
    for (size_t i = 1; i <= 16; ++i) dd.TabelaAliquotas[i].clear();
  }
  if (marcado[3]) {
    for (auto& n : dd.NomesFormasPagamento) n.clear();
    dd.NomesFormasPagamento[1] = "Dinheiro";
    dd.NomesFormasPagamento[21] = "TROCO";
  }
  if (marcado[4]) {
    for (auto& n : dd.NomesTotalizadores) n.clear();
  }
  if (marcado[5]) {
    for (auto& n : dd.NomesRelatorios) n.clear();
    dd.NomesRelatorios[1] = "Gerencial X";
  }
}

void Registro56RZ(Decodificador& d) {
  Dados::Atribui(kestro::EstadoMFD().Dados.TextoPromocional, d.Texto(), Dados::kSalaPromocional);
}

void Registro70RZ(Decodificador& d) { kestro::EstadoMFD().Dados.GrupoModelo = d.Digitos(1) == "1" ? 1 : 0; }

void Cupom(Decodificador& d) { RegistroCupomRZ(d, kestro::EstadoMFD().TipoRegistro); }

// What the report read so far lets a record change: a copy or reprint of a credit or debit
// voucher needs a voucher before it, a reversal a voucher not yet reversed (it reverses the
// last), a non-fiscal cancellation a non-fiscal voucher not yet cancelled, and a coupon
// cancellation a coupon not yet cancelled (before the report's first record nothing is known).
// A type read where it has nothing to change was misread from another of the table.
struct ContextoRZ {
  bool voucher = false, cupom = true, estornavel = true;
  int naoFiscais = 0;             // non-fiscal vouchers not yet cancelled
  uint64_t copia = UINT64_MAX;    // the first copy read since the last voucher or reversal
};
ContextoRZ& Contexto() {
  static ContextoRZ c;
  return c;
}
const char* TipoForaDeLugar(int tipo) {
  const ContextoRZ& c = Contexto();
  if ((tipo == 33 || tipo == 35) && !c.voucher) return "via de comprovante de credito ou debito sem comprovante antes";
  if (tipo == 37 && !c.estornavel) return "estorno de comprovante de credito ou debito sem comprovante a estornar";
  if (tipo == 39 && c.naoFiscais <= 0) return "cancelamento de comprovante nao fiscal sem comprovante antes";
  if (tipo == 29 && !c.cupom) return "cancelamento de cupom sem cupom antes";
  return nullptr;
}
void AnotaContexto(int tipo, uint64_t inicio) {
  ContextoRZ& c = Contexto();
  if (tipo == 31 || tipo == 32 || tipo == 37) {
    c.estornavel = tipo != 37;
    c.copia = UINT64_MAX;
  }
  if ((tipo == 33 || tipo == 35) && c.copia == UINT64_MAX) c.copia = inicio;
  if (tipo == 31 || tipo == 32 || tipo == 37) c.voucher = true;
  if (tipo == 38 || tipo == 41 || tipo == 43 || tipo == 57) ++c.naoFiscais;
  if (tipo == 26 || tipo == 62) c.cupom = true;
  if (tipo == 29) c.cupom = false;
  // A voucher is cancelled once: each cancellation takes one of those before it.
  if (tipo == 39) --c.naoFiscais;
}

// The counters whose values a document of the type carries (bits of Leitura::contadores' order:
// COO, GNF, GRG, CCF, CDC, CRZ); none for the registers.
constexpr uint8_t kCOO = 1, kGNF = 2, kGRG = 4, kCCF = 8, kCDC = 16, kCRZ = 32;
// Short records: how many stream-1 digits each takes after its type, and the counters it steps.
struct Curto {
  int tipo, largura;
  uint8_t passos;
};
constexpr std::array<Curto, 19> kCurtos{{
    {2, 10, kCOO}, {3, 14, kCOO | kCRZ}, {4, 10, kCOO}, {6, 10, kCOO}, {27, 10, 0}, {29, 10, kCOO | kCCF},
    {31, 12, kCOO | kGNF | kCDC}, {32, 12, kCOO | kGNF | kCDC}, {33, 12, 0}, {35, 10, 0}, {37, 12, kCOO | kGNF | kCDC},
    {38, 10, kCOO | kGNF}, {39, 10, kCOO | kGNF}, {41, 10, kCOO | kGNF}, {43, 10, kCOO | kGNF},
    {45, 12, kCOO | kGNF | kGRG}, {46, 10, kCOO}, {48, 10, kCOO}, {57, 10, kCOO | kGNF},
}};
// A short record withdrawn for a value, whose type one digit off is another of the same width
// that steps other counters: its type may be the misread field, and nothing states which count
// is the printer's.
bool TipoDeOutraContagem(int tipo) {
  const auto lido = std::find_if(kCurtos.begin(), kCurtos.end(), [tipo](const Curto& c) { return c.tipo == tipo; });
  if (lido == kCurtos.end()) return false;
  for (const Curto& c : kCurtos) {
    const int a = c.tipo, b = tipo;
    const int difere = (a / 100 != b / 100) + (a / 10 % 10 != b / 10 % 10) + (a % 10 != b % 10);
    if (difere == 1 && c.largura == lido->largura && c.passos != lido->passos) return true;
  }
  return false;
}

bool PodeSerCurto(int tipo) {
  return std::any_of(kCurtos.begin(), kCurtos.end(), [tipo](const Curto& c) { return c.tipo == tipo; });
}
bool UmDigitoDeCurto(int tipo) {
  return std::any_of(kCurtos.begin(), kCurtos.end(), [tipo](const Curto& c) {
    const int a = c.tipo, b = tipo;
    return (a / 100 != b / 100) + (a / 10 % 10 != b / 10 % 10) + (a % 10 != b % 10) == 1;
  });
}

// (The report's record lines give a voucher its CDC and a management report its GRG, not the GNF.)
uint8_t ContadoresNumerados(int tipo) {
  switch (tipo) {
    case 26: case 62: case 29: return kCOO | kCCF;
    case 2: case 3: return kCOO | kGNF | kCRZ;
    case 31: case 32: case 33: case 35: case 37: return kCOO | kCDC;
    case 45: return kCOO | kGRG;
    case 4: case 6: case 27: case 38: case 39: case 41: case 43: case 46: case 48: case 57: return kCOO | kGNF;
    default: return 0;
  }
}

// ---- the record table ----

struct EntradaRZ {
  LeitorRegistro leitor = nullptr;  // nullptr: not supported
  bool duasLinhas = false;          // two empty lines after the record
};

constexpr std::array<EntradaRZ, 71> TabelaRZ() {
  std::array<EntradaRZ, 71> t{};
  auto poe = [&t](int tipo, LeitorRegistro l, bool linhas) { t[static_cast<size_t>(tipo)] = {l, linhas}; };
  poe(2, Registro02, true);
  poe(3, Registro03, true);
  poe(4, Registro04, true);
  poe(6, Registro06, true);
  poe(48, Registro48, true);
  poe(8, Registro08, false);
  poe(9, Registro09, false);
  poe(10, Registro10, false);
  poe(11, Registro11, false);
  poe(12, Registro12, false);
  poe(13, Registro13RZ, false);
  poe(14, Registro14, false);
  poe(26, Cupom, false);  // the coupon writes its own two lines
  poe(62, Cupom, false);
  poe(27, Registro27, true);
  poe(29, Registro29, true);
  poe(31, PrimeiraVia, true);
  poe(32, PrimeiraVia, true);
  poe(33, Registro33, true);
  poe(35, Registro35, true);
  poe(37, Registro37, true);
  poe(38, NaoFiscal, true);
  poe(39, NaoFiscal, true);
  poe(41, NaoFiscal, true);
  poe(43, NaoFiscal, true);
  poe(57, NaoFiscal, true);
  poe(45, Registro45, true);
  poe(46, Registro46, true);
  poe(51, Registro51RZ, false);
  poe(53, Registro53RZ, false);
  poe(56, Registro56RZ, false);
  poe(63, Registro63, true);
  poe(64, Registro64, true);
  poe(69, Registro69, true);
  poe(70, Registro70RZ, true);
  return t;
}

constexpr std::array<EntradaRZ, 71> kRegistrosRZ = TabelaRZ();

// ---- set-up and ends ----

void IniciaEstadoRZ() {
  auto& e = kestro::EstadoMFD();
  Kestro_MFD_IniciaGuardaTextos64K();
  Kestro_MFD_IniciaGuardaTextos();
  e.Dados.GrupoModelo = 1;
  IniciaProgresso();
  e.GravacaoAtiva = 1;
  e.BufferItem.clear();
  IniciaCuponsRZ();
  EstadoDecodificadorRZ().CRZReducao = 0;
  EstadoDecodificadorRZ().ReducoesSemCRZ = 0;
  Contexto() = ContextoRZ{};
  Kestro_MFD_IniciaTitulos();
  auto& t = e.TextosCont;
  t.COO = t.GNF = t.CCF = t.GRG = "000000";
  // A CRZ left by an earlier decode of another capture would be handed over as this one's.
  t.CRZ = "000000";
  e.PrimeiroCRZ = e.UltimoCRZ = "000000";
  e.PrimeiraData = e.UltimaData = "00000000";
  // The counters a report does not state (CDC) count from this report's start, not on from an
  // earlier decode's.
  e.Contadores = kestro::ContadoresDocumento{};
  e.Dados = kestro::DadosImpressoraMFD{};
  e.TipoIntervaloMFD = 0;
  e.FaltaEnergiaPendente = false;
  e.LinhaFaltaEnergia.clear();
  e.ModoTerminador = 0;
  e.Danos = kestro::DanosEntrada{};
}

// The type read: 0 (nothing to read), one of the table, or -1 for any other text.
int TipoRZ(const std::string& texto) {
  if (texto.size() != 3) return -1;
  int tipo = 0;
  for (char c : texto) {
    if (static_cast<unsigned char>(c - '0') > 9) return -1;
    tipo = tipo * 10 + (c - '0');
  }
  if (tipo == 0) return 0;
  return tipo >= 2 && tipo <= 70 && kRegistrosRZ[static_cast<size_t>(tipo)].leitor != nullptr ? tipo : -1;
}

void Despacha(Decodificador& d, int tipo) {
  const EntradaRZ& entrada = kRegistrosRZ[static_cast<size_t>(tipo)];
  entrada.leitor(d);
  if (entrada.duasLinhas) {
    SaidaAtual().GravaLinhas(d.pasta, {}, 5);
    SaidaAtual().GravaLinhas(d.pasta, {}, 5);
  }
}

bool PastaFluxoValida(const char* pasta) {
  return pasta != nullptr && strnlen(pasta, kTamanhoPastaFluxo + 1) <= kTamanhoPastaFluxo;
}

bool ECupom(int tipo) { return tipo == 26 || tipo == 62; }
// A record that programs the printer (a register), not a document.
bool ERegistroProgramacao(int tipo) { return (tipo >= 8 && tipo <= 14) || tipo == 51 || tipo == 53 || tipo == 56 || tipo >= 63; }

// Which records of the first pass go on. Besides those it withdrew: where a type was found
// that is none, the record before it went; registers between it and the last document before
// them were read where that document's end was misread (a coupon cut short by a damaged
// sub-code reads its tail as registers): they go, with that document. A coupon cancellation
// marks the last coupon stored, so one whose coupon was withdrawn would cancel another and
// goes too; and a coupon whose next record (over those withdrawn) was a cancellation that was
// withdrawn, or a record lost whole (it may have been one), would be written as not
// cancelled: it goes too.
void Julga(Decodificador::Julgamento& j) {
  auto& r = j.registros;
  std::vector<bool> alterado(r.size(), false), antesDoDano(r.size(), false);
  // Withdrawn for its time stamp (told by the second pass), it takes along what changes it.
  const auto& foraDeOrdem = CarimbosForaDeOrdem();
  for (auto& x : r)
    if (std::binary_search(foraDeOrdem.begin(), foraDeOrdem.end(), x.inicio) || DependeDoCabecalho(x.tipo))
      x.retirado = true;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].tipo != -1 || i == 0) continue;
    size_t k = i - 1;
    bool registros = false;
    while (k > 0 && ERegistroProgramacao(r[k].tipo)) {
      r[k].retirado = registros = true;
      --k;
    }
    if (registros && !ERegistroProgramacao(r[k].tipo) && !r[k].retirado) r[k].retirado = antesDoDano[k] = true;
  }
  for (bool mudou = true; mudou;) {
    mudou = false;
    int ultimoCupom = -1;
    for (size_t i = 0; i < r.size(); ++i) {
      if (ECupom(r[i].tipo)) ultimoCupom = static_cast<int>(i);
      if (r[i].tipo == 29 && !r[i].retirado && ultimoCupom >= 0 && r[static_cast<size_t>(ultimoCupom)].retirado) {
        r[i].retirado = alterado[i] = mudou = true;
      }
      // A record of a type one digit off a cancellation's, withdrawn, may have been one.
      char texto[8];
      std::snprintf(texto, sizeof texto, "%03d", r[i].tipo % 1000);
      const bool talvezCancelamento = r[i].tipo == -1 || (r[i].tipo >= 0 && !ECupom(r[i].tipo) && PodeSerCancelamento(texto));
      if (!r[i].retirado || !talvezCancelamento) continue;
      const auto& semCancelamento = PerdidosSemCancelamento();
      if (r[i].tipo == -1 && std::binary_search(semCancelamento.begin(), semCancelamento.end(), r[i].inicio)) continue;
      size_t k = i;
      while (k > 0 && r[k - 1].retirado && !ECupom(r[k - 1].tipo)) --k;
      if (k > 0 && ECupom(r[k - 1].tipo) && !r[k - 1].retirado) r[k - 1].retirado = alterado[k - 1] = mudou = true;
    }
  }
  for (auto& x : r)
    if (x.inicio == CupomAntesDoCorte() || x.inicio == ReducaoAntesDoCorte()) x.retirado = true;
  if (j.cabecalhoDuvidoso)
    for (auto& x : r) x.retirado = true;
  for (size_t i = 0; i < r.size(); ++i) {
    if (!r[i].retirado) j.mantidos.push_back(r[i].inicio);
    if (alterado[i] && r[i].retirado) j.alterados.push_back(r[i].inicio);
    if (antesDoDano[i]) j.antesDoDano.push_back(r[i].inicio);
  }
  std::sort(j.mantidos.begin(), j.mantidos.end());
  std::sort(j.alterados.begin(), j.alterados.end());
  std::sort(j.antesDoDano.begin(), j.antesDoDano.end());
}

std::string TipoEmDuvida(uint8_t emDuvida, bool cancelamento);

// One pass over the streams: the first notes what it reads (julgamento given), the second
// hands what the first judged whole (julgado given).
int LeFluxosRZ(const char* pastaSaida, const char* pastaFluxo2, const char* pastaFluxo1, const std::string& corte,
               Decodificador::Julgamento* julgamento, const Decodificador::Julgamento* julgado) {
  auto& e = kestro::EstadoMFD();
  Decodificador d(pastaSaida, std::string(pastaFluxo1) + "MFD1.BIN", std::string(pastaFluxo2) + "MFD2.bin");
  IniciaEstadoRZ();
  // Streams decompressed from frames cut short: the decode ends with the decompressor's word.
  if (!corte.empty()) e.Danos.Avisos.push_back(corte);
  FechaArquivosDecodificacao(d, false);
  IniciaSaida(0);  // "MFD.txt" only: this listing is never split

  d.DefineTipoValido([](const std::string& texto) { return TipoRZ(texto) >= 0; });
  d.SegueSemTextos();
  d.CorteEmFimDeTexto(CorteEmFimDeTexto());
  d.TextosPerdidosEntre(LacunaTextos().de, LacunaTextos().ate);
  if (FimDeTextoReparado().byte != UINT64_MAX) d.FimDeTextoReparado(FimDeTextoReparado().inicio, FimDeTextoReparado().byte);
  d.AnotaJulgamento(julgamento);
  d.SegueJulgamento(julgado);
  UltimoInicioLimpo() = 0;
  d.AbreCabecalho();
  uint64_t inicioCNPJ = 0, fimCNPJ = 0;
  bool serieApagada = false;
  LeCabecalhoRZ(d, inicioCNPJ, fimCNPJ, serieApagada);
  d.FechaCabecalho();
  bool cnpjApagado = false;
  if (PareceSerie(e.Dados.NumeroSerie) && CNPJDanificadoNoLugar(e.Dados.CNPJ) && !d.CabecalhoDanificado()) {
    // The serial in its form and a CNPJ a byte off its form: a byte damaged (or lost, or
    // added) inside that text, not texts slipped. It costs that field.
    if (CNPJComUmAMais(e.Dados.CNPJ)) {
      // Read the other way the IE is empty and each later field holds the text before its own:
      // those that read the same both ways stand. The documents are read in step; texts one off
      // would not meet the end of stream 2, and are withdrawn there.
      Dados& dd = e.Dados;
      const std::array<std::string*, 4> campos = {&dd.IE, &dd.IM, &dd.TextoPromocional, &dd.UFBilhete};
      std::string antes;
      for (std::string* c : campos) {
        const std::string lido = *c;
        if (lido != antes) c->clear();
        antes = lido;
      }
      d.DanoTextosCabecalho("CNPJ do cabecalho com 1 byte a mais ou fim de texto trocado (IE vazia)", inicioCNPJ,
                            ": campo apagado");
    } else {
      d.DanoTextosCabecalho("CNPJ do cabecalho danificado ('" + Legivel(e.Dados.CNPJ) + "')", inicioCNPJ, ": campo apagado");
    }
    e.Dados.CNPJ.clear();
    cnpjApagado = true;
  }
  d.ConfereCNPJCabecalho(e.Dados.CNPJ, inicioCNPJ);
  // The serial is the 64th text here, after the owner's 7 and the tables' 56. One blanked is
  // checked only where the image states it.
  if (!serieApagada || !kestro::SerieDeclarada().empty()) d.ConfereSerieCabecalho(64);
  d.ConfereControlesCabecalho(true);
  if (Passagem() == 2) {
    const SlipCabecalho1& slip = SlipCabecalho();
    if (slip.desvio != 0) {
      // Named by the member's bytes the slip may be at (a byte lost: between two of them).
      std::string quais;
      bool retirados = false;
      for (const CampoEmDuvida& c : CamposEmDuvida()) {
        if (!c.slip) continue;
        const std::string campo = kCamposCabecalho[c.campo].nome;
        if (quais.find(campo) == std::string::npos) quais += (quais.empty() ? "" : ", ") + campo;
        retirados = retirados || !c.tipos.empty();
      }
      const uint64_t de = slip.desvio < 0 && slip.de > 0 ? slip.de - 1 : slip.de;
      const uint64_t ate = std::min<uint64_t>(slip.ate, kTamanhoCabecalho1 + (slip.desvio < 0 ? -1 : 0));
      d.DanoCamposCabecalho("cabecalho com 1 byte a " + std::string(slip.desvio > 0 ? "mais" : "menos") + " em " +
                                kMembroFluxo1 + " entre os bytes " + std::to_string(de) + " e " + std::to_string(ate) +
                                (quais.empty()     ? std::string(": campos conferidos")
                                 : SlipTiraTodos() ? std::string(": COO em duvida, documentos retirados")
                                 : retirados       ? ": em duvida " + quais + ", documentos que dependem deles retirados"
                                                   : ": em duvida " + quais + ", campos apagados"),
                            false, false);
    }
    if (const CopiaDescartada& c = CopiaLida(); c.byte != UINT64_MAX) {
      // Named as the members have them.
      AvisosNoMembro().push_back(e.Danos.Avisos.size());
      e.Danos.Avisos.push_back("registro lido duas vezes em " + std::string(kMembroFluxo1) + ", byte " +
                               std::to_string(c.byte) + ": copia descartada (" + std::to_string(c.tamanho) + " bytes)");
      if (c.emDuvida)
        e.Danos.Avisos.push_back("textos apos a copia nao conferidos em \x02, byte " + std::to_string(c.byte2) +
                                 ": documentos com textos desde ela retirados");
      else if (c.tamanho2 != 0)
        e.Danos.Avisos.push_back("textos do registro lido duas vezes repetidos em \x02, byte " + std::to_string(c.byte2) +
                                 ": descartados (" + std::to_string(c.tamanho2) + " bytes)");
    }
    if (const CasasCorrigidas& casas = CasasDoCabecalhoCorrigidas(); casas.byte != UINT64_MAX)
      d.CampoContraditado("casas decimais do cabecalho danificadas ('" + Legivel(casas.lidas) + "'): valem '" +
                              casas.provadas + "' pelos totais dos itens",
                          casas.byte);
    for (const CampoEmDuvida& c : CamposEmDuvida()) {
      if (c.slip) continue;
      const std::string campo = kCamposCabecalho[c.campo].nome;
      d.CampoContraditado("dado nao numerico no campo " + campo + " do cabecalho: " +
                              (c.peloNome        ? "corrigido pelo nome da captura"
                               : c.certo         ? "corrigido pelo unico valor possivel"
                               : c.tipos.empty() ? "campo apagado"
                                                 : "documentos que dependem dele retirados"),
                          c.byte);
    }
  }
  // The serial and the CNPJ in their forms (or either damaged in its place) show the texts in
  // place up to there.
  const bool emLugar = (PareceSerie(e.Dados.NumeroSerie) || serieApagada) && (PareceCNPJ(e.Dados.CNPJ) || cnpjApagado);
  if (emLugar) d.TextosCabecalhoEmLugar(fimCNPJ);
  FixaTotalBytes();
  Kestro_MFD_IniciaGuardaTextos();
  // A header that is not whole, or whose texts were found out of place, holds none of the
  // printer's data: the consumer gets none.
  const bool cabecalhoInteiro = !d.CabecalhoDanificado() && (julgado == nullptr || !julgado->cabecalhoDuvidoso);
  if (cabecalhoInteiro) {
    // Every document withdrawn with the COO: the rates in doubt are handed blank, and read as
    // the block has them (no coupon is kept to be taxed by them, nor is told of them).
    auto& aliquotas = e.Dados.TabelaAliquotas;
    const auto lidas = aliquotas;
    if (SlipTiraTodos())
      for (const CampoEmDuvida& c : CamposEmDuvida())
        if (c.slip && c.campo == 13) aliquotas[static_cast<size_t>((c.byte - 50) / 5 + 1)].clear();
    d.Item(kItemDadosProntos, {});
    aliquotas = lidas;
  }
  DefineFimDaEntrada(false);

  // A header that is not whole is part of every document: none is read.
  FimDecodificacao fim = d.CabecalhoDanificado() ? FimDecodificacao::Entrada : FimDecodificacao::Continua;
  Interrupcao motivo = Interrupcao::Nenhuma;
  uint64_t tipo2 = UINT64_MAX;  // where the record just read started, when a type 2 kept
  int ultimoTipo = 0;            // of the last record read whole: a reduction ends the report
  uint64_t inicioUltimo = 0;
  bool reducaoLida = false;
  while (fim == FimDecodificacao::Continua) {
    motivo = julgamento != nullptr ? (InterrupcaoPendente() ? Interrupcao::Usuario : Interrupcao::Nenhuma)
                                   : PedidoInterrupcao();
    if (motivo != Interrupcao::Nenhuma) {
      fim = FimDecodificacao::Interrompida;
      break;
    }
    e.BufferLeitura.fill('\0');
    std::string tipoTexto;
    const uint64_t inicioTipo = d.InicioTipo();
    if (Passagem() == 1 && e.Danos.BytesIgnorados == 0 && e.Danos.FluxoCortado == 0 && e.Danos.AvisosOmitidos == 0 &&
        e.Danos.Avisos.size() == (corte.empty() ? 0u : 1u))
      UltimoInicioLimpo() = inicioTipo;
    const Decodificador::Tipo lido = d.LeTipo(tipoTexto);
    if (lido != Decodificador::Tipo::Lido && lido != Decodificador::Tipo::Vazio) {
      if (lido == Decodificador::Tipo::Fim && Passagem() == 1) {
        AposDano().fimConjunto = RestoFluxoAlfanumerico() == 0 && !d.TextosPerdidos();
        FimRegistros() = {!d.TextosPerdidos(), PosicaoFluxo(2)};
      }
      if (lido == Decodificador::Tipo::Fim) {
        const bool reducao = ultimoTipo == 2 || ultimoTipo == 3;
        // Stream 1 ended on a record's edge and no reduction read: a report's capture holds its
        // reduction, so stream 1 was cut there and the texts left are those of the records cut
        // off. The coupon the first pass withdrew for it (below) reads as withdrawn in the second.
        const bool cupomCortado = Passagem() == 2 && CupomAntesDoCorte() != UINT64_MAX;
        const bool cortado = !reducaoLida && (ultimoTipo != 0 || cupomCortado);
        d.FimSemMarcas(reducao, cortado);
        if (Passagem() == 1 && cortado && ECupom(ultimoTipo)) CupomAntesDoCorte() = inicioUltimo;
        if (cupomCortado)
          e.Danos.Avisos.push_back(
              std::string("ultimo cupom retirado: o registro seguinte, que pode ser seu cancelamento, foi cortado em ") +
              kMembroFluxo1 + ", byte " + std::to_string(PosicaoFluxo(1)));
        // Both streams end on a record's edge: nothing else tells the cut.
        if (Passagem() == 2 && cortado && e.Danos.FluxoCortado == 0 && RestoFluxoAlfanumerico() == 0)
          e.Danos.Avisos.push_back(std::string("captura cortada em ") + kMembroFluxo1 + ", byte " +
                                   std::to_string(PosicaoFluxo(1)) + ": falta a reducao Z que encerra o relatorio");
      } else {
        if (lido == Decodificador::Tipo::Cortado) {
          if (Passagem() == 1 && reducaoLida && (ultimoTipo == 2 || ultimoTipo == 3))
            ReducaoAntesDoCorte() = inicioUltimo;
          // Cut inside the type of the record right after a coupon: that record may have been its
          // cancellation.
          if (Passagem() == 1 && ECupom(ultimoTipo)) CupomAntesDoCorte() = inicioUltimo;
          if (Passagem() == 2 && CupomAntesDoCorte() != UINT64_MAX)
            e.Danos.Avisos.push_back(
                std::string("ultimo cupom retirado: o registro seguinte, que pode ser seu cancelamento, foi cortado em ") +
                kMembroFluxo1 + ", byte " + std::to_string(PosicaoFluxo(1)));
          if (Passagem() == 2 && ReducaoAntesDoCorte() != UINT64_MAX && inicioUltimo == ReducaoAntesDoCorte()) {
            // One damage, one place: the reduction's, not the stream's end.
            e.Danos.FluxoCortado = 0;
            e.Danos.Avisos.push_back(std::string("reducao Z retirada (byte a mais): sobram bytes depois dela em ") +
                                     kMembroFluxo1 + ", byte " + std::to_string(inicioUltimo));
          }
        }
        d.LiberaSemMarcas();
      }
      fim = FimDecodificacao::Entrada;
      break;
    }
    const int tipo = TipoRZ(tipoTexto);
    if (lido == Decodificador::Tipo::Vazio || tipo < 0) {
      // Damage where a type was due (or a type this layout does not have): without marks the
      // rest cannot be read in step. What came before it is kept.
      if (Passagem() == 1 && !PodeSerCancelamento(tipoTexto) && !PodeSerCancelamentoDeslocado(tipoTexto))
        PerdidosSemCancelamento().push_back(inicioTipo);
      if (Passagem() == 1) AposDano().falhou = true;
      AnotaFimNoDano(inicioTipo, true, julgamento);
      d.TipoDanificado(inicioTipo, tipoTexto);
      d.IgnoraResto(PosicaoFluxo(1));
      fim = FimDecodificacao::Entrada;
      break;
    }
    if (tipo != 0) {
      e.GravacaoAtiva = 1;
      e.TipoRegistro = tipo;
      e.BufferLeitura.fill(' ');
      d.AbreRegistro();
      EstadoDecodificadorRZ().MomentoFechamento = 0;
      IndiceDeDigitosForaDaTabela() = false;
      const char* foraDeLugar = TipoForaDeLugar(tipo);
      // A reversal with nothing to reverse, a copy read since the last voucher: that copy may be a
      // first copy misread (the same width), which steps the counts a copy does not. The counts
      // after it are in doubt, and nothing shows which record was misread.
      if (tipo == 37 && foraDeLugar != nullptr && Contexto().copia != UINT64_MAX) {
        if (Passagem() == 1 && CopiaEmDuvida() == UINT64_MAX) CopiaEmDuvida() = Contexto().copia;
        foraDeLugar = nullptr;
      }
      if (Passagem() == 2 && inicioTipo == CopiaEmDuvida())
        d.CampoContraditado(TipoEmDuvida(kCOO | kGNF | kCDC, false), inicioTipo);
      if (foraDeLugar != nullptr) d.ValorImpossivel(foraDeLugar, inicioTipo);
      const uint64_t inicio2 = PosicaoFluxo(2);
      Despacha(d, tipo);
      if (foraDeLugar == nullptr) AnotaContexto(tipo, inicioTipo);
      if (const uint64_t carimbo = d.CarimboDoRegistro(); carimbo != 0 && !d.RegistroRetirado()) {
        if (Passagem() == 1) {
          CarimbosLidos().push_back(
              {inicioTipo, tipo, carimbo, std::max(carimbo, EstadoDecodificadorRZ().MomentoFechamento)});
        } else if (std::binary_search(CarimbosForaDeOrdem().begin(), CarimbosForaDeOrdem().end(), inicioTipo)) {
          // Named from the stamp, which follows the type (and a coupon's opening sub-code).
          const bool foraDoDia =
              std::binary_search(CarimbosForaDoDia().begin(), CarimbosForaDoDia().end(), inicioTipo);
          d.ValoresDiscordantes(foraDoDia ? "data fora do dia dos registros que o cercam"
                                          : "data e hora fora de ordem com as dos registros vizinhos",
                                inicioTipo + (ECupom(tipo) ? 5 : 3));
        }
      }
      if (Passagem() == 1 && ECupom(tipo) && EstadoDecodificadorRZ().FechamentoConferido && !d.RegistroRetirado())
        CuponsEmPasso().push_back(inicioTipo);
      d.FechaRegistro();
      // (Trial readings need none.)
      if (julgamento != nullptr && !SemLeituraAposDano())
        ExtensoesLidas().push_back({inicioTipo, PosicaoFluxo(1), inicio2, PosicaoFluxo(2), d.CarimboDoRegistro(), tipo});
      if (Passagem() == 2)
        for (Reparo& rep : Reparos()) {
          if (inicioTipo == rep.anterior && inicioTipo != rep.registro && (ContadoresNumerados(tipo) & kCOO) != 0)
            rep.cooAnterior = e.Contadores.COO;
          if (inicioTipo != rep.registro) continue;
          // The record before withdrawn with it is named by its COO.
          std::string como = rep.como;
          const std::string simples = "registro retirado (byte ";
          if (rep.cooAnterior >= 0 && como.compare(0, simples.size(), simples) == 0) {
            char texto[160];
            std::snprintf(texto, sizeof texto, "registro e o anterior, COO %06lld, retirados (byte %s: resto lido em passo",
                          static_cast<long long>(rep.cooAnterior),
                          como.substr(simples.size(), como.find(')') - simples.size() + 1).c_str());
            como = texto;
          }
          const size_t antes = e.Danos.Avisos.size();
          d.CampoContraditado(como, rep.byte);
          if (e.Danos.Avisos.size() > antes) AvisosNoMembro().push_back(antes);
        }
      // Damage in the record right after a type 2 (a field out of step, or the input ending 4
      // digits on): that reduction may be a type 3 misread.
      if (Passagem() == 1 && tipo2 != UINT64_MAX && d.RegistroRetirado() && !d.RetiradoSoPelosTextos() &&
          !d.RetiradoEmPasso() && (d.EntradaEsgotada() ? PosicaoFluxo(1) - inicioTipo == 4 : d.RegistroDanificado()))
        ReducoesAntesDoDano().push_back(tipo2);
      const uint64_t reducaoAntes = tipo2;
      ultimoTipo = d.RegistroRetirado() ? 0 : tipo;
      inicioUltimo = inicioTipo;
      reducaoLida = reducaoLida || tipo == 2 || tipo == 3;
      tipo2 = tipo == 2 && !d.RegistroRetirado() ? inicioTipo : UINT64_MAX;
      if (d.RegistroRetirado() && !d.EntradaEsgotada() && !d.RetiradoSoPelosTextos() && !d.RetiradoPeloJulgamento() &&
          !d.RetiradoEmPasso() && !d.CabecalhoDanificado()) {
        auto& aposDano = AposDano();
        if (d.DanoSoDeCampos() && Passagem() == 1 && !SemLeituraAposDano() && !Contem(DanosRecusados(), inicioTipo) &&
            !(IndiceDeDigitosForaDaTabela() && TipoDeOutraContagem(tipo))) {
          aposDano.registros.push_back(inicioTipo);
          if (reducaoAntes != UINT64_MAX) aposDano.reducoes.push_back(reducaoAntes);
          fim = FimAposRegistro(d);
          continue;
        }
        if (d.DanoSoDeCampos() && Passagem() != 1 && Contem(DanosSeguidos(), inicioTipo)) {
          char texto[128];
          std::snprintf(texto, sizeof texto,
                        "registro %03d retirado: o resto lido em passo ate o fim dos dois fluxos",
                        tipo % 1000);
          d.CampoContraditado(texto, inicioTipo);
          fim = FimAposRegistro(d);
          continue;
        }
        if (Passagem() == 1) aposDano.falhou = true;
        AnotaFimNoDano(inicioTipo, false, julgamento);
        // A damaged field: the record is withdrawn and nothing after it can be trusted in step.
        d.IgnoraResto(PosicaoFluxo(1));
        fim = FimDecodificacao::Entrada;
        break;
      }
      // A field damaged, then the record read on to the end of stream 1: a sub-code misread
      // may have had it take the records after it as its own. Not a cut until a stream with
      // that byte put right shows it.
      if (Passagem() == 1 && d.RegistroRetirado() && d.EntradaEsgotada() && d.DanoDeCampo() &&
          !d.RetiradoSoPelosTextos() && !d.CabecalhoDanificado()) {
        AposDano().falhou = true;
        AnotaFimNoDano(inicioTipo, false, julgamento);
      } else if (Passagem() == 1 && d.RegistroRetirado() && d.EntradaEsgotada() && !d.DanoDeCampo() &&
                 !d.RetiradoSoPelosTextos() && !d.CabecalhoDanificado() && !PodeSerCurto(tipo) &&
                 UmDigitoDeCurto(tipo)) {
        // A long record one digit off a short one's type, read on to the end of stream 1: its
        // type may be the misread byte. Not a cut until a stream with that type put right shows it.
        AnotaFimNoDano(inicioTipo, true, julgamento);
      }
    }
    fim = FimAposRegistro(d);
  }
  if (julgamento != nullptr)
    CaudaCabecalhoIncerta() = emLugar && (d.TextosPerdidos() || julgamento->retiradosPorTextos > 0) &&
                              d.TextosConferidosAte() == fimCNPJ;
  if (Passagem() == 1 && d.FimEmFimDeTexto() != UINT64_MAX && d.TextosPedidosAlemDoFim() >= 2)
    CorteEmFimDeTexto() = d.FimEmFimDeTexto();
  // Read from a stream 1 with bytes put right: the places named as the member has them.
  if (Passagem() == 2 && std::any_of(Edicoes().begin(), Edicoes().end(), [](const auto& x) { return x.second != 0; })) {
    auto& avisos = e.Danos.Avisos;
    for (size_t i = 0; i < avisos.size(); ++i)
      if (!Contem(AvisosNoMembro(), i)) avisos[i] = BytesNoMembro(avisos[i]);
    if (e.Danos.BytesIgnorados != 0) e.Danos.PrimeiroIgnorado = NoMembro(e.Danos.PrimeiroIgnorado);
    if (e.Danos.FluxoCortado == 1) e.Danos.ByteCorte = NoMembro(e.Danos.ByteCorte);
  }
  AvisosNoMembro().clear();
  return EncerraDecodificacao(d, fim, TextoInterrupcao(motivo), {});
}

// What a trial reading shows: clean to the end (nothing damaged, nothing withdrawn, every
// stamp in order, the two streams ending together), and then what it read after the damaged
// record: where each record starts and its type, and the counters it ended with.
struct Leitura {
  bool limpa = false;
  uint64_t registro = 0;  // the record withdrawn
  uint64_t membro = 0;    // ... where it starts in the member (past a byte dropped at its start)
  int tipo = 0;           // ... and its type as the trial read it
  uint64_t anterior = 0;  // the record before it (0: none)
  int tipoAnterior = 0;
  bool anteriorEmPasso = false;  // ... a coupon whose closing showed it read in place
  std::vector<std::pair<uint64_t, int>> seguintes;
  std::array<int64_t, 6> contadores{};
  std::string crz;
  uint64_t alcance = UINT64_MAX;  // where stream 1 stood when the trial ended at damage
  // Not clean to the end, but in step up to the record before the next damage (limite), with
  // at least two whole records read after the one withdrawn: those are in seguintes.
  bool parcial = false;
  uint64_t limite = UINT64_MAX;
};
// The record the byte put right is in: the last that starts at it or before.
Leitura FotoLeitura(const Decodificador::Julgamento& j, const std::string& corte, uint64_t byte) {
  const auto& e = kestro::EstadoMFD();
  const auto& danos = e.Danos;
  Leitura l;
  const DanoFinal& dano = FimNoDano();
  if (dano.inicio != UINT64_MAX) l.alcance = dano.ate;
  // Where the first damage showed (the pass ended there, a record was withdrawn, or a warning
  // told): the record before it may have been cut a byte off, and is no proof.
  uint64_t problema = dano.inicio;
  for (const auto& r : j.registros)
    if (r.retirado || r.tipo < 0) {
      problema = std::min(problema, r.inicio);
      break;
    }
  if (danos.BytesIgnorados != 0 || danos.FluxoCortado != 0 || danos.AvisosOmitidos != 0 ||
      danos.Avisos.size() != (corte.empty() ? 0u : 1u))
    problema = std::min(problema, UltimoInicioLimpo());
  if (problema != UINT64_MAX) {
    l.limite = 0;
    for (const auto& r : j.registros)
      if (r.inicio < problema) l.limite = r.inicio;
  }
  bool achou = false;
  for (const auto& r : j.registros) {
    if (r.inicio >= l.limite) break;
    if (r.retirado || r.tipo < 0) return l;
    if (r.inicio <= byte) {
      achou = true;
      l.anterior = l.registro;
      l.tipoAnterior = l.tipo;
      l.registro = r.inicio;
      l.tipo = r.tipo;
    }
  }
  for (const auto& r : j.registros)
    if (r.inicio > l.registro && r.inicio < l.limite) l.seguintes.emplace_back(r.inicio, r.tipo);
  l.anteriorEmPasso = l.anterior != 0 && Contem(CuponsEmPasso(), l.anterior);
  // A stamp out of order well before the byte tried is damage of its own (the record goes for its
  // value, the count goes on): it neither proves nor spoils the trial.
  const uint64_t antes = byte != UINT64_MAX && l.anterior != 0 ? l.anterior : 0;
  // A trial's stamps follow each other, the clock's play aside, even across an intervention:
  // a digit put in or taken out of a stamp must not pass for a clock set back.
  const auto& carimbos = CarimbosLidos();
  for (size_t i = 1; i < carimbos.size(); ++i)
    if (carimbos[i - 1].inicio >= antes && carimbos[i].inicio < l.limite &&
        carimbos[i].carimbo + 3600 < carimbos[i - 1].carimbo)
      return l;
  const bool foraDeOrdem = std::none_of(CarimbosForaDeOrdem().begin(), CarimbosForaDeOrdem().end(),
                                        [&](uint64_t x) { return x >= antes; });
  l.limpa = achou && AposDano().fimConjunto && AposDano().registros.empty() && FimNoDano().inicio == UINT64_MAX &&
            foraDeOrdem && !j.cabecalhoDuvidoso && j.retiradosPorTextos == 0 &&
            danos.FluxoCortado == 0 && danos.BytesIgnorados == 0 && danos.AvisosOmitidos == 0 &&
            danos.Avisos.size() == (corte.empty() ? 0u : 1u);
  l.parcial = !l.limpa && achou && l.limite != UINT64_MAX && l.seguintes.size() >= 2 &&
              AposDano().registros.empty() && !j.cabecalhoDuvidoso && j.retiradosPorTextos == 0 &&
              std::none_of(CarimbosForaDeOrdem().begin(), CarimbosForaDeOrdem().end(),
                           [&](uint64_t x) { return x >= antes && x < l.limite; });
  const auto& c = e.Contadores;
  l.contadores = {c.COO, c.GNF, c.GRG, c.CCF, c.CDC, c.CRZ};
  l.crz = e.TextosCont.CRZ;
  return l;
}

// A folder of its own for a stream 1 put right, removed with it; made in `junto`, the members'
// folder (the work folder), where the next run's cleanup finds one a killed run left.
struct PastaReparo {
  explicit PastaReparo(std::string pastaDosMembros) : junto(std::move(pastaDosMembros)) {}
  PastaReparo(const PastaReparo&) = delete;
  PastaReparo& operator=(const PastaReparo&) = delete;
  std::string junto;
  std::string pasta;
  ~PastaReparo() {
    std::error_code erro;
    if (!pasta.empty()) std::filesystem::remove_all(pasta, erro);
  }
  // False when none could be made.
  bool Cria() {
    pasta = platform::MakeTrialFolder(junto);
    return !pasta.empty();
  }
  // A stream file of the folder written whole with these bytes.
  bool Grava(const char* nome, const char* dados, size_t tamanho) const {
    std::ofstream f(pasta + nome, std::ios::binary | std::ios::trunc);
    f.write(dados, static_cast<std::streamsize>(tamanho));
    return static_cast<bool>(f.flush());
  }
};

// The warning of a record whose type the trials read as types of other counts: the counters
// (ContadoresNumerados bits) that leaves in doubt.
std::string TipoEmDuvida(uint8_t emDuvida, bool cancelamento) {
  std::string quais;
  constexpr std::array<const char*, 5> kNomes{"COO", "GNF", "GRG", "CCF", "CDC"};
  for (size_t c = 0; c < kNomes.size(); ++c)
    if ((emDuvida & (1u << c)) != 0) quais += (quais.empty() ? "" : ", ") + std::string(kNomes[c]);
  return std::string(cancelamento ? "registro e cupom antes retirados" : "registro retirado") +
         " (tipo em duvida): os seguintes numerados por " + quais;
}

// Trials of stream 1 with one byte put right where the reading ended at damage: the byte that
// is no digit made each digit, or dropped as one added; or, where every byte is a digit, each
// digit lost, added or made another, from the record before the damaged one to where the
// damage showed (with no record before it, the type's digits only). The record the byte is in
// is withdrawn whatever the trial; the records after it stand only when at least one trial
// reads clean to the end and every one that does reads the same records after it: which of
// them was the printer's never changes what follows, save the counters they end with apart
// (those counters' later documents go). Where none reads clean to the end, those that read in
// step farthest up to a later damage (two whole records at least) stand so, if they agree: the
// later damage is tried on its own after. The
// first such trial's stream is left in reparo. Where no trial reads clean, or the stretch is
// longer than the window (a coupon of many items), the bytes before where the damage showed
// are tried too, up to a longer window: a byte lost or added in a record's fields is read a
// few fields on at most before it shows. The trials are bounded by the bytes they read.
// textosRetirados: the reading withdrew records for texts out of place, which the damage in
// stream 1 may have caused (a type misread as one that takes texts): a trial that reads clean
// keeps them even with nothing after the record.
// What a trial's edit found the byte to be (ReparaByte's modes).
const char* ComoFoiEditado(int modo) {
  return modo == 3 ? "2 bytes repetidos" : modo == 2 ? "byte a mais" : modo == 1 ? "byte perdido" : "byte trocado";
}

template <typename Tenta>
bool ReparaByte(const std::string& nome1, const DanoFinal& dano, bool textosRetirados, PastaReparo& reparo,
                Tenta&& tenta) {
  constexpr uint64_t kJanela = 64;
  constexpr uint64_t kJanelaLonga = 160;
  constexpr size_t kMaximoTentativas = (kJanelaLonga + 1) * 20;
  constexpr uint64_t kMaximoLido = 32u << 20;
  const std::string caminho = platform::ResolvePath(nome1);
  std::error_code erro;
  if (std::filesystem::exists(platform::ResolvePath(NomeContinuacao(nome1, 1)), erro)) return false;
  std::string um;
  {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return false;
    um.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  const uint64_t ate = std::min<uint64_t>(dano.ate, um.size());
  if (dano.inicio >= ate || um.size() > (8u << 20)) return false;
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  struct Candidato {
    uint64_t byte;
    int modo;  // 0: made the digit c, 1: a digit c put in before it, 2: dropped, 3: it and the next dropped
    char c;
  };
  // How far the bytes after the edit moved.
  const auto desvioDe = [](const Candidato& k) -> int64_t { return k.modo == 1 ? 1 : k.modo == 2 ? -1 : k.modo == 3 ? -2 : 0; };
  // Each edit of the bytes from de to a that gives a stream of its own (a digit put in or
  // dropped in a run of that digit gives one stream wherever in the run).
  const auto edicoes = [&um](uint64_t de, uint64_t a, std::vector<Candidato>& v) {
    for (uint64_t i = de; i <= a; ++i) {
      for (char c = '0'; c <= '9'; ++c) {
        if (i == de || um[i - 1] != c) v.push_back({i, 1, c});
        if (i < a && c != um[i]) v.push_back({i, 0, c});
      }
      if (i < a && (i == de || um[i - 1] != um[i])) v.push_back({i, 2, 0});
    }
  };
  std::vector<Candidato> candidatos, longos;
  bool soTipo = false, soTipoLongo = false;
  uint64_t naoDigito = UINT64_MAX;
  // The first byte the trials edit (the short window's, then the long one's).
  uint64_t janela = UINT64_MAX, janelaLonga = UINT64_MAX;
  uint64_t fimJanela = ate;  // ... and the last
  for (uint64_t i = dano.inicio; i < ate && naoDigito == UINT64_MAX; ++i)
    if (!digito(um[i])) naoDigito = i;
  if (naoDigito != UINT64_MAX) {
    for (char c = '0'; c <= '9'; ++c) candidatos.push_back({naoDigito, 0, c});
    candidatos.push_back({naoDigito, 2, 0});
    janela = naoDigito;
  } else {
    // Every byte a digit: a byte lost, added or made another digit from the record before
    // the damaged one (read as another type, a reduction of either kind, or a byte off, it
    // makes what follows look damaged) to where the damage showed. Every such edit is tried,
    // so that two that read clean and differ show the damage cannot be placed.
    uint64_t de = dano.anterior;
    const uint64_t a = dano.tipo ? dano.inicio + 3 : ate;
    if (a > um.size()) return false;
    fimJanela = a;
    bool curta = true;
    if (dano.anterior == 0) {
      // No record before it: the header may have lost or gained the byte, and its fields,
      // part of every document, would stand misread. Only the type's digits are tried, or the
      // record's bytes past its type (the longer window below).
      if (dano.tipo) {
        for (uint64_t i = dano.inicio; i < dano.inicio + 3 && i < um.size(); ++i)
          for (char c = '0'; c <= '9'; ++c)
            if (c != um[i]) candidatos.push_back({i, 0, c});
      }
      curta = dano.tipo;
      de = dano.inicio;
    } else {
      // A record before it longer than the window: only the damaged record's bytes are tried,
      // and that record goes too where a byte lost or added reads clean (it may have ended a
      // byte off), or always where it is a reduction (a type 3 may have read as a type 2).
      if (a - de > kJanela) {
        de = dano.inicio;
        soTipo = true;
      }
      curta = a - de <= kJanela;
      if (curta) edicoes(de, a, candidatos);
    }
    // The longer window: back from where the damage showed, within the records read since the
    // last coupon whose closing showed it in place (or the damaged one past its type, with none
    // before it: a type of the table read there shows the header ended in place), past the bytes
    // tried above: a coupon that ended early on a misread sub-code leaves its bytes to be read as
    // other records before the damage shows.
    const uint64_t piso = dano.anterior != 0 ? std::min(dano.anterior, dano.provado)
                          : dano.tipo        ? dano.inicio
                                             : dano.inicio + 3;
    const uint64_t inicioLongo = std::max(piso, a > kJanelaLonga ? a - kJanelaLonga : 0);
    const uint64_t fimLongo = curta ? std::min(de, a) : a;
    janela = std::min(de, a);
    if (inicioLongo < fimLongo && (dano.anterior != 0 || inicioLongo > dano.inicio)) {
      janelaLonga = inicioLongo;
      edicoes(inicioLongo, fimLongo, longos);
      if (curta) longos.erase(std::remove_if(longos.begin(), longos.end(), [&](const Candidato& k) { return k.byte == fimLongo; }),
                              longos.end());
      soTipoLongo = inicioLongo > dano.anterior && inicioLongo <= dano.inicio;
    }
  }
  if (candidatos.size() + longos.size() > kMaximoTentativas) return false;
  // The trials' stream 1 goes in a folder of its own.
  if (!reparo.Cria()) return false;
  const auto aplica = [&um](const Candidato& k) {
    std::string r;
    r.reserve(um.size() + 1);
    r.append(um, 0, k.byte);
    if (k.modo == 0 || k.modo == 1) r.push_back(k.c);
    r.append(um, k.modo == 1 ? k.byte : k.modo == 3 ? k.byte + 2 : k.byte + 1);
    return r;
  };
  const auto grava = [&](const std::string& dados) {
    std::ofstream f(reparo.pasta + "MFD1.BIN", std::ios::binary | std::ios::trunc);
    f.write(dados.data(), static_cast<std::streamsize>(dados.size()));
    return static_cast<bool>(f.flush());
  };
  uint64_t lido = 0;
  bool achou = false, deslocado = false;
  Candidato primeiro{};
  Leitura referencia;
  // Each trial reads its stream 1 from memory: no file is written or opened per trial.
  struct EmMemoria {
    ~EmMemoria() { FluxoNumericoEmMemoria(nullptr); }
  } emMemoria;
  std::string tentativa;
  std::vector<uint64_t> incertos;  // records (member offsets) the trials that read clean differ on
  // Trials that read the same records after it but counted otherwise (the record's type read as
  // one of another count): nothing the report states shows which, so the counters they differ on
  // stay in doubt after it.
  uint8_t emDuvida = 0;
  bool cancelamento = false;
  bool mesmoRegistro = true;       // every trial that reads clean reads the same record at the byte
  // Trials in step only up to a later damage, with where that proof ends (as the member has it).
  struct Parcial {
    Candidato k;
    Leitura l;
    uint64_t ate;
  };
  std::vector<Parcial> parciais;
  // false: two trials taken disagree.
  const auto junta = [&](const Candidato& k, Leitura l) {
    // Offsets after the byte, as the member has them.
    const int64_t desvio = desvioDe(k);
    for (auto& s : l.seguintes) s.first = static_cast<uint64_t>(static_cast<int64_t>(s.first) - desvio);
    if (l.limite != UINT64_MAX) l.limite = static_cast<uint64_t>(static_cast<int64_t>(l.limite) - desvio);
    l.membro = (k.modo == 2 || k.modo == 3) && l.registro == k.byte ? l.registro - static_cast<uint64_t>(desvio) : l.registro;
    // A byte dropped where a record starts was read by the record before it: that record, not
    // this one, is what this trial reads otherwise.
    if (achou && l.membro != l.registro && l.anterior != 0) {
      l.seguintes.insert(l.seguintes.begin(), {l.membro, l.tipo});
      l.membro = l.registro = l.anterior;
      l.tipo = l.tipoAnterior;
    }
    if (k.modo != 0) deslocado = true;
    cancelamento = cancelamento || l.tipo == 29;
    if (!achou) {
      achou = true;
      primeiro = k;
      referencia = std::move(l);
    } else {
      // Trials that put the byte in different records agree when what follows the later of
      // them reads the same: both records go, with any between them.
      const uint64_t ultimo = std::max(l.membro, referencia.membro);
      const auto depois = [ultimo](const Leitura& x) {
        std::vector<std::pair<uint64_t, int>> v;
        for (const auto& r : x.seguintes)
          if (r.first > ultimo) v.push_back(r);
        return v;
      };
      if (depois(l) != depois(referencia) || l.crz != referencia.crz) return false;
      for (size_t c = 0; c < l.contadores.size(); ++c)
        if (l.contadores[c] != referencia.contadores[c]) emDuvida |= static_cast<uint8_t>(1u << c);
      if ((emDuvida & kCRZ) != 0) return false;
      mesmoRegistro = mesmoRegistro && l.membro == referencia.membro && l.tipo == referencia.tipo;
      if (l.membro != referencia.membro) {
        for (const Leitura* x : {&l, &referencia}) {
          incertos.push_back(x->membro);
          for (const auto& r : x->seguintes)
            if (r.first <= ultimo) incertos.push_back(r.first);
        }
      }
    }
    return true;
  };
  // false: a trial could not be made, or two that read clean disagree.
  const auto prova = [&](const std::vector<Candidato>& lista) {
    for (const Candidato& k : lista) {
      if (lido > kMaximoLido) return false;
      tentativa = aplica(k);
      FluxoNumericoEmMemoria(&tentativa);
      SemLeituraAposDano() = true;
      Leitura l = tenta(reparo.pasta, k.byte);
      // A trial ends where it finds damage, at the latest at the stream's end.
      lido += std::min<uint64_t>(l.alcance, um.size() + 1);
      if (l.parcial) {
        // Read in step past where the damage showed: two whole records after it at least.
        const int64_t desvio = desvioDe(k);
        const auto alem = std::count_if(l.seguintes.begin(), l.seguintes.end(), [&](const auto& r) {
          return static_cast<int64_t>(r.first) - desvio > static_cast<int64_t>(dano.inicio);
        });
        if (alem >= 2) parciais.push_back({k, l, static_cast<uint64_t>(static_cast<int64_t>(l.limite) - desvio)});
      }
      if (!l.limpa) continue;
      if (!junta(k, std::move(l))) return false;
    }
    return true;
  };
  if (!prova(candidatos)) return false;
  // Two bytes read twice (the pair before them repeated): tried only where no one-byte edit reads
  // in step, so that none of those is ever outweighed.
  std::vector<Candidato> pares;
  if (janela != UINT64_MAX && naoDigito == UINT64_MAX)
    for (uint64_t i = std::max<uint64_t>(janela, kTamanhoCabecalho1 + 2); i <= fimJanela && i + 2 <= um.size(); ++i)
      if (um.compare(i, 2, um, i - 2, 2) == 0 && (pares.empty() || pares.back().byte != i - 1 || um[i - 1] != um[i + 1]))
        pares.push_back({i, 3, 0});
  const size_t parciaisCurtos = parciais.size();
  const bool soTipoCurto = soTipo;
  const uint64_t janelaCurta = janela;
  if (!achou && !longos.empty()) {
    janela = janelaLonga;
    if (!prova(longos)) return false;
    // The record before ends where the damaged one's type was read: a byte put right past
    // that type leaves it as read.
    soTipo = soTipoLongo && (primeiro.byte < dano.inicio + 3 || dano.tipoAnterior == 2);
  }
  if (!achou && parciais.empty() && !pares.empty()) {
    janela = janelaCurta;
    soTipo = soTipoCurto;
    if (!prova(pares)) return false;
    if (!achou) parciais.clear();
  }
  // None in step to the end of both streams: those in step the farthest, up to a later damage,
  // stand as ones that read clean, where they agree (one that fails earlier never outweighs
  // them); the short window's first, as above.
  bool parcial = false;
  if (!achou && !parciais.empty()) {
    uint64_t longe = 0;
    for (const Parcial& p : parciais) longe = std::max(longe, p.ate);
    bool curta = false;
    for (size_t i = 0; i < parciaisCurtos; ++i) curta = curta || parciais[i].ate == longe;
    for (size_t i = curta ? 0 : parciaisCurtos; i < (curta ? parciaisCurtos : parciais.size()); ++i)
      if (parciais[i].ate == longe && !junta(parciais[i].k, std::move(parciais[i].l))) return false;
    parcial = true;
    janela = curta ? janelaCurta : janelaLonga;
    soTipo = curta ? soTipoCurto : soTipoLongo && (primeiro.byte < dano.inicio + 3 || dano.tipoAnterior == 2);
  }
  FluxoNumericoEmMemoria(nullptr);
  // A record's type read a byte off (a byte lost or added, not one changed in place), the record
  // before it not shown read in place, every trial on its type digits reading it and what follows
  // the same to the end of both streams: the record before it ended a byte off and goes; this
  // one is read from the same bytes whichever of them the byte was lost from, and stands (a
  // reduction only where it is the last: elsewhere a type 3 may read as a type 2).
  const bool reducao = referencia.tipo == 2 || referencia.tipo == 3;
  const bool ultimoEmPasso = achou && soTipo && mesmoRegistro && primeiro.modo != 0 && !dano.anteriorEmPasso &&
                             dano.tipo && dano.anterior != 0 &&
                             referencia.registro == dano.inicio && (!reducao || referencia.seguintes.empty()) &&
                             incertos.empty() && emDuvida == 0 && !textosRetirados;
  if (ultimoEmPasso) {
    if (!grava(aplica(primeiro))) return false;
    char texto[160];
    std::snprintf(texto, sizeof texto,
                  "registro %03d retirado (%s): o seguinte lido em passo ate %s", dano.tipoAnterior % 1000,
                  ComoFoiEditado(primeiro.modo),
                  parcial ? "o dano seguinte" : "o fim dos dois fluxos");
    ReparoAtual() = {dano.anterior, primeiro.byte, texto, UINT64_MAX, {}};
    ReparoAtual().editado = primeiro.byte;
    ReparoAtual().desvio = desvioDe(primeiro);
    ReparoAtual().parcial = parcial;
    return true;
  }
  // With nothing after the record, there is nothing to read on to.
  if (!achou || (referencia.seguintes.empty() && !textosRetirados) || !grava(aplica(primeiro))) return false;
  char texto[256];
  // (Which type the record had may differ between the trials: it is not named.)
  std::snprintf(texto, sizeof texto, "registro retirado (%s): o resto lido em passo ate %s", ComoFoiEditado(primeiro.modo),
                parcial ? "o dano seguinte" : "o fim dos dois fluxos");
  // A type digit made another that steps other counters: nothing after states those counts, so
  // the counts the two types differ on stay in doubt after it.
  if (primeiro.modo == 0 && primeiro.byte >= referencia.membro && primeiro.byte < referencia.membro + 3 &&
      referencia.membro + 3 <= um.size() && std::all_of(um.begin() + static_cast<int64_t>(referencia.membro),
                                                         um.begin() + static_cast<int64_t>(referencia.membro + 3), digito)) {
    const int lido = std::stoi(um.substr(referencia.membro, 3));
    const auto passos = [](int tipo) -> int {
      const auto c = std::find_if(kCurtos.begin(), kCurtos.end(), [tipo](const Curto& x) { return x.tipo == tipo; });
      return c == kCurtos.end() ? -1 : c->passos;
    };
    // (A first copy steps what its voucher steps.)
    if (lido != 33 && passos(lido) >= 0 && passos(referencia.tipo) >= 0 && passos(lido) != passos(referencia.tipo)) {
      const auto outros = static_cast<uint8_t>(passos(lido) ^ passos(referencia.tipo));
      if ((outros & kCRZ) != 0) return false;
      emDuvida |= outros;
    }
  }
  // (A warning keeps 120 characters: the place must fit.)
  if (emDuvida != 0) std::snprintf(texto, sizeof texto, "%s", TipoEmDuvida(emDuvida, cancelamento).c_str());
  // A coupon before it whose closing showed its fields in place did not end a byte off.
  const bool anteriorDuvidoso = (deslocado && !dano.anteriorEmPasso) || dano.tipoAnterior == 2;
  // A byte lost or added read clean with the record before the repaired one left as read, no trial
  // reaching into it: that record may have ended a byte off, unless its closing showed it in place,
  // or the byte was put right past the repaired record's type (read in step, so the one before
  // ended where it should).
  bool antesDaJanela = primeiro.modo != 0 && referencia.anterior != 0 && referencia.anterior < janela &&
                             !referencia.anteriorEmPasso && primeiro.byte < referencia.registro + 3;
  // A byte lost or added put right past the record before, which goes as it may have ended a
  // byte off: a digit of that record's type made another that reads the same records to the end
  // may be the misread byte. The place named is that type, and the counts those readings differ
  // on stay in doubt after it.
  uint64_t nomeado = primeiro.byte;
  if (antesDaJanela) {
    uint8_t doTipo = 0;
    std::vector<uint64_t> limpos;
    for (uint64_t i = referencia.anterior; i < referencia.anterior + 3; ++i)
      for (char c = '0'; c <= '9'; ++c) {
        if (c == um[i]) continue;
        tentativa = aplica({i, 0, c});
        FluxoNumericoEmMemoria(&tentativa);
        SemLeituraAposDano() = true;
        const Leitura l = tenta(reparo.pasta, i);
        FluxoNumericoEmMemoria(nullptr);
        if (!(parcial ? l.parcial && l.limite == referencia.limite : l.limpa) || l.registro != referencia.anterior ||
            l.crz != referencia.crz)
          continue;
        std::vector<std::pair<uint64_t, int>> depois, depoisReferencia;
        for (const auto& r : l.seguintes)
          if (r.first > referencia.registro) depois.push_back(r);
        for (auto r : referencia.seguintes)
          if (r.first > referencia.registro) depoisReferencia.push_back(r);
        if (depois != depoisReferencia) continue;
        for (size_t k = 0; k < l.contadores.size(); ++k)
          if (l.contadores[k] != referencia.contadores[k]) doTipo |= static_cast<uint8_t>(1u << k);
        if ((doTipo & kCRZ) != 0) return false;
        cancelamento = cancelamento || l.tipo == 29;
        if (!Contem(limpos, i)) limpos.push_back(i);
      }
    // Put right past the type's first digit, that type read the same, and no byte lost or added
    // in the record before reading clean: the record before ended where it should, and stands.
    // (A short record only: a coupon before it would take thousands of trials.)
    if (limpos.empty() && doTipo == 0 && primeiro.byte > referencia.registro &&
        referencia.registro - referencia.anterior <= kJanela) {
      std::vector<Candidato> antes;
      edicoes(referencia.anterior, referencia.registro, antes);
      bool outra = false;
      for (const Candidato& k : antes) {
        if (k.modo == 0) continue;
        tentativa = aplica(k);
        FluxoNumericoEmMemoria(&tentativa);
        SemLeituraAposDano() = true;
        outra = tenta(reparo.pasta, k.byte).limpa;
        FluxoNumericoEmMemoria(nullptr);
        if (outra) break;
      }
      if (!outra) antesDaJanela = false;
    }
    if (!limpos.empty()) nomeado = limpos.size() == 1 ? limpos.front() : referencia.anterior;
    if (doTipo != 0) {
      emDuvida |= doTipo;
      std::snprintf(texto, sizeof texto, "%s", TipoEmDuvida(emDuvida, cancelamento).c_str());
    }
  }
  ReparoAtual() = {referencia.registro, nomeado, texto,
                   soTipo && anteriorDuvidoso ? dano.anterior : antesDaJanela ? referencia.anterior : UINT64_MAX, {},
                   emDuvida, emDuvida != 0 && cancelamento};
  const int64_t desvioPrimeiro = desvioDe(primeiro);
  ReparoAtual().editado = primeiro.byte;
  ReparoAtual().desvio = desvioPrimeiro;
  ReparoAtual().parcial = parcial;
  for (const uint64_t r : incertos)
    ReparoAtual().outros.push_back(r > primeiro.byte ? static_cast<uint64_t>(static_cast<int64_t>(r) + desvioPrimeiro) : r);
  return true;
}

// Stream 2 of a scan that lost a texts' block, the texts of the blocks after it kept aside
// (aposDano): the texts before the gap are in step, and so are those after it counted from
// the end, where both streams end together. A first pass on the texts before the gap and
// lost texts after them (each an empty text) counts the texts the records take from the gap
// on; less those after it, that is how many were lost. Stream 2 is written again in its own
// folder with that many lost texts in the gap, where the records that take them are withdrawn.
// False, nothing changed, where the count cannot be made (the records do not reach the end of
// stream 1, or take fewer texts than are left after the gap).
// dois: stream 2 up to the gap.
template <typename Conta>
bool RecolocaTextos(std::string dois, const std::string& nome1, const std::vector<uint8_t>& aposDano,
                    PastaReparo& pasta, Conta&& conta) {
  std::error_code erro;
  const auto tamanho1 = std::filesystem::file_size(platform::ResolvePath(nome1), erro);
  // The whole texts before the gap, and after it those that start after its first text end.
  const size_t antes = dois.rfind('\xFF');
  const auto primeiro = std::find(aposDano.begin(), aposDano.end(), uint8_t{0xFF});
  if (erro || antes == std::string::npos || primeiro == aposDano.end() || tamanho1 > (8u << 20)) return false;
  dois.resize(antes + 1);
  const std::string depois(primeiro + 1, aposDano.end());
  const auto seguintes = static_cast<uint64_t>(std::count(depois.begin(), depois.end(), '\xFF'));
  if (!pasta.Cria()) return false;
  const auto grava = [&](uint64_t perdidos, const std::string& resto) {
    std::ofstream f(pasta.pasta + "MFD2.bin", std::ios::binary | std::ios::trunc);
    f.write(dois.data(), static_cast<std::streamsize>(dois.size()));
    const std::string vazios(perdidos, '\xFF');
    f.write(vazios.data(), static_cast<std::streamsize>(vazios.size()));
    f.write(resto.data(), static_cast<std::streamsize>(resto.size()));
    LacunaTextos() = {dois.size(), dois.size() + perdidos};
    return static_cast<bool>(f.flush());
  };
  // More lost texts than the records can take: each takes stream-1 bytes.
  const uint64_t bastantes = tamanho1 + 64;
  if (!grava(bastantes, {})) return false;
  const FimDosRegistros fim = conta(pasta.pasta);
  LacunaTextos() = {};
  if (!fim.fim || fim.posicao2 < dois.size()) return false;
  const uint64_t tomados = fim.posicao2 - dois.size();
  if (tomados >= bastantes || tomados < seguintes) return false;
  return grava(tomados - seguintes, depois);
}

std::string LeArquivo(const std::string& nome) {
  std::ifstream f(platform::ResolvePath(nome), std::ios::binary);
  return f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : std::string();
}

// A stretch of stream 1 read twice: a record with a stamp followed by its copy, byte for byte
// (the printer never writes two documents of one type in one second), the bytes between them
// repeated with it. Where the stretch's second time starts (at the copy's record where it may)
// and its size, and the two records (of ExtensoesLidas); none when no record is so.
struct Repetido {
  uint64_t de = 0, tamanho = 0;
  size_t original = 0, copia = 0;
};
std::optional<Repetido> TrechoRepetido(const std::string& um) {
  const auto& ext = ExtensoesLidas();
  // A record's bytes: a short one's set width (reading it may look at the next type), a coupon's
  // to where the next record starts.
  const auto tamanho = [&ext](size_t i) -> uint64_t {
    const auto curto = std::find_if(kCurtos.begin(), kCurtos.end(), [&](const Curto& c) { return c.tipo == ext[i].tipo; });
    if (curto != kCurtos.end()) return 3 + static_cast<uint64_t>(curto->largura);
    return std::min(ext[i].fim, i + 1 < ext.size() ? ext[i + 1].inicio : ext[i].fim) - ext[i].inicio;
  };
  for (size_t i = 0; i + 1 < ext.size(); ++i) {
    const ExtensaoLida& a = ext[i];
    const ExtensaoLida& b = ext[i + 1];
    if (a.carimbo == 0 || a.carimbo != b.carimbo || a.tipo != b.tipo || !(PodeSerCurto(a.tipo) || ECupom(a.tipo)))
      continue;
    const uint64_t n = tamanho(i);
    if (n == 0 || tamanho(i + 1) != n || b.inicio < a.inicio + n || b.inicio + n > um.size() ||
        um.compare(a.inicio, n, um, b.inicio, n) != 0)
      continue;
    // Each byte of the stretch equals the one a step on, over a step at least: dropping any
    // step of it leaves the same bytes.
    const uint64_t passo = b.inicio - a.inicio;
    uint64_t de = a.inicio, ate = a.inicio + n;
    while (de > kTamanhoCabecalho1 && um[de - 1] == um[de - 1 + passo]) --de;
    while (ate + passo < um.size() && um[ate] == um[ate + passo]) ++ate;
    if (ate - de < passo) continue;
    return Repetido{b.inicio <= ate ? b.inicio : de + passo, passo, i, i + 1};
  }
  return std::nullopt;
}

// Stream 2 whose texts the first pass found out of place between de and ate: a text end turned
// into another byte reads two texts as one, and every text after them a place early. Each byte
// of that stretch one bit away from a text end is tried as one; the texts stand in step again
// where exactly one trial reads clean to the end of both streams (two that do leave the place
// unproved). That trial's stream 2 is left in reparo, and the text end put back is returned.
template <typename Tenta>
std::optional<FimReparado> ReparaFimDeTexto(const std::string& nome2, uint64_t de, uint64_t ate, PastaReparo& reparo,
                                         Tenta&& tenta) {
  constexpr size_t kMaximoTentativas = 16;
  std::string dois = LeArquivo(nome2);
  ate = std::min<uint64_t>(ate, dois.size());
  std::vector<uint64_t> candidatos;
  for (uint64_t i = de; i < ate; ++i)
    if (std::bitset<8>(static_cast<uint8_t>(dois[i])).count() == 7) candidatos.push_back(i);
  if (candidatos.empty() || candidatos.size() > kMaximoTentativas) return std::nullopt;
  if (!reparo.Cria()) return std::nullopt;
  const auto grava = [&](uint64_t byte) {
    std::string t = dois;
    t[byte] = '\xFF';
    return reparo.Grava("MFD2.bin", t.data(), t.size());
  };
  std::optional<uint64_t> certo;
  for (const uint64_t byte : candidatos) {
    if (!grava(byte)) return std::nullopt;
    if (!tenta(reparo.pasta)) continue;
    if (certo) return std::nullopt;
    certo = byte;
  }
  if (!certo || !grava(*certo)) return std::nullopt;
  const size_t antes = *certo == 0 ? std::string::npos : dois.rfind('\xFF', *certo - 1);
  return FimReparado{antes == std::string::npos ? 0 : antes + 1, *certo};
}

// A stream-2 stretch the first pass found damaged, from a stored capture's frames: the first
// warning that names stream-2 bytes, and the blocks those bytes came from. A block that was coded
// gives other bytes from the one changed to its end, with other text ends: the texts after the
// one found damaged are not in place, nor are those before it in the block proved the printer's.
// The whole blocks go, as a block the decompressor could not decode; none when the first one is
// stream 2's first (the header's texts are in it), or was stored without coding.
struct BlocosDeTextosDanificados {
  uint64_t de = 0, ate = 0;  // of stream 2, end exclusive
  std::string aviso;
};
std::optional<BlocosDeTextosDanificados> TextosDanificadosNosQuadros(const std::string& nome1,
                                                                    const std::vector<std::string>& avisos) {
  const auto origem = pfd::QuadrosDosFluxos(nome1);
  if (!origem) return std::nullopt;
  for (const std::string& aviso : avisos) {
    const size_t marca = aviso.find('\x02');
    if (marca == std::string::npos) continue;
    const size_t fim = aviso.find("\r\n", marca);
    const size_t onde = aviso.substr(0, fim).find("byte", marca);
    if (onde == std::string::npos) return std::nullopt;
    const char* p = aviso.c_str() + onde + 4;
    if (*p == 's') ++p;
    char* q = nullptr;
    const uint64_t a = std::strtoull(p, &q, 10);
    uint64_t b = a;
    if (q != p && (std::strncmp(q, " a ", 3) == 0 || std::strncmp(q, " e ", 3) == 0)) {
      char* r = nullptr;
      const uint64_t x = std::strtoull(q + 3, &r, 10);
      if (r != q + 3) b = x;
    }
    if (q == p || b < a) return std::nullopt;
    const auto primeiro = origem->BlocoDoByte(2, a), ultimo = origem->BlocoDoByte(2, b);
    if (!primeiro || !ultimo || primeiro->inicioFluxo == 0 || !ultimo->codificado) return std::nullopt;
    const auto bytes = origem->Bytes(2, primeiro->inicioFluxo, ultimo->fimFluxo - 1);
    if (!bytes) return std::nullopt;
    BlocosDeTextosDanificados d{primeiro->inicioFluxo, ultimo->fimFluxo, {}};
    d.aviso = "quadros danificados em " + origem->Membro() + ", bytes " + std::to_string(bytes->first) + " a " +
              std::to_string(bytes->second) +
              ": bloco de textos decodificado em textos fora da forma; os textos desse bloco foram perdidos";
    return d;
  }
  return std::nullopt;
}

// The header's fields as the slip's places weigh them: the rate table slot by slot, the GT
// apart from the digit after it, which nothing reads.
struct UnidadeCabecalho {
  size_t inicio, largura, campo;
};
std::vector<UnidadeCabecalho> UnidadesCabecalho() {
  std::vector<UnidadeCabecalho> v;
  for (size_t i = 0; i < kCamposCabecalho.size(); ++i) {
    const CampoCabecalho& c = kCamposCabecalho[i];
    if (i == 13) {
      for (size_t k = 0; k < 16; ++k) v.push_back({c.inicio + 5 * k, 5, i});
    } else {
      v.push_back({c.inicio, i == 14 ? c.largura - 1 : c.largura, i});
    }
  }
  return v;
}
bool ModeloConhecido(std::string_view codigo) {
  return std::any_of(kModelosRZ.begin(), kModelosRZ.end(),
                     [&](const ModeloRZ& m) { return std::to_string(m.codigo) == codigo; });
}
bool UnidadeNaForma(const UnidadeCabecalho& u, std::string_view v, bool modelo) {
  if (!std::all_of(v.begin(), v.end(), [](char x) { return static_cast<unsigned char>(x - '0') < 10; })) return false;
  switch (u.campo) {
    case 0: return !modelo || ModeloConhecido(v);
    case 12: return v[0] <= '3' && v[1] <= '3';
    // A rate is a kind ('1' ICMS, '2' ISSQN) and four digits, or five zeros when not programmed.
    case 13: return v[0] == '1' || v[0] == '2' || v == "00000";
    default: return true;
  }
}

// The header read with a slip of `desvio` (the first record at kTamanhoCabecalho1 + desvio):
// every place of it, a byte lost made each digit, that reads all fields in their form. False
// when none does (the model codes left out of the form where no place reads a known one).
// The fields in doubt as the first place reads them, or the last (ultimo).
bool PesaSlipCabecalho1(const std::string& um, int desvio, bool ultimo, SlipCabecalho1& s) {
  constexpr int kN = static_cast<int>(kTamanhoCabecalho1);
  if (um.size() < kTamanhoCabecalho1 + 4 || um.size() > (8u << 20)) return false;
  const std::string_view lidos(um.data(), static_cast<size_t>(kN + desvio));
  const std::vector<UnidadeCabecalho> unidades = UnidadesCabecalho();
  struct Lugar {
    std::string bloco;
    int p;
  };
  std::vector<Lugar> lugares;
  for (const bool modelo : {true, false}) {
    for (int p = 0; p <= kN; ++p) {
      const std::string h = BlocoComSlip(lidos, kN, desvio, p);
      const size_t perdido = h.find('?');
      for (char c = '0'; c <= '9'; ++c) {
        std::string x = h;
        if (perdido != std::string::npos) x[perdido] = c;
        else if (c != '0') break;
        const bool digitos =
            std::all_of(x.begin(), x.end(), [](char b) { return static_cast<unsigned char>(b - '0') < 10; });
        if (digitos && std::all_of(unidades.begin(), unidades.end(), [&](const UnidadeCabecalho& u) {
              return UnidadeNaForma(u, std::string_view(x).substr(u.inicio, u.largura), modelo);
            }))
          lugares.push_back({std::move(x), p});
      }
    }
    if (!lugares.empty()) break;
  }
  if (lugares.empty()) return false;
  s = SlipCabecalho1{};
  s.desvio = desvio;
  s.bloco = ultimo ? lugares.back().bloco : lugares.front().bloco;
  s.de = UINT64_MAX;
  for (const Lugar& l : lugares) {
    s.de = std::min<uint64_t>(s.de, static_cast<uint64_t>(l.p));
    s.ate = std::max<uint64_t>(s.ate, static_cast<uint64_t>(l.p));
  }
  for (const UnidadeCabecalho& u : unidades) {
    const bool igual = std::all_of(lugares.begin(), lugares.end(), [&](const Lugar& l) {
      return l.bloco.compare(u.inicio, u.largura, s.bloco, u.inicio, u.largura) == 0;
    });
    if (!igual) s.duvidas.push_back({u.inicio, u.campo, false, kCamposCabecalho[u.campo].tipos, true});
  }
  return true;
}

// The stream-1 header's bytes that are no digit (a bit flipped in a field): each becomes a
// digit in a copy of the stream in reparo, the one value that makes a known model code, else
// '0', and the field is noted in doubt (CamposEmDuvida). A stream in parts, or one cut inside
// its header, is left as it is.
// Stream 1 as put right, in a folder of its own.
bool GravaFluxo1Reparado(const std::string& um, PastaReparo& reparo) {
  return reparo.Cria() && reparo.Grava("MFD1.BIN", um.data(), um.size());
}

void CorrigeCabecalho1(const std::string& nome1, PastaReparo& reparo) {
  std::error_code erro;
  if (std::filesystem::exists(platform::ResolvePath(NomeContinuacao(nome1, 1)), erro)) return;
  std::string um;
  {
    std::ifstream f(platform::ResolvePath(nome1), std::ios::binary);
    if (!f) return;
    um.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (um.size() <= kTamanhoCabecalho1) return;
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  auto& campos = CamposEmDuvida();
  for (uint64_t i = 0; i < kTamanhoCabecalho1; ++i) {
    if (digito(um[i])) continue;
    size_t campo = 0;
    while (campo + 1 < kCamposCabecalho.size() && kCamposCabecalho[campo + 1].inicio <= i) ++campo;
    CampoEmDuvida c{i, campo, false, kCamposCabecalho[campo].tipos};
    um[i] = '0';
    if (campo == 0 && std::all_of(um.begin(), um.begin() + 5, digito)) {
      // Which known codes the byte may have been: one puts it right; with more, every record
      // line would name a model that may not be the printer's. None: the code was unknown to
      // this layout whatever the byte, as an unknown code is.
      std::vector<const ModeloRZ*> possiveis;
      for (char d = '0'; d <= '9'; ++d) {
        um[i] = d;
        const int32_t codigo = std::stoi(um.substr(0, 5));
        for (const ModeloRZ& m : kModelosRZ)
          if (m.codigo == codigo) possiveis.push_back(&m);
      }
      um[i] = '0';
      if (const ModeloRZ* m = ModeloPeloNome();
          possiveis.size() > 1 && std::find(possiveis.begin(), possiveis.end(), m) != possiveis.end()) {
        possiveis = {m};
        c.peloNome = true;
      }
      if (possiveis.size() == 1) {
        um[i] = static_cast<char>('0' + possiveis[0]->codigo / static_cast<int32_t>(std::pow(10, 4 - i)) % 10);
        c.certo = true;
      } else if (!possiveis.empty()) {
        // Blanked as an unknown code is; only the items' rounding follows the model, by its group.
        c.grupo = possiveis[0]->grupo;
        if (std::any_of(possiveis.begin(), possiveis.end(), [&](const ModeloRZ* m) { return m->grupo != c.grupo; })) {
          c.grupo = -1;
          c.tipos = " 26 62 ";
        }
      }
    }
    campos.push_back(std::move(c));
  }
  if (campos.empty() || GravaFluxo1Reparado(um, reparo)) return;
  campos.clear();
}

// A header whose decimals hold a digit the printer never uses, the one pair the items' totals
// prove in its place: stream 1 read again with that pair. False when there is none.
bool CorrigeCasasDoCabecalho(const std::string& nome1, const std::string& membro1, PastaReparo& reparo) {
  EstadoRZ& rz = EstadoDecodificadorRZ();
  const std::string provadas = std::exchange(rz.CasasProvadas, {});
  const uint64_t byte = rz.ByteCasasDecimais;
  std::error_code erro;
  if (provadas.size() != 2 || byte == UINT64_MAX ||
      std::filesystem::exists(platform::ResolvePath(NomeContinuacao(nome1, 1)), erro))
    return false;
  std::string um = LeArquivo(nome1);
  if (um.size() < byte + 2) return false;
  // Named as the member has them (a byte that was no digit reads '0' in the copy put right).
  const std::string lidas = LeArquivo(membro1);
  CasasDoCabecalhoCorrigidas() = {byte, lidas.size() >= byte + 2 ? lidas.substr(byte, 2) : um.substr(byte, 2), provadas};
  um.replace(byte, 2, provadas);
  if (GravaFluxo1Reparado(um, reparo)) {
    // Proved, the field is in doubt no more: its documents stand.
    auto& campos = CamposEmDuvida();
    campos.erase(std::remove_if(campos.begin(), campos.end(), [](const CampoEmDuvida& c) { return c.campo == 12 && !c.slip; }),
                 campos.end());
    return true;
  }
  CasasDoCabecalhoCorrigidas() = {};
  return false;
}

// What a damaged first texts' block gave: its texts are the printer's up to the damage, other
// bytes after it. The serial and the CNPJ in their forms at their places (the 64th and 65th
// texts) show the damage after them. Stream 2 is then those texts and the header's four after
// the CNPJ (read, and blanked: the damage may be among them), and nothing more: every record
// that takes a text finds the stream ended. False when the forms show nothing.
bool TextosDoCabecalhoProvados(const std::vector<uint8_t>& textos, PastaReparo& pasta) {
  constexpr size_t kSerie = 63, kTextosCabecalho = kSerie + 6;
  std::vector<std::string> lidos;
  size_t fim = 0;
  for (size_t i = 0; i < textos.size() && lidos.size() < kTextosCabecalho; ++i) {
    if (textos[i] != 0xFF) continue;
    lidos.emplace_back(textos.begin() + static_cast<std::ptrdiff_t>(fim), textos.begin() + static_cast<std::ptrdiff_t>(i));
    fim = i + 1;
  }
  if (lidos.size() < kTextosCabecalho || !PareceSerie(lidos[kSerie]) || !PareceCNPJ(lidos[kSerie + 1])) return false;
  return pasta.Cria() && pasta.Grava("MFD2.bin", reinterpret_cast<const char*>(textos.data()), fim);
}

int Decodifica(const char* pastaSaida, const char* pastaFluxo2, const char* pastaFluxo1) {
  auto& e = kestro::EstadoMFD();
  SaidaInstalada saida(false);  // no totals ever come back
  TomaNomesMembros(pastaFluxo1 != nullptr ? std::string(pastaFluxo1) + "MFD1.BIN" : std::string());
  if (pastaSaida == nullptr || !PastaFluxoValida(pastaFluxo2) || !PastaFluxoValida(pastaFluxo1)) {
    constexpr const char* kTexto = "\r\nPasta dos arquivos de entrada longa demais";
    if (kestro::LogAtivo()) Kestro_Util_Log(kTexto + 2);
    SaidaAtual().Disponibiliza(kItemAbortado, CampoItem(kTexto));
    return 0;
  }
  std::vector<uint8_t> textosAposDano, textosAntesDoDano;
  std::string corte = pfd::TomaCorteQuadros(std::string(pastaFluxo1) + "MFD1.BIN", &textosAposDano, &textosAntesDoDano);
  LacunaTextos() = {};
  FimDeTextoReparado() = FimReparado{};
  TextosProvadosAteCNPJ() = false;
  // Without marks a text found out of place shows only that the texts slipped since the last
  // point that showed them in place: the first pass finds which records took texts since, and
  // which changed a document withdrawn; the second hands the rest. A report is small: reading
  // it twice costs little. The decode starts from the state the last decode left.
  const kestro::EstadoDecodificador antes = e;
  Decodificador::Julgamento julgamento;
  const char* pasta2 = pastaFluxo2;
  const auto primeiraPassagem = [&](const char* pasta1) {
    e = antes;
    julgamento = Decodificador::Julgamento{};
    ReducoesAntesDoDano().clear();
    CarimbosLidos().clear();
    PerdidosSemCancelamento().clear();
    CopiaEmDuvida() = UINT64_MAX;
    CaudaCabecalhoIncerta() = false;
    CarimbosForaDeOrdem().clear();
    CarimbosForaDoDia().clear();
    AposDano() = LeituraAposDano{};
    FimNoDano() = DanoFinal{};
    CuponsEmPasso().clear();
    FimRegistros() = FimDosRegistros{};
    CupomAntesDoCorte() = UINT64_MAX;
    ReducaoAntesDoCorte() = UINT64_MAX;
    ExtensoesLidas().clear();
    {
      const PassagemDeConferencia conferencia;
      LeFluxosRZ(pastaSaida, pasta2, pasta1, corte, &julgamento, nullptr);
    }
    ConfereOrdemCarimbos();
  };
  CamposEmDuvida().clear();
  SlipCabecalho() = SlipCabecalho1{};
  EstadoDecodificadorRZ().CasasProvadas.clear();
  CasasDoCabecalhoCorrigidas() = {};
  const char* const pastaMembro1 = pastaFluxo1;
  PastaReparo cabecalho{pastaMembro1};
  CorrigeCabecalho1(std::string(pastaFluxo1) + "MFD1.BIN", cabecalho);
  if (!cabecalho.pasta.empty()) pastaFluxo1 = cabecalho.pasta.c_str();
  DanosRecusados().clear();
  DanosSeguidos().clear();
  ReparoAtual() = Reparo{};
  SemLeituraAposDano() = false;
  DefinePassagem(1);
  // Texts lost in the scan: the texts after them put back in step where the count allows.
  PastaReparo textos{pastaMembro1};
  if (!textosAposDano.empty()) {
    SemLeituraAposDano() = true;
    if (RecolocaTextos(LeArquivo(std::string(pastaFluxo2) + "MFD2.bin"), std::string(pastaFluxo1) + "MFD1.BIN",
                       textosAposDano, textos, [&](const std::string& pasta) {
                         pasta2 = pasta.c_str();
                         primeiraPassagem(pastaFluxo1);
                         pasta2 = pastaFluxo2;
                         return FimRegistros();
                       }))
      pasta2 = textos.pasta.c_str();
    else
      LacunaTextos() = {};
    SemLeituraAposDano() = false;
  }
  // Stream 2's first block damaged, nothing of it handed: its texts as far as the header proves
  // them.
  PastaReparo textosDoCabecalho{pastaMembro1};
  if (textosAposDano.empty() && !textosAntesDoDano.empty() &&
      LeArquivo(std::string(pastaFluxo2) + "MFD2.bin").empty() &&
      TextosDoCabecalhoProvados(textosAntesDoDano, textosDoCabecalho)) {
    pasta2 = textosDoCabecalho.pasta.c_str();
    TextosProvadosAteCNPJ() = true;
    const std::string perdidos = "; os textos desse bloco foram perdidos";
    if (corte.ends_with(perdidos))
      corte += " apos o CNPJ do cabecalho (os anteriores conferidos pelas formas do numero de serie e do CNPJ)";
  }
  const auto primeirasPassagens = [&] {
    DanosRecusados().clear();
    DanosSeguidos().clear();
    for (int leitura = 0; leitura < 2; ++leitura) {
      primeiraPassagem(pastaFluxo1);
      const LeituraAposDano& a = AposDano();
      if (a.registros.empty()) break;
      const auto& fora = CarimbosForaDeOrdem();
      const bool emPasso = !a.falhou && a.fimConjunto && julgamento.retiradosPorTextos == 0 &&
                           !julgamento.cabecalhoDuvidoso &&
                           std::none_of(fora.begin(), fora.end(), [&](uint64_t x) { return x > a.registros.front(); });
      if (emPasso) {
        DanosSeguidos() = a.registros;
        // Read in step after it, a reduction before the damage was no type 3 misread.
        auto& reducoes = ReducoesAntesDoDano();
        for (uint64_t r : a.reducoes) reducoes.erase(std::remove(reducoes.begin(), reducoes.end(), r), reducoes.end());
        break;
      }
      DanosRecusados().insert(DanosRecusados().end(), a.registros.begin(), a.registros.end());
    }
  };
  CorteEmFimDeTexto() = UINT64_MAX;
  primeirasPassagens();
  // Stream 2 ended on a text's end with more texts wanted than one text end lost accounts for:
  // cut there, its texts before it in place. Read again so.
  if (CorteEmFimDeTexto() != UINT64_MAX) primeirasPassagens();
  // Header decimals of a value the printer never uses, the pair proved by the items' totals:
  // read again with it.
  PastaReparo casas{pastaMembro1};
  if (CorrigeCasasDoCabecalho(std::string(pastaFluxo1) + "MFD1.BIN", std::string(pastaMembro1) + "MFD1.BIN", casas)) {
    pastaFluxo1 = casas.pasta.c_str();
    primeirasPassagens();
  }
  // Texts found damaged in a coded block of the frames: that block is lost, and the texts after it
  // put back in step as after one the decompressor could not decode.
  PastaReparo textosDoBloco{pastaMembro1};
  if (textosAposDano.empty() && corte.empty() && LacunaTextos().ate == 0) {
    if (const auto bloco = TextosDanificadosNosQuadros(std::string(pastaMembro1) + "MFD1.BIN", e.Danos.Avisos)) {
      std::string dois = LeArquivo(std::string(pastaFluxo2) + "MFD2.bin");
      if (bloco->ate <= dois.size()) {
        const std::vector<uint8_t> depois(dois.begin() + static_cast<std::ptrdiff_t>(bloco->ate), dois.end());
        dois.resize(bloco->de);
        SemLeituraAposDano() = true;
        bool escrito = !depois.empty() &&
                       RecolocaTextos(dois, std::string(pastaFluxo1) + "MFD1.BIN", depois, textosDoBloco,
                                      [&](const std::string& pasta) {
                                        pasta2 = pasta.c_str();
                                        primeiraPassagem(pastaFluxo1);
                                        pasta2 = pastaFluxo2;
                                        return FimRegistros();
                                      });
        if (!escrito) {
          // Nothing after it to put in step (or no count that does): stream 2 ends at the gap.
          LacunaTextos() = {};
          if (!textosDoBloco.pasta.empty() || textosDoBloco.Cria())
            escrito = textosDoBloco.Grava("MFD2.bin", dois.data(), dois.size());
        }
        SemLeituraAposDano() = false;
        if (escrito) {
          pasta2 = textosDoBloco.pasta.c_str();
          corte = bloco->aviso;
          primeirasPassagens();
        }
      }
    }
  }
  // Texts out of place in a whole stream 2: a text end turned into another byte is put back
  // where that alone reads the rest in step.
  PastaReparo fimDeTexto{pastaMembro1};
  if (textosAposDano.empty() && corte.empty() && LacunaTextos().ate == 0 && pasta2 == pastaFluxo2 &&
      julgamento.desalinhadosAte != 0) {
    bool tentou = false;
    const auto fim = ReparaFimDeTexto(std::string(pastaFluxo2) + "MFD2.bin", julgamento.desalinhadosDe,
                                      julgamento.desalinhadosAte, fimDeTexto, [&](const std::string& pasta) {
                                        tentou = true;
                                        pasta2 = pasta.c_str();
                                        primeiraPassagem(pastaFluxo1);
                                        pasta2 = pastaFluxo2;
                                        return FotoLeitura(julgamento, corte, UINT64_MAX).limpa;
                                      });
    if (fim) {
      pasta2 = fimDeTexto.pasta.c_str();
      FimDeTextoReparado() = *fim;
    }
    if (tentou) primeirasPassagens();
  }
  // The first record lost: the header's digits may have a byte lost or added, and the first
  // record then reads one place nearer or farther. A slip stands where reading from there reads
  // that record and every one after it in step to the end, and the other slip does not.
  // (Read whole: with a type of the table. A field in doubt may withdraw it for its value.)
  const auto lidosEmPasso = [&] {
    return std::count_if(julgamento.registros.begin(), julgamento.registros.end(),
                         [](const Decodificador::RegistroLido& r) { return r.tipo >= 0; });
  };
  const auto primeiroLido = [&](uint64_t inicio) {
    const auto& r = julgamento.registros;
    return !r.empty() && r.front().inicio == inicio && r.front().tipo >= 0;
  };
  const auto primeiroMantido = [&](uint64_t inicio) { return primeiroLido(inicio) && !julgamento.registros.front().retirado; };
  SlipCabecalho() = SlipCabecalho1{};
  if (!primeiroMantido(kTamanhoCabecalho1)) {
    const std::string nome1 = std::string(pastaMembro1) + "MFD1.BIN";
    std::string um;
    std::error_code erro;
    if (!std::filesystem::exists(platform::ResolvePath(NomeContinuacao(nome1, 1)), erro)) {
      std::ifstream f(platform::ResolvePath(nome1), std::ios::binary);
      if (f) um.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    const auto antes = lidosEmPasso();
    const std::vector<CampoEmDuvida> camposAntes = CamposEmDuvida();
    const char* const pastaAntes = pastaFluxo1;
    std::vector<SlipCabecalho1> lidos;
    for (const int desvio : {-1, 1}) {
      // The fields in doubt are read as the first place of the slip has them, or the last:
      // the one whose records read with less damage (they decide how amounts are read).
      std::optional<SlipCabecalho1> melhor;
      ptrdiff_t mantidosMelhor = -1;
      for (const bool ultimo : {false, true}) {
        SlipCabecalho1 s;
        if (um.empty() || !PesaSlipCabecalho1(um, desvio, ultimo, s)) break;
        SlipCabecalho() = s;
        CamposEmDuvida() = s.duvidas;
        pastaFluxo1 = pastaMembro1;
        primeiraPassagem(pastaFluxo1);
        // Read on to the end of both streams together, no record lost whole on the way (a
        // record withdrawn for a value read in step may be the doubt's).
        if (!primeiroLido(kTamanhoCabecalho1 + static_cast<uint64_t>(desvio)) || lidosEmPasso() <= antes ||
            FimNoDano().inicio != UINT64_MAX || !AposDano().fimConjunto)
          break;
        const ptrdiff_t n = std::count_if(julgamento.registros.begin(), julgamento.registros.end(),
                                          [](const Decodificador::RegistroLido& r) { return r.tipo >= 0 && !r.retirado; });
        if (n > mantidosMelhor) {
          mantidosMelhor = n;
          melhor = std::move(s);
        }
        if (SlipCabecalho().duvidas.empty()) break;
      }
      if (melhor) lidos.push_back(std::move(*melhor));
    }
    SlipCabecalho() = SlipCabecalho1{};
    if (lidos.size() == 1) {
      SlipCabecalho() = std::move(lidos.front());
      CamposEmDuvida() = SlipCabecalho().duvidas;
      pastaFluxo1 = pastaMembro1;
      primeirasPassagens();
    } else if (!um.empty()) {
      CamposEmDuvida() = camposAntes;
      pastaFluxo1 = pastaAntes;
      primeirasPassagens();
    }
  }
  // Ended at damage: a stream 1 with that one byte put right may read clean to the end, or in
  // step up to a later damage, which is then tried on its own the same way.
  // A record read twice, its bytes repeated: the copy is dropped, and the texts it took with it
  // where stream 2 repeats them too, proved by both streams then read in step to their ends.
  Edicoes().clear();
  CopiaLida() = CopiaDescartada{};
  std::deque<PastaReparo> copias;
  const auto& lidas = ExtensoesLidas();
  const bool gemeos = std::adjacent_find(lidas.begin(), lidas.end(), [](const ExtensaoLida& a, const ExtensaoLida& b) {
                        return a.carimbo != 0 && a.carimbo == b.carimbo && a.tipo == b.tipo;
                      }) != lidas.end();
  std::error_code semContinuacao;
  if (gemeos && !julgamento.cabecalhoDuvidoso &&
      !std::filesystem::exists(platform::ResolvePath(NomeContinuacao(std::string(pastaFluxo1) + "MFD1.BIN", 1)),
                               semContinuacao)) {
    const std::string um = LeArquivo(std::string(pastaFluxo1) + "MFD1.BIN");
    if (const auto rep = TrechoRepetido(um)) {
      const ExtensaoLida a = lidas[rep->original], b = lidas[rep->copia];
      std::string sem = um;
      sem.erase(rep->de, rep->tamanho);
      const uint64_t n2 = b.inicio2 - a.inicio2;
      std::string dois = n2 != 0 ? LeArquivo(std::string(pasta2) + "MFD2.bin") : std::string();
      const bool textosRepetidos =
          n2 != 0 && b.inicio2 + n2 <= dois.size() && dois.compare(a.inicio2, n2, dois, b.inicio2, n2) == 0;
      std::vector<bool> opcoes{false};
      if (textosRepetidos) opcoes.insert(opcoes.begin(), true);
      const char* const pasta2Antes = pasta2;
      std::optional<bool> escolha;
      SemLeituraAposDano() = true;
      for (const bool comTextos : opcoes) {
        PastaReparo& p = copias.emplace_back(pastaMembro1);
        if (!p.Cria() || !p.Grava("MFD1.BIN", sem.data(), sem.size())) break;
        if (comTextos) {
          std::string menos = dois;
          menos.erase(b.inicio2, n2);
          if (!p.Grava("MFD2.bin", menos.data(), menos.size())) break;
        }
        // A copy that took no texts needs no trial: the texts stay as they were read.
        if (n2 == 0) {
          escolha = comTextos;
          break;
        }
        pasta2 = comTextos ? p.pasta.c_str() : pasta2Antes;
        primeiraPassagem(p.pasta.c_str());
        pasta2 = pasta2Antes;
        if (FotoLeitura(julgamento, corte, UINT64_MAX).limpa) {
          escolha = comTextos;
          break;
        }
      }
      SemLeituraAposDano() = false;
      // Nothing proved which: the copy goes all the same, as the texts show it.
      const bool emDuvida = !escolha && copias.size() == opcoes.size() && n2 != 0;
      if (emDuvida) escolha = opcoes.front();
      if (escolha) {
        const PastaReparo& p = copias[static_cast<size_t>(std::find(opcoes.begin(), opcoes.end(), *escolha) - opcoes.begin())];
        pastaFluxo1 = p.pasta.c_str();
        if (*escolha) pasta2 = p.pasta.c_str();
        Edicoes().emplace_back(rep->de, -static_cast<int64_t>(rep->tamanho));
        CopiaLida() = {rep->de, rep->tamanho, *escolha ? b.inicio2 : 0, *escolha ? n2 : 0, emDuvida};
        if (emDuvida) CopiaLida().byte2 = b.inicio2;
      }
      primeirasPassagens();
    }
  }
  std::deque<PastaReparo> reparos;
  const char* pasta1 = pastaFluxo1;
  Reparos().clear();
  constexpr size_t kMaximoReparos = 8;
  while (FimNoDano().inicio != UINT64_MAX && !julgamento.cabecalhoDuvidoso && Reparos().size() < kMaximoReparos) {
    const DanoFinal dano = FimNoDano();
    const bool textosRetirados = julgamento.retiradosPorTextos > 0;
    reparos.emplace_back(pastaMembro1);
    const bool reparado = ReparaByte(std::string(pasta1) + "MFD1.BIN", dano, textosRetirados, reparos.back(),
                                     [&](const std::string& pasta, uint64_t byte) {
                                       primeiraPassagem(pasta.c_str());
                                       return FotoLeitura(julgamento, corte, byte);
                                     });
    SemLeituraAposDano() = false;
    // A later byte put right must lie past the records the earlier ones withdrew.
    Reparo rep = ReparoAtual();
    ReparoAtual() = Reparo{};
    const auto depoisDe = [&rep](const Reparo& x) {
      uint64_t ultimo = x.registro;
      if (x.anterior != UINT64_MAX) ultimo = std::max(ultimo, x.anterior);
      for (const uint64_t o : x.outros) ultimo = std::max(ultimo, o);
      return rep.editado > ultimo && (rep.anterior == UINT64_MAX || rep.anterior > ultimo) && rep.registro > ultimo;
    };
    if (!reparado || !std::all_of(Reparos().begin(), Reparos().end(), depoisDe)) {
      primeiraPassagem(pasta1);
      break;
    }
    // Named as the member has it.
    rep.byte = NoMembro(rep.byte);
    Edicoes().emplace_back(rep.editado, rep.desvio);
    // The earlier ones' records as this stream has them.
    for (Reparo& x : Reparos()) {
      x.registro = Adiante(x.registro);
      if (x.anterior != UINT64_MAX) x.anterior = Adiante(x.anterior);
      for (uint64_t& o : x.outros) o = Adiante(o);
    }
    Reparos().push_back(rep);
    pasta1 = reparos.back().pasta.c_str();
    if (!rep.parcial) {
      primeiraPassagem(pasta1);
      break;
    }
    // Read again as the stream first was: a record withdrawn for its fields alone is read on after.
    pastaFluxo1 = pasta1;
    primeirasPassagens();
  }
  if (CopiaLida().emDuvida) {
    // Where the copy was, in the stream read last.
    uint64_t desde = CopiaLida().byte;
    for (size_t i = 1; i < Edicoes().size(); ++i)
      if (desde > Edicoes()[i].first) desde = static_cast<uint64_t>(static_cast<int64_t>(desde) + Edicoes()[i].second);
    for (auto& r : julgamento.registros)
      if (r.inicio >= desde && r.textos) r.retirado = true;
  }
  for (const Reparo& rep : Reparos()) {
    uint64_t cupomAntes = UINT64_MAX;
    for (auto& r : julgamento.registros) {
      if (r.inicio == rep.registro || r.inicio == rep.anterior || Contem(rep.outros, r.inicio)) r.retirado = true;
      // Counted after it by a count in doubt.
      if (r.inicio > rep.registro && (ContadoresNumerados(r.tipo) & rep.contadoresEmDuvida) != 0) r.retirado = true;
      if (r.inicio < rep.registro && ECupom(r.tipo)) cupomAntes = r.inicio;
    }
    // Read as a cancellation by one trial, the coupon before it may have been cancelled.
    if (rep.cancelamentoEmDuvida)
      for (auto& r : julgamento.registros)
        if (r.inicio == cupomAntes) r.retirado = true;
  }
  if (const uint64_t copia = CopiaEmDuvida(); copia != UINT64_MAX)
    for (auto& r : julgamento.registros)
      if (r.inicio == copia || (r.inicio > copia && (ContadoresNumerados(r.tipo) & (kCOO | kGNF | kCDC)) != 0))
        r.retirado = true;
  Julga(julgamento);
  e = antes;
  DefinePassagem(2);
  const int resultado = LeFluxosRZ(pastaSaida, pasta2, pasta1, corte, nullptr, &julgamento);
  DefinePassagem(0);
  CorteEmFimDeTexto() = UINT64_MAX;
  LacunaTextos() = {};
  FimDeTextoReparado() = FimReparado{};
  TextosProvadosAteCNPJ() = false;
  ReparoAtual() = Reparo{};
  Reparos().clear();
  Edicoes().clear();
  CamposEmDuvida().clear();
  SlipCabecalho() = SlipCabecalho1{};
  CasasDoCabecalhoCorrigidas() = {};
  CopiaLida() = CopiaDescartada{};
  return resultado;
}

}  // namespace
}  // namespace kestro::mfd

KESTRO_EXPORT int Kestro_MFD_Decoder(const char* pastaSaida, const char* pastaFluxo2, const char* pastaFluxo1) {
  return kestro::mfd::Decodifica(pastaSaida, pastaFluxo2, pastaFluxo1);
}
