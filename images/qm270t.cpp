// QM270T: records E01 to E16 into the work folder and, interleaved, the output file; its
// listing (the QM190 family's with providers and totaliser blocks).
#include <filesystem>
#include <string>
#include <vector>

#include "images/antigos_util.h"
#include "images/conversores_antigos.h"
#include "images/qm190_listagem.h"
#include "images/qm190_registros.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {

// Work folder for the sixteen record files, relative to the current folder; FolderOfFileIsClosed
// must accept both it and its E1.txt path before any file is created.
constexpr char kPastaAto[] = ".\\Arquivos de Trabalho\\AtoCotep\\";

// Each pair is a start and a length; for E03, E12 and E13 they match the spans LinhasE03 and
// LinhasE12E13 fill, such as E13's eight characters at 45 and its 13-digit value at 58.
constexpr Faixa kZ01[] = {{96, 3}, {99, 14}, {118, 12}};
constexpr Faixa kZ02[] = {{45, 14}, {233, 38}};
constexpr Faixa kZ03[] = {{45, 2}, {61, 14}, {89, 18}};
constexpr Faixa kZ04[] = {{45, 2}, {61, 14}, {89, 24}};
constexpr Faixa kZ05[] = {{45, 14}};
constexpr Faixa kZ06[] = {{45, 14}};
constexpr Faixa kZ08[] = {{45, 14}};
constexpr Faixa kZ09[] = {{45, 20}};
constexpr Faixa kZ10[] = {{45, 6}, {59, 26}};
constexpr Faixa kZ11[] = {{45, 78}};
constexpr Faixa kZ12[] = {{45, 20}, {74, 14}};
constexpr Faixa kZ13[] = {{45, 8}, {58, 13}};
constexpr Faixa kZ14[] = {{45, 14}, {67, 54}, {122, 13}};
constexpr Faixa kZ15[] = {{45, 17}, {176, 7}, {186, 38}, {230, 33}};
constexpr Faixa kZ16[] = {{45, 30}};

// The family's record types with their line lengths; E07 lists no spans.
const TiposFamilia kTiposQM270T{
    {"E01", 145, kZ01}, {"E02", 272, kZ02}, {"E04", 112, kZ04}, {"E05", 82, kZ05},
    {"E06", 76, kZ06},  {"E07", 62, {}},    {"E09", 65, kZ09},  {"E11", 122, kZ11},
    {"E12", 101, kZ12}, {"E13", 70, kZ13},
};
// Types outside the family table, written only by this file: E03 through LinhasE03, the rest as
// initialised lines.
constexpr TipoRegistro kE03{"E03", 106, kZ03}, kE08{"E08", 78, kZ08}, kE10{"E10", 84, kZ10},
    kE14{"E14", 134, kZ14}, kE15{"E15", 262, kZ15}, kE16{"E16", 90, kZ16};

const ModeloFamilia kModeloQM270T{
    "QM270T", kFiscalQM270T, 1120, 64, 48, 5, VarianteCliche::QM270T, 7, 9, 16, ":r", ":t",
    {{false, 105, 18, 32}, {true, 47, 4, 46}, {true, 53, 4, 42}, {true, 57, 6, 12}, {true, 63, 6, 18}},
    {241, 63, 936}, &kTiposQM270T, nullptr, 1, "Erro ao abrir arquivo ", false};

const VarianteListagem kListagemQM270T{640, 11, 1625, 1120, true, "KESTRO AUTOMACAO       QM270 VERSAO:",
                                       "  MODO:T\n", "ECF:      OPR:            LJ:      NFab:"};

// Builds a line of type t holding only what initialisation puts in, against E01; used for types
// with no data here and as the fallback when a walk yields nothing.
std::string Inicializada(const TipoRegistro& t, const GabaritoRegistro& e01) {
  GabaritoRegistro g;
  g.Inicializa(t, &e01);
  return std::string(g.Linha());
}

// One line per provider of the last user record, dated by the provider registrations
// that follow the last owner registration.
std::vector<std::string> LinhasE03(const ConversaoFamilia& c, const ImagemAntiga& img) {
  std::vector<std::string> linhas;
  // With no user record the loop never runs and the single fallback line is returned.
  const uint8_t* usuario = c.Usuarios() > 0 ? c.Usuario(c.Usuarios() - 1) : nullptr;
  const int registro = c.UltimoRegistro(kTipoUsuario);
  int busca = registro;
  GabaritoRegistro g;
  // Up to nine providers, each a 112-byte entry after the user's own first 112 bytes; a 0xFF at
  // byte 16 of an entry ends the list.
  for (int k = 1; k <= 9 && usuario != nullptr; ++k) {
    const uint8_t* entrada = usuario + 112 * k;
    if (entrada[16] == 0xFF) break;
    g.Inicializa(kE03, &c.E01Const());
    // The date and time span starts as E02's 14 characters at 233 and is replaced when a provider
    // registration is found.
    g.Poe(47, c.E02().Trecho(233, 14));
    // Searching on from the last match pairs providers with registrations in order: in the test,
    // provider 01 gets 08:10 and provider 02 gets 08:20.
    const int achado = c.Registro(kTipoPrestador, 1, busca);
    if (achado >= 0) {
      Kestro_Util_DataBCDTexto(g.Campo<8>(47), c.Fiscal(achado));
      Kestro_Util_HoraBCDTexto(g.Campo<6>(55), c.Fiscal(achado) + 3);
      busca = achado;
    }
    g.Poe(45, Numero(static_cast<unsigned>(k), 2));
    // CNPJ and IE are both parsed from the entry's 48-character text at byte 16.
    Kestro_Util_CNPJDoTexto(g.Campo<14>(61), entrada + 16, 48);
    Kestro_Util_IEDoTexto(g.Campo<14>(75), entrada + 16, 48);
    // Sums the gross sales for provider k of the last user registration.
    Kestro_Util_SomaVendaBrutaUsuario(g.Campo<18>(89), img, kFiscalQM270T, registro, k);
    linhas.emplace_back(g.Linha());
  }
  if (linhas.empty()) linhas.push_back(Inicializada(kE03, c.E01Const()));
  return linhas;
}

// E12 per totaliser block with sales and its E13 lines after it.
std::vector<std::pair<int, std::string>> LinhasE12E13(const ConversaoFamilia& c, const ImagemAntiga& img) {
  std::vector<std::pair<int, std::string>> linhas;
  const TiposFamilia& t = kTiposQM270T;
  unsigned registros = 0;
  GabaritoRegistro g12, g13;
  PercorreFiscal(img, kFiscalQM270T, [&](int, const uint8_t* r) {
    if (r[0] == 0) return;
    // Each user-type record raises the number put at 45, whether or not it carries blocks.
    if (r[11] == kTipoUsuario) ++registros;
    // Records of type 0xA0 or higher are not searched for blocks.
    if (r[11] >= 0xA0) return;
    // Up to ten 62-byte blocks from byte 18; a block starting with 0xFF ends the record.
    for (int k = 0; k < 10; ++k) {
      const uint8_t* b = r + 18 + 62 * k;
      if (b[0] == 0xFF) break;
      g12.Inicializa(t.e12, &c.E01Const());
      Kestro_Util_DataBCDTexto(g12.Campo<8>(74), r);
      Kestro_Util_HoraBCDTexto(g12.Campo<6>(82), r + 3);
      Kestro_Util_Contador06(g12.Campo<6>(60), r + 9, false);
      Kestro_Util_Contador06(g12.Campo<6>(48), r + 7, false);
      g12.Poe(45, Numero(registros, 3));
      Kestro_Util_SomaValoresBCD8Texto(g12.Campo<14>(88), b);
      // A block whose values sum to zero gives neither E12 nor E13; g12 is reset at the top of
      // each block, so skipping leaves nothing behind.
      if (Kestro_Util_SoZeros(g12.Trecho(88, 14), 14)) continue;
      linhas.emplace_back(12, g12.Linha());
      g13.Inicializa(t.e13, &c.E01Const());
      g13.Poe(45, g12.Trecho(46, 8));
      // Each code with its value's offset in the block; a value read as empty over its seven bytes
      // gives no E13 line.
      const std::pair<const char*, size_t> totais[] = {{"F", 7}, {"I", 0}, {"N", 14}, {"DT", 21}, {"Can-T", 28}};
      const auto linha = [&](const std::string& codigo, const uint8_t* valor) {
        if (Kestro_Util_ValorBCDVazio(valor, 7)) return;
        std::string cod = codigo;
        cod.resize(5, ' ');
        g13.Poe(53, cod);
        Kestro_Util_BCDParaTexto13(g13.Campo<13>(58), valor, 7);
        linhas.emplace_back(13, g13.Linha());
      };
      for (const auto& [codigo, offset] : totais) linha(codigo, b + offset);
      // Three rate slots: the code comes from byte pairs from 56 onward, the value from 35 onward,
      // seven bytes apart.
      for (int j = 0; j < 3; ++j) {
        char codigo[5];
        Kestro_Util_CodigoAliquota(codigo, b[56 + 2 * j], b[57 + 2 * j]);
        linha(std::string(codigo, 5), b + 35 + 7 * j);
      }
    }
  });
  // With no block that has sales, one initialised E12 and one E13 line stand in.
  if (linhas.empty()) {
    GabaritoRegistro g;
    g.Inicializa(t.e12, &c.E01Const());
    linhas.emplace_back(12, g.Linha());
    linhas.emplace_back(13, Inicializada(t.e13, c.E01Const()));
  }
  return linhas;
}

}  // namespace
}  // namespace kestro

using namespace kestro;

// Returns 1 on success and 0 on failure, unlike the QM190 builders.
KESTRO_EXPORT int MontaRegistros_QM270T(const char* imagem, const char* saida) {
  constexpr int kFeito = 1, kFalha = 0;
  ImagemAntiga img;
  ArquivoSaida arquivoSaida;
  if (!AbreImagemESaida(imagem, saida, img, arquivoSaida, kAreasQM270T)) return kFalha;
  ConversaoFamilia c(kModeloQM270T, img);
  c.LeAreas();
  c.ConsultaImpressora();
  platform::CreateFolders(kPastaAto);
  ArquivosRegistro arquivos;
  // The record files are joined from there afterwards: only in folders no one else may change.
  if (!platform::FolderOfFileIsClosed(kPastaAto) || !platform::FolderOfFileIsClosed(std::string(kPastaAto) + "E1.txt") ||
      !arquivos.Cria(kPastaAto, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) {
    // Closes the record files before reporting failure.
    arquivos.Fecha();
    return kFalha;
  }
  // Every line goes to the output first, then to its own file.
  arquivos.Espelho(&arquivoSaida);
  // Runs before any other record line, each of which is initialised against E01Const.
  c.MontaE01(false);
  arquivos.Escreve(1, std::string(c.E01().Linha()));
  arquivos.Escreve(2, c.LinhaE02(0));
  for (const std::string& l : LinhasE03(c, img)) arquivos.Escreve(3, l);
  for (const std::string& l : c.LinhasE04(true)) arquivos.Escreve(4, l);
  arquivos.Escreve(5, c.LinhaE05(false));
  arquivos.Escreve(6, c.LinhaE06());
  for (const std::string& l : c.LinhasE07(false, true)) arquivos.Escreve(7, l);
  arquivos.Escreve(8, Inicializada(kE08, c.E01Const()));
  for (const std::string& l : c.LinhasE09()) arquivos.Escreve(9, l);
  arquivos.Escreve(10, Inicializada(kE10, c.E01Const()));
  arquivos.Escreve(11, c.LinhaE11(imagem, false));
  // E12 and E13 lines come out in walk order, so the output holds them interleaved while each file
  // gets only its own lines.
  for (const auto& [tipo, l] : LinhasE12E13(c, img)) arquivos.Escreve(tipo, l);
  arquivos.Escreve(14, Inicializada(kE14, c.E01Const()));
  arquivos.Escreve(15, Inicializada(kE15, c.E01Const()));
  arquivos.Escreve(16, Inicializada(kE16, c.E01Const()));
  // The output must have no write failure and every record file must close before the output's own
  // close decides the result.
  if (!arquivoSaida.Integro() || !arquivos.Fecha()) return kFalha;
  return arquivoSaida.Fecha() ? kFeito : kFalha;
}

KESTRO_EXPORT int ConvertBin2Txt_QM270T(const char* imagem, const char* listagem) {
  // Returns 1 when the family listing is written and 0 otherwise.
  return GeraListagemFamilia(imagem, listagem, kListagemQM270T) ? 1 : 0;
}
