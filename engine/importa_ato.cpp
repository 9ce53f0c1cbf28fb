// Record-file import. Each line is cut at the positions the record writers lay it out in,
// the engine's own E14, E15, E19 and E21 among them (an adjustment's kind after each amount
// of E14 and E19, E15's partial totalizer of seven, E21's CCF and GNF in fields of their
// own), so a file the system wrote comes back column by column.
#include "engine/importa_ato.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <span>

#include "engine/conversions.h"
#include "engine/database/banco_dados.h"
#include "engine/engine_exports.h"
#include "engine/erro.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace {

// One field of a record line; Tamanho is a maximum, since a short line gives fewer characters.
struct Coluna {
  const char* Nome;
  uint16_t Inicio;  // from 1
  uint16_t Tamanho;
  // Where the value is when the field at Inicio holds only zeros (0: nowhere else). E21 has
  // one column for the coupon's CCF or the voucher's GNF; its record carries both.
  uint16_t SeZeros = 0;
};

// Pairs a record file with its table and the columns cut from each of its lines.
struct RegistroImportado {
  const char* Arquivo;
  const char* Tabela;
  std::span<const Coluna> Colunas;
};

// The prefix every record type here shares except E01 and E03: factory number at 4, extra-MF
// letter at 24 and model at 25, ending at 44; P4 adds the user number at 45.
#define KESTRO_P3 {"Numero_Fabricacao", 4, 20}, {"MF_Adicional", 24, 1}, {"Modelo", 25, 20}
#define KESTRO_P4 KESTRO_P3, {"Numero_Usuario", 45, 2}
// E14 and E19 share everything after their counters and date; the kind of the discount
// (position 94) and of the surcharge (108) have no column.
#define KESTRO_SUBTOTAL                                                                              \
  {"Valor_Total_Bruto", 67, 14}, {"Desconto_Sobre_Subtotal", 81, 13}, {"Acrescimo_Sobre_Subtotal", 95, 13}, \
      {"Valor_Total_Liquido", 109, 14}, {"Indicador_Cancelamento", 123, 1}, {"Canc_Acre_Sub", 124, 13},     \
      {"OrdemDA", 137, 1}, {"NomeCliente", 138, 40}, {"CpfCliente", 178, 14}

// E01 has a layout of its own: its model starts at 52, not 25.
constexpr Coluna kE01[] = {{"Numero_fabricacao", 4, 20},       {"MF_Adicional", 24, 1},
                           {"Tipo_Ecf", 25, 7},                 {"Marca", 32, 20},
                           {"Modelo", 52, 20},                  {"Versao_SB", 72, 10},
                           {"Data_Gravacao_SB", 82, 8},         {"Hora_Gravacao_SB", 90, 6},
                           {"Numero_Sequencial_ECF", 96, 3},    {"CNPJ_Usuario", 99, 14},
                           {"Casas_Decimais_Quantidade", 113, 1}, {"Casas_Decimais_Unitario", 114, 1},
                           {"Comando_Geracao", 115, 3},         {"CRZ_Inicial", 118, 6},
                           {"CRZ_Final", 124, 6},               {"Data_Inicial", 130, 8},
                           {"Data_Final", 138, 8}};
constexpr Coluna kE02[] = {KESTRO_P3,
                           {"CNPJ", 45, 14},
                           {"Inscricao_Estadual", 59, 14},
                           {"Nome_Contribuinte", 73, 40},
                           {"Endereco", 113, 120},
                           {"Data_Cadastro", 233, 8},
                           {"Hora_Cadastro", 241, 6},
                           {"CRO", 247, 6},
                           {"GT", 253, 18},
                           {"Numero_Usuario", 271, 2}};
// Only columns from 45 on are read; positions 1 to 44 go nowhere.
constexpr Coluna kE03[] = {{"Numero_Prestador", 45, 2}, {"Data_Cadastro", 47, 8},        {"Hora_Cadastro", 55, 6},
                           {"CNPJ", 61, 14},            {"Inscricao_Estadual", 75, 14}, {"Somatorio_Venda_Bruta_Diaria", 89, 18}};
constexpr Coluna kE05[] = {KESTRO_P3,     {"CNPJ", 45, 14}, {"Data_Gravacao", 59, 8}, {"Hora_Gravacao", 67, 6},
                           {"C0", 73, 1}, {"C1", 74, 1},    {"C2", 75, 1},           {"C3", 76, 1},
                           {"C4", 77, 1}, {"C5", 78, 1},    {"C6", 79, 1},           {"C7", 80, 1},
                           {"C8", 81, 1}, {"C9", 82, 1}};
constexpr Coluna kE06[] = {KESTRO_P3, {"CNPJ", 45, 14}, {"Data_Gravacao", 59, 8}, {"Hora_Gravacao", 67, 6},
                           {"Simbolo_Moeda", 73, 4}};
constexpr Coluna kE07[] = {KESTRO_P3, {"Versao_SB", 45, 10}, {"Data_Gravacao", 55, 8}};
constexpr Coluna kE08[] = {KESTRO_P3, {"CNPJ", 45, 14}, {"Numero_Serie_MFD", 59, 20}};
constexpr Coluna kE09[] = {KESTRO_P3, {"CRO", 45, 6}, {"Data_Gravacao", 51, 8}, {"Hora_Gravacao", 59, 6},
                           {"Indicador_Perda_Dados", 65, 1}};
constexpr Coluna kE10[] = {KESTRO_P3,          {"CFD", 45, 6},       {"Data_Emissao", 51, 8},
                           {"COO_Inicial", 59, 6}, {"COO_Final", 65, 6}, {"CNPJ", 71, 14}};
constexpr Coluna kE11[] = {KESTRO_P3,       {"CRZ", 45, 6}, {"CRO", 51, 6},  {"COO", 57, 6},
                           {"GNF", 63, 6},  {"CCF", 69, 6}, {"CVC", 75, 6},  {"CBP", 81, 6},
                           {"GRG", 87, 6},  {"CMV", 93, 6}, {"CFD", 99, 6},  {"GT", 105, 18},
                           {"DataCaptura", 123, 8},         {"HoraCaptura", 131, 6}};
constexpr Coluna kE12[] = {KESTRO_P4,
                           {"CRZ", 47, 6},
                           {"COO", 53, 6},
                           {"CRO", 59, 6},
                           {"Data_Movimento", 65, 8},
                           {"Data_Emissao", 73, 8},
                           {"Hora_Emissao", 81, 6},
                           {"Venda_Bruta_Diaria", 87, 14},
                           {"DescontoISS", 101, 1}};
constexpr Coluna kE13[] = {KESTRO_P4, {"CRZ", 47, 6}, {"Totalizador_Parcial", 53, 5}, {"Valor_Acumulado", 58, 13}};
// The two counters and date fill 47 to 66, so the shared subtotal starts at 67: discount 81 to 93,
// its kind at 94, surcharge 95 to 107, its kind at 108, net total from 109.
constexpr Coluna kE14[] = {KESTRO_P4, {"CCF_CVC_CBP", 47, 6}, {"COO", 53, 6}, {"Data_Inicio_Emissao", 59, 8},
                           KESTRO_SUBTOTAL};
// The partial totalizer takes seven characters, 224 to 230 (for example "01T1800"), so the
// cancellation flag sits at 231.
constexpr Coluna kE15[] = {KESTRO_P4,
                           {"COO", 47, 6},
                           {"CCF_CVC_CBP", 53, 6},
                           {"Numero_Item", 59, 3},
                           {"Codigo_Produto_Servico", 62, 14},
                           {"Descricao", 76, 100},
                           {"Quantidade", 176, 7},
                           {"Unidade", 183, 3},
                           {"Valor_Unitario", 186, 8},
                           {"Desconto_Sobre_Item", 194, 8},
                           {"Acrescimo_Sobre_Item", 202, 8},
                           {"Valor_Total_Liquido", 210, 14},
                           {"Totalizador_Parcial", 224, 7},
                           {"Indicador_Cancelamento", 231, 1},
                           {"Quantidade_Cancelada", 232, 7},
                           {"Valor_Cancelado", 239, 13},
                           {"Canc_Acre_Item", 252, 13}};
constexpr Coluna kE16[] = {KESTRO_P4,         {"COO", 47, 6},         {"GNF", 53, 6},
                           {"GRG", 59, 6},    {"CDC", 65, 4},         {"CRZ", 69, 6},
                           {"Denominacao", 75, 2}, {"Data_Final_Emissao", 77, 8}, {"Hora_Final_Emissao", 85, 6}};
constexpr Coluna kE19[] = {KESTRO_P4, {"COO", 47, 6}, {"GNF", 53, 6}, {"Data_Inicio_Emissao", 59, 8}, KESTRO_SUBTOTAL};
constexpr Coluna kE20[] = {KESTRO_P4,
                           {"COO", 47, 6},
                           {"GNF", 53, 6},
                           {"Numero_Item", 59, 3},
                           {"DenomOper", 62, 15},
                           {"ValorOper", 77, 13},
                           {"Desconto_Sobre_Item", 90, 13},
                           {"Acrescimo_Sobre_Item", 103, 13},
                           {"Valor_Total_Liquido", 116, 13},
                           {"Indicador_Cancelamento", 129, 1},
                           {"Canc_Acre_Item", 130, 13}};
// If positions 53 to 58 are "000000", the payment belongs to a voucher and the column takes the
// GNF from 59 to 64 instead.
constexpr Coluna kE21[] = {KESTRO_P4,          {"COO", 47, 6},          {"CCFGNF", 53, 6, 59},
                           {"MeioPag", 65, 15}, {"ValorPag", 80, 13},   {"IndicadorEstorno", 93, 1},
                           {"ValorEstornado", 94, 13}};

#undef KESTRO_SUBTOTAL
#undef KESTRO_P4
#undef KESTRO_P3

// In the order the import reads them; E4, E17 and E18 are not read.
constexpr RegistroImportado kRegistros[] = {
    {"E1.txt", "E01", kE01},   {"E2.txt", "E02", kE02},   {"E3.txt", "E03", kE03},   {"E5.txt", "E05", kE05},
    {"E6.txt", "E06", kE06},   {"E7.txt", "E07", kE07},   {"E8.txt", "E08", kE08},   {"E9.txt", "E09", kE09},
    {"E10.txt", "E10", kE10},  {"E11.txt", "E11", kE11},  {"E12.txt", "E12", kE12},  {"E13.txt", "E13", kE13},
    {"E14.txt", "E14", kE14},  {"E15.txt", "E15", kE15},  {"E16.txt", "E16", kE16},  {"E19.txt", "E19", kE19},
    {"E20.txt", "E20", kE20},  {"E21.txt", "E21", kE21},
};

// One line: up to CR LF, a CR alone or a LF alone; false at the end of the file. A last line
// without its end counts.
bool LeLinha(std::istream& entrada, std::string& linha) {
  // Cleared first, so a line that ends at once comes back empty and still counts as read.
  linha.clear();
  char c;
  bool leu = false;
  while (entrada.get(c)) {
    leu = true;
    if (c == '\n') return true;
    if (c == '\r') {
      // A LF right after a CR belongs to the same line end, so "\r\n" gives one line and not an
      // extra empty one.
      if (entrada.peek() == '\n') entrada.get();
      return true;
    }
    linha += c;
  }
  // Only a stream failure throws; a normal end of file leaves the loop with bad() false.
  if (entrada.bad()) throw ErroEngine(62, "Input past end of file");
  // True when the file ended after characters with no line end, so that last line is imported; the
  // next call reads nothing and returns false.
  return leu;
}

// The characters from inicio (1-based) for tamanho, fewer when the line ends earlier.
std::string Trecho(const std::string& linha, uint16_t inicio, uint16_t tamanho) {
  // A start past the line's end gives an empty field; substr gives fewer characters when the line
  // ends inside the field.
  if (inicio > linha.size()) return {};
  return linha.substr(inicio - 1u, tamanho);
}

std::string Valor(const std::string& linha, const Coluna& c) {
  std::string valor = Trecho(linha, c.Inicio, c.Tamanho);
  // The switch needs a non-empty field made only of zeros, so a field missing from a short line
  // stays empty rather than being read at the other position.
  if (c.SeZeros != 0 && !valor.empty() && valor.find_first_not_of('0') == std::string::npos)
    valor = Trecho(linha, c.SeZeros, c.Tamanho);
  return valor;
}

// A missing file is skipped before any table is opened; the template's table then keeps whatever
// it held.
void Importa(const std::string& pasta, const RegistroImportado& registro) {
  const std::string arquivo = pasta + "\\" + registro.Arquivo;
  if (!platform::FileExists(arquivo)) return;
  auto& estado = Estado();
  // The recordset is kept in the thread's Estado; an exception below leaves it there, and the
  // caller then closes the database.
  estado.Tabela = estado.BancoDados.OpenRecordset(std::string("Select * From ") + registro.Tabela);
  std::ifstream entrada(platform::ResolvePath(arquivo), std::ios::binary);
  if (!entrada) throw ErroEngine(53, "File not found: " + arquivo);
  std::string linha;
  // Each line, empty ones included, becomes one new row with every column set, even those the line
  // is too short for.
  while (LeLinha(entrada, linha)) {
    estado.Tabela.AddNew();
    for (const Coluna& c : registro.Colunas) estado.Tabela.Set(c.Nome, Valor(linha, c));
    estado.Tabela.Update();
  }
  estado.Tabela.Close();
}

}  // namespace

namespace MFuncoes {

// The files are read in kRegistros order, so a failure keeps the rows of every file read before
// it, as with E2 ahead of E14.
void ImportaArquivosAtoCotepe(const std::string& pasta, const std::string& banco) {
  MBancoMFD::AbreBancoDados(banco);
  try {
    for (const RegistroImportado& r : kRegistros) Importa(pasta, r);
  } catch (...) {
    // The rows stored before the failure stay.
    try {
      // A failure while closing is swallowed, so the error that stopped the import is the one
      // rethrown.
      MBancoMFD::FechaBancoDados();
    } catch (...) {
    }
    throw;
  }
  MBancoMFD::FechaBancoDados();
}

}  // namespace MFuncoes

// Copies the template from the working folder over `banco`; a failed copy throws error 76 with
// errno's cause appended. Any std::exception becomes one message prefixed "ConverteArquivoBanco:
// ", shown with -1 as its second argument, and a false result.
bool ExecutaConverteArquivoBanco(const std::string& pasta, const std::string& banco) {
  try {
    if (!platform::CopyFileTo("Template_Ato_COTEPE_17.mdb", banco))
      throw ErroEngine(76, "Não foi possível copiar Template_Ato_COTEPE_17.mdb para " + banco, errno);
    MFuncoes::ImportaArquivosAtoCotepe(pasta, banco);
    return true;
  } catch (const std::exception& e) {
    std::string texto = std::string("ConverteArquivoBanco: ") + e.what();
    MFuncoes::ExibeMensagem(texto, -1);
    return false;
  }
}

// The result is dropped, so the caller learns of a failure only through the message.
KESTRO_EXPORT void ConverteArquivoBanco(SysString* pasta, SysString* banco) {
  ExecutaConverteArquivoBanco(TextoSistema(pasta), TextoSistema(banco));
}
