// FI4400 cheques: the selections (bank, city, date, payee, amount, back text), printing a
// cheque and its back, the MICR line, releasing the cheque, the sensor, and the banks'
// print geometry kept under ECF\BANCOS and loaded into the printer as one table.
#include <algorithm>
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/serial_link.h"
#include "platform/store.h"

using namespace kestro;
using namespace kestro::fi4400;

#include "commands/fi4400/fi4400_define.h"
#include "commands/fi4400/fi4400_cheque.inc"
#include "commands/fi4400/fi4400_fim.h"

namespace {

// The bank geometry key under SOFTWARE\KESTRO.
constexpr const char* kChaveBancos = "ECF\\BANCOS";

// How a selection shapes its text: the numbers from the values the table's readers took.
enum class Ajuste : uint8_t {
  Banco,      // the bank's code, left-padded with '0' to 3
  Corte,      // cut to the width, then 0xFF
  Digitos8,   // the day as ddmmyyyy
  Valor12,    // an amount in 12 digits with two decimals
  Impressora, // cut to the width, through the printer's character tables, then 0xFF
};

struct Selecao {
  char letra;
  Ajuste ajuste;
  uint8_t largura;
  bool imprime;  // printing command (end-of-print wait); else a query of 7 bytes
};

constexpr int kRespostaSelecao = 7;

template <auto F>
int Seleciona(const LinhaExport& l, const Selecao& s, const char* texto) {
  if (auto r = Entrada4400<F>(l, texto)) return *r;
  std::string campo = Texto(texto);
  switch (s.ajuste) {
    case Ajuste::Banco:
    case Ajuste::Digitos8:
    case Ajuste::Valor12:
      // "12,3" is 12,30: digits alone are the field's.
      campo = NoCampo(Lido(l.nome, 0, texto).value_or(""), s.largura);
      break;
    case Ajuste::Corte:
      campo = campo.substr(0, s.largura) + "\xFF";
      break;
    case Ajuste::Impressora:
      campo = ParaImpressora(campo.substr(0, s.largura)) + "\xFF";
      break;
  }
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  const std::string cmd = Esc(static_cast<uint8_t>(s.letra), campo);
  return Saida(l, s.imprime ? Imprime(cmd, true)
                            : Consulta(cmd, kRespostaSelecao, static_cast<uint8_t>(s.letra)));
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_SelecionaBanco(const char* Banco) {
  return Seleciona<&Kestro_FI4400_SelecionaBanco>(kKestro_FI4400_SelecionaBanco,
                                                  {'b', Ajuste::Banco, 3, false}, Banco);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaCidade(const char* Cidade) {
  return Seleciona<&Kestro_FI4400_SelecionaCidade>(kKestro_FI4400_SelecionaCidade,
                                                   {'c', Ajuste::Corte, 25, false}, Cidade);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaData(const char* Data) {
  return Seleciona<&Kestro_FI4400_SelecionaData>(kKestro_FI4400_SelecionaData,
                                                 {'d', Ajuste::Digitos8, 8, false}, Data);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaFavorecido(const char* Favorecido) {
  return Seleciona<&Kestro_FI4400_SelecionaFavorecido>(
      kKestro_FI4400_SelecionaFavorecido, {'f', Ajuste::Corte, 65, false}, Favorecido);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaValorChequeH(const char* Valor) {
  return Seleciona<&Kestro_FI4400_SelecionaValorChequeH>(
      kKestro_FI4400_SelecionaValorChequeH, {'v', Ajuste::Valor12, 12, true}, Valor);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaValorChequeV(const char* Valor) {
  return Seleciona<&Kestro_FI4400_SelecionaValorChequeV>(
      kKestro_FI4400_SelecionaValorChequeV, {'V', Ajuste::Valor12, 12, true}, Valor);
}

KESTRO_EXPORT int Kestro_FI4400_SelecionaTextoVersoCheque(const char* Texto) {
  return Seleciona<&Kestro_FI4400_SelecionaTextoVersoCheque>(
      kKestro_FI4400_SelecionaTextoVersoCheque, {'t', Ajuste::Impressora, 120, false}, Texto);
}

KESTRO_EXPORT int Kestro_FI4400_ImprimirCheque(const char* Banco, const char* Cidade,
                                               const char* Data, const char* Favorecido,
                                               const char* Valor, const char* Tipo) {
  const LinhaExport& l = kKestro_FI4400_ImprimirCheque;
  if (auto r = EntradaSemHook<&Kestro_FI4400_ImprimirCheque>(l, Banco, Cidade, Data, Favorecido,
                                                             Valor, Tipo))
    return *r;
  // The lengths of the free texts; the bank, the date, the amount and the kind are the
  // table's rows'.
  const struct {
    bool quebrada;
    const char* linha;
  } regras[] = {
      {std::strlen(Cidade) >= 26, "Cidade acima de 25 caracteres"},
      {std::strlen(Favorecido) >= 66, "Favorecido acima de 65 caracteres"},
  };
  for (const auto& regra : regras)
    if (regra.quebrada) {
      LogTexto(regra.linha);
      return -2;
    }
  // The numbers the selections would end with refusing, refused before they begin.
  if (auto r = ConfereArgumentos(l.nome, Banco, Cidade, Data, Favorecido, Valor, Tipo)) return *r;
  if (auto r = Hook(l, Banco, Cidade, Data, Favorecido, Valor, Tipo)) return *r;
  // The amount prints the cheque: it goes only after every selection was taken.
  int r = Kestro_FI4400_SelecionaBanco(Banco);
  if (r == 1) r = Kestro_FI4400_SelecionaCidade(Cidade);
  if (r == 1) r = Kestro_FI4400_SelecionaData(Data);
  if (r == 1) r = Kestro_FI4400_SelecionaFavorecido(Favorecido);
  if (r == 1)
    r = Tipo[0] == 'H' || Tipo[0] == 'h' ? Kestro_FI4400_SelecionaValorChequeH(Valor)
                                         : Kestro_FI4400_SelecionaValorChequeV(Valor);
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_ImprimirVersoCheque(const char* Texto) {
  const LinhaExport& l = kKestro_FI4400_ImprimirVersoCheque;
  if (auto r = EntradaSemHook<&Kestro_FI4400_ImprimirVersoCheque>(l, Texto)) return *r;
  if (std::strlen(Texto) > 120) {
    LogTexto("Texto acima de 120 caracteres");
    return -2;
  }
  if (auto r = Hook(l, Texto)) return *r;
  return Saida(l, Kestro_FI4400_SelecionaTextoVersoCheque(Texto));
}

namespace {

// A bank's row as the key keeps it: eleven fields of two characters from the geometry's
// fourth on and the 26th alone, each after a blank.
std::string DadosGeometria(const std::string& geometria) {
  std::string dados;
  for (size_t i = 3; i < 25; i += 2) dados += " " + geometria.substr(i, 2);
  return dados + " " + geometria.substr(25, 1);
}

// The MICR line and the geometry table: the answer from its seventh character to the CR,
// into RETORNO.TXT or the caller's buffer (empty when the answer was not accepted).
template <auto F>
int LeituraCheque(const LinhaExport& l, const std::string& cmd, int esperado, uint8_t marca,
                  char* saida) {
  if (auto r = Entrada4400<F>(l, saida)) return *r;
  const QuadroExport q = Quadro(l);
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Consulta(cmd, esperado, marca);
  std::string texto;
  const bool aceito = r == 1 && Respondeu(marca);
  if (aceito) texto = Campo(marca, 6, static_cast<size_t>(esperado) - 7, esperado).value_or("");
  if (marca == 'u') Kestro_Comunic_LimpaSerial();
  if (cfg::Um(cfg::Retorno()) && !Kestro_Comunic_CriaArquivoRetorno()) return -8;
  // A refused reading stays visible to the exit.
  Status().ST1 = 0;
  Status().ST2 = aceito ? 0 : 0x01;
  q.EscreveTexto(saida, texto);
  return SaidaTexto(l, r);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_LeituraCodigoMICR(char* Codigo) {
  return LeituraCheque<&Kestro_FI4400_LeituraCodigoMICR>(kKestro_FI4400_LeituraCodigoMICR,
                                                         Esc('m', "R"), 999, 'R', Codigo);
}

KESTRO_EXPORT int Kestro_FI4400_LeituraTabelaCheque(char* Tabela) {
  return LeituraCheque<&Kestro_FI4400_LeituraTabelaCheque>(kKestro_FI4400_LeituraTabelaCheque,
                                                           Esc('u'), 3130, 'u', Tabela);
}

KESTRO_EXPORT int Kestro_FI4400_LiberarCheque() {
  const LinhaExport& l = kKestro_FI4400_LiberarCheque;
  if (auto r = Entrada4400<&Kestro_FI4400_LiberarCheque>(l)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return Saida(l, Consulta(Esc('m', "E"), kRespostaSelecao, 'E'));
}

KESTRO_EXPORT int Kestro_FI4400_StatusCheque(char* Status) {
  const LinhaExport& l = kKestro_FI4400_StatusCheque;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_StatusCheque>(l, Status)) return *r;
  if (auto r = q.PreparaConsulta()) return *r;
  if (auto r = q.PreparaPorta()) {
    if (cfg::Um(cfg::Retorno())) FechaArquivoRetorno();  // made above: in place, empty
    return *r;
  }
  const int r = Kestro_Comunic_LerStatus() ? 1 : 0;
  std::string estado;
  if (r == 1) {
    const StatusECF& st = kestro::Status();
    estado = !(st.N[2] & 0x08) ? "0" : !(st.N[6] & 0x08) ? "1" : "2";
  }
  q.EscreveTexto(Status, estado);
  return SaidaTexto(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_CorrigirGeometriaCheque(const char* Cheque,
                                                        const char* Geometria) {
  const LinhaExport& l = kKestro_FI4400_CorrigirGeometriaCheque;
  if (auto r = Entrada4400<&Kestro_FI4400_CorrigirGeometriaCheque>(l, Cheque, Geometria)) return *r;
  const std::string g = Texto(Geometria);  // its 26 digits (commands/argumentos.inc)
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  int r = Consulta(Esc('g', g), kRespostaSelecao, 'g');
  if (r == 1 && Respondeu('g')) {
    // The printer took the correction; a key that cannot be written loses it.
    if (!platform::Registry::Write(kChaveBancos, g.substr(0, 3), DadosGeometria(g))) {
      LogTexto("Erro ao gravar a geometria no registro");
      r = -4;
    }
  }
  return Saida(l, r);
}

namespace {

constexpr const char* kCabecalhoCheque = "\x1Bl" "Real$Reais$Centavo$Centavos$\r\n";
constexpr const char* kLinhaVazia = "000 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n";
constexpr int kLinhasTabela = 101;
constexpr size_t kBytesTabela = 4400;
constexpr size_t kPedaco = 44;

// A stored row that is a geometry CorrigirGeometriaCheque would have kept: the bank's code
// and its fields, read back through the geometry's row of the argument table.
bool GeometriaGuardada(const std::string& nome, const std::string& dados) {
  std::string geometria = nome;
  for (size_t i = 0; i < dados.size(); i += 3) geometria += dados.substr(i + 1, 2);
  return Lido("Kestro_FI4400_CorrigirGeometriaCheque", 1, "", geometria.c_str()).has_value() &&
         DadosGeometria(geometria) == dados && nome == geometria.substr(0, 3);
}

// The rows of the table: one per bank value, in the key's order, at most 101. A value that
// is no bank's geometry (another program's, or a damaged store) is left out: a CR LF or a
// letter in it would shift or spoil the printer's rows.
std::string LinhasBancos(int& linhas) {
  std::string tabela;
  linhas = 0;
  if (!platform::Registry::KeyExists(kChaveBancos)) {
    LogTexto("ERRO AO LISTAR REGISTER");
    return tabela;
  }
  for (const auto& [nome, dados] : platform::Registry::Values(kChaveBancos)) {
    if (linhas == kLinhasTabela) break;
    if (!GeometriaGuardada(nome, dados)) {
      LogFormato("Geometria de cheque invalida no registro: %s", nome.c_str());
      continue;
    }
    tabela += nome + dados + "\r\n";
    ++linhas;
  }
  return tabela;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_CarregarCheque() {
  const LinhaExport& l = kKestro_FI4400_CarregarCheque;
  if (auto r = Entrada4400<&Kestro_FI4400_CarregarCheque>(l)) return *r;
  int linhas = 0;
  std::string tabela = LinhasBancos(linhas);
  if (tabela.size() < 3) return Saida(l, ResultadoUltimoComando());
  for (; linhas < kLinhasTabela; ++linhas) tabela += kLinhaVazia;
  tabela.pop_back();  // the final LF
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  EsvaziaLinha();  // no status talk before it: the answer is read from its own first byte
  Kestro_Comunic_EscreverSerial(kCabecalhoCheque, std::strlen(kCabecalhoCheque));
  const size_t total = std::min(tabela.size(), kBytesTabela);
  for (size_t de = 0; de < total; de += kPedaco) {
    if (Kestro_Comunic_EscreverSerial(tabela.data() + de, std::min(kPedaco, total - de)) != 1) {
      kestro::Status().ST2 |= 0x01;
      break;
    }
  }
  char resposta[kRespostaSelecao + 1] = {};
  const int n = Kestro_Comunic_LerResposta(resposta, kRespostaSelecao, 8);
  const int r = n == kRespostaSelecao ? 1 : n;
  ResultadoUltimoComando() = r;
  return Saida(l, r);
}
