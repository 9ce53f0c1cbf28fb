// Start of day and printer identification: the DadosECF row and the printer's tables
// rebuilt from the printer data the decoder holds, single printer values, and the range
// of the decode at its end.
#include <array>
#include <string>
#include <vector>

#include "engine/builders/documentos_mfd.h"
#include "engine/database/day_resets.h"
#include "engine/database/item_reception.h"
#include "engine/database/printer_tables.h"
#include "engine/database/row_access.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// The buffers of Kestro_MFD_DadosdoEcfExtendido and Kestro_MFD_DadosdoEcf, their prepared
// widths and the DadosECF column each fills ("" for none). Untrimmed values keep their
// blanks; every value is cut at the decoder's NUL, so no NUL or padding reaches a column.
struct BufferDado {
  size_t Largura;
  const char* Coluna;
  bool Apara;
};

constexpr std::array<BufferDado, 11> kExtendido{{{5, "NumeroUsuario", true},
                                                 {70, "Marca", true},
                                                 {3, "", true},
                                                 {20, "Modelo", true},
                                                 {8, "DataSb", true},
                                                 {6, "HoraSb", true},
                                                 {8, "DataUsr", true},
                                                 {6, "HoraUsr", true},
                                                 {6, "CROUsr", true},
                                                 {8, "LeituraIni", false},
                                                 {8, "LeituraFim", false}}};

constexpr size_t kListaTotalizadores = 9, kPrimeiroRelatorio = 10, kListaRelatorios = 11, kListaPagamentos = 13,
                 kListaAliquotas = 27;
constexpr std::array<BufferDado, 30> kDadosEcf{{{50, "Operador", true},
                                                {10, "Loja", true},
                                                {100, "RazaoSocial", true},
                                                {100, "NomeFantasia", true},
                                                {255, "Endereco", true},
                                                {200, "TabelaGT", true},
                                                {5, "Moeda", false},
                                                {100, "", true},
                                                {100, "", true},
                                                {500, "", true},
                                                {500, "", true},
                                                {500, "", true},
                                                {100, "", true},
                                                {800, "", true},
                                                {30, "NumeroSerie", true},
                                                {40, "CNPJ", true},
                                                {40, "IE", true},
                                                {40, "IM", true},
                                                {10, "CodigoImpressora", true},
                                                {20, "Data_Movimento", true},
                                                {10, "HorarioVerao", true},
                                                {5, "", true},
                                                {5, "", true},
                                                {10, "NumeroECF", true},
                                                {20, "Versao", true},
                                                {5, "CasasDecimaisQtd", true},
                                                {5, "CasasDecimaisUn", true},
                                                {100, "", true},
                                                {20, "GTInicioDia", true},
                                                {30, "Tempo", true}}};

// The DadosECF columns in the order the handler writes them.
constexpr std::array<const char*, 30> kOrdemColunas{
    "Operador", "Loja",     "RazaoSocial", "NomeFantasia",     "Endereco",        "NumeroSerie",
    "CNPJ",     "IE",       "IM",          "CodigoImpressora", "Data_Movimento",  "HorarioVerao",
    "NumeroECF", "Versao",  "TabelaGT",    "Moeda",            "CasasDecimaisQtd", "CasasDecimaisUn",
    "GTInicioDia", "Tempo", "NumeroUsuario", "Marca",          "DataSb",          "HoraSb",
    "DataUsr",  "HoraUsr",  "CROUsr",      "LeituraIni",       "LeituraFim",      "Modelo"};

constexpr int kItensTotalizadores = 21, kPrimeiroTotalizadorGuardado = 4, kItensPagamentos = 21,
              kItensAliquotas = 16, kTamanhoItemAliquota = 6, kItensRelatorios = 19;

std::string Apara(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string AteNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// The first n items of a list whose items each end with the byte 255; fewer is an error.
std::vector<std::string> ItensLista(const std::string& lista, int n) {
  std::vector<std::string> itens;
  size_t inicio = 0;
  for (int i = 0; i < n; ++i) {
    const size_t separador = lista.find(kSeparadorCampo, inicio);
    if (separador == std::string::npos) FalhaArgumentoInvalido();
    itens.push_back(lista.substr(inicio, separador - inicio));
    inicio = separador + 1;
  }
  return itens;
}

void AcrescentaLinha(const char* consulta, std::initializer_list<std::pair<const char*, dao::Value>> colunas) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  tabela.AddNew();
  for (const auto& [coluna, valor] : colunas) tabela.Set(coluna, valor);
  tabela.Update();
  tabela.Close();
}

struct DadosImpressora {
  std::vector<std::string> Extendido, Dados;  // as the decoder left them, cut at the NUL
  std::string ListaAliquotas;                 // 16 entries of 6 bytes, NUL inside
};

template <size_t N>
std::vector<BufferKestroDec> Prepara(const std::array<BufferDado, N>& tabela) {
  std::vector<BufferKestroDec> buffers;
  buffers.reserve(N);
  for (const auto& b : tabela) buffers.emplace_back(b.Largura);
  return buffers;
}

DadosImpressora LeDadosImpressora() {
  auto ext = Prepara(kExtendido);
  auto dad = Prepara(kDadosEcf);
  Requer(KestroDec().DadosEcfExtendido, "Kestro_MFD_DadosdoEcfExtendido")(
      ext[0].data(), ext[1].data(), ext[2].data(), ext[3].data(), ext[4].data(), ext[5].data(), ext[6].data(),
      ext[7].data(), ext[8].data(), ext[9].data(), ext[10].data());
  auto d = [&](size_t i) { return dad[i].data(); };
  Requer(KestroDec().DadosEcf, "Kestro_MFD_DadosdoEcf")(
      d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8), d(9), d(10), d(11), d(12), d(13), d(14), d(15), d(16),
      d(17), d(18), d(19), d(20), d(21), d(22), d(23), d(24), d(25), d(26), d(27), d(28), d(29));
  DadosImpressora r;
  for (size_t i = 0; i < ext.size(); ++i) {
    const std::string v = AteNul(ext[i].Texto());
    r.Extendido.push_back(kExtendido[i].Apara ? Apara(v) : v);
  }
  for (size_t i = 0; i < dad.size(); ++i) {
    const std::string v = AteNul(dad[i].Texto());
    r.Dados.push_back(kDadosEcf[i].Apara ? Apara(v) : v);
  }
  r.ListaAliquotas = dad[kListaAliquotas].Texto();
  return r;
}

void GravaDadosECF(const DadosImpressora& dados) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset("Select * From DadosECF");
  if (tabela.Eof()) tabela.AddNew();
  else tabela.Edit();
  auto valor = [&](const char* coluna) -> const std::string& {
    for (size_t i = 0; i < kDadosEcf.size(); ++i)
      if (std::string_view(kDadosEcf[i].Coluna) == coluna) return dados.Dados[i];
    for (size_t i = 0; i < kExtendido.size(); ++i)
      if (std::string_view(kExtendido[i].Coluna) == coluna) return dados.Extendido[i];
    FalhaArgumentoInvalido();
  };
  for (const char* coluna : kOrdemColunas) tabela.Set(coluna, valor(coluna));
  tabela.Update();
  tabela.Close();
}

void RefazTabelas(const DadosImpressora& dados) {
  const auto totalizadores = ItensLista(dados.Dados[kListaTotalizadores], kItensTotalizadores);
  for (int i = kPrimeiroTotalizadorGuardado; i <= kItensTotalizadores; ++i) {
    const std::string& nome = totalizadores[static_cast<size_t>(i - 1)];
    AcrescentaLinha("Select * From TotalizadorNaoFiscal", {{"Sigla", nome.empty() ? std::string(" ") : nome}});
  }
  for (const auto& nome : ItensLista(dados.Dados[kListaPagamentos], kItensPagamentos))
    AcrescentaLinha("Select * From FormasPagamento", {{"Descricao", nome}});
  // Fixed entries of six bytes: a kind digit, four rate digits and a NUL; a cleared
  // entry is all NULs and gives a row with neither kind nor rate.
  const std::string& lista = dados.ListaAliquotas;
  for (int i = 0; i < kItensAliquotas; ++i) {
    const std::string item = AteNul(lista.substr(static_cast<size_t>(i * kTamanhoItemAliquota), kTamanhoItemAliquota));
    auto& tabela = Estado().Tabela;
    tabela = Estado().BancoDados.OpenRecordset("Select * From Aliquotas");
    tabela.AddNew();
    if (!item.empty()) {
      if (item[0] == '1') tabela.Set("Tipo", "T");
      else if (item[0] == '2') tabela.Set("Tipo", "S");
      tabela.Set("Aliquota", item.substr(1, 4));
    }
    tabela.Update();
    tabela.Close();
  }
  AcrescentaLinha("Select * From RelatorioGerencial", {{"Titulo", dados.Dados[kPrimeiroRelatorio]}, {"CER", "0"}});
  for (const auto& titulo : ItensLista(dados.Dados[kListaRelatorios], kItensRelatorios))
    AcrescentaLinha("Select * From RelatorioGerencial", {{"Titulo", titulo.empty() ? std::string(" ") : titulo}});
}

struct DadoUnico {
  int16_t Codigo;
  const char* Coluna;
};
constexpr std::array<DadoUnico, 8> kDadosUnicos{{{8, "HorarioVerao"},
                                                 {9, "Operador"},
                                                 {10, "Loja"},
                                                 {15, "VersaoSWBase"},
                                                 {16, "Moeda"},
                                                 {18, "TabelaGT"},
                                                 {19, "NumeroSerie"},
                                                 {55, "NumeroECF"}}};

}  // namespace

void TrataInicioDia(MontagemMFD&) {
  ZeraTotaisDia();
  LeFlagsECF();
  const DadosImpressora dados = LeDadosImpressora();
  GravaDadosECF(dados);
  RefazTabelas(dados);
}

void TrataDadoImpressora(MontagemMFD&) {
  auto& estado = Estado();
  if (estado.CodigoAtual == 54) {
    SeparaCampos(3);
    GravaCampo("DadosEcf", "RazaoSocial", estado.Campos[0]);
    GravaCampo("DadosEcf", "NomeFantasia", estado.Campos[1]);
    GravaCampo("DadosEcf", "Endereco", estado.Campos[2]);
    return;
  }
  for (const auto& d : kDadosUnicos) {
    if (d.Codigo != estado.CodigoAtual) continue;
    SeparaCampos(1);
    GravaCampo("DadosEcf", d.Coluna, estado.Campos[0]);
    return;
  }
  RegistroNaoTratado();
}

void TrataTabelaImpressora(MontagemMFD&) {
  switch (Estado().CodigoAtual) {
    case 11: return GravaAliquotas();
    case 12: return GravaTotalizadoresNaoFiscais();
    case 13: return GravaRelatoriosGerenciais();
    case 14: return GravaFormasPagamento();
    default: RegistroNaoTratado();
  }
}

void TrataFimDecodificacao(MontagemMFD&) {
  auto& estado = Estado();
  SeparaCampos(4);
  const auto& c = estado.Campos;
  auto& tabela = estado.Tabela;
  tabela = estado.BancoDados.OpenRecordset("Select * From DadosECF");
  const std::string leituraIni = tabela.Text("LeituraIni");
  const std::string leituraFim = tabela.Text("LeituraFim");
  std::string dataIni = c[2], dataFim = c[3];
  if (c[2].empty() && c[3].empty()) {
    dataIni = leituraIni;
    dataFim = leituraFim;
  } else if (c[2].empty()) {
    dataIni = c[3];
  } else if (c[3].empty()) {
    dataFim = c[2];
  }
  tabela.Edit();
  tabela.Set("CRZIni", c[0]);
  tabela.Set("CRZFim", c[1]);
  tabela.Set("DataIni", dataIni);
  tabela.Set("DataFim", dataFim);
  tabela.Update();
  tabela.Close();
}

}  // namespace MBancoMFD
