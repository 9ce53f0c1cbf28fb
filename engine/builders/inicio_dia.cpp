// Start of day and printer identification: the DadosECF row and the printer's tables
// rebuilt from the printer data the decoder holds, single printer values, and the range
// of the decode at its end.
#include <algorithm>
#include <array>
#include <string>

#include "engine/builders/dados_impressora.h"
#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/database/day_resets.h"
#include "engine/database/totais_dia.h"
#include "engine/database/item_reception.h"
#include "engine/database/printer_tables.h"
#include "engine/database/row_access.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr int kItensTotalizadores = 21, kPrimeiroTotalizadorGuardado = 4, kItensPagamentos = 21,
              kItensRelatorios = 19;

void RefazTabelas(const DadosImpressora& dados) {
  const auto totalizadores = ItensLista(dados.Dados[kDadoListaTotalizadores], kItensTotalizadores);
  for (int i = kPrimeiroTotalizadorGuardado; i <= kItensTotalizadores; ++i) {
    const std::string& nome = totalizadores[static_cast<size_t>(i - 1)];
    AcrescentaLinha("Select * From TotalizadorNaoFiscal", {{"Sigla", nome.empty() ? std::string(" ") : nome}});
  }
  for (const auto& nome : ItensLista(dados.Dados[kDadoListaPagamentos], kItensPagamentos))
    AcrescentaLinha("Select * From FormasPagamento", {{"Descricao", nome}});
  // A cleared entry gives a row with neither kind nor rate.
  for (const std::string& item : EntradasAliquotas(dados.ListaAliquotas)) {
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
  AcrescentaLinha("Select * From RelatorioGerencial", {{"Titulo", dados.Dados[kDadoPrimeiroRelatorio]}, {"CER", "0"}});
  for (const auto& titulo : ItensLista(dados.Dados[kDadoListaRelatorios], kItensRelatorios))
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

// A printer's serial never changes within one capture: another one is a misread record, and
// every record file carries the serial, so the one the header gave stays.
bool SerieDaImpressora(const std::string& lida) {
  std::string atual;
  {
    auto dados = Estado().BancoDados.OpenRecordset("Select NumeroSerie From DadosEcf");
    if (!dados.Eof()) atual = dados.TextOrEmpty("NumeroSerie");
  }
  const auto util = [](const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; };
  if (!util(atual) || lida == atual) return true;
  AvisoDeMontagem("ATENCAO: registro de numero de serie '" + lida + "' difere do numero de serie " + atual +
                  " da captura: mal lido, ignorado");
  return false;
}

}  // namespace

void TrataInicioDia(MontagemMFD&) {
  ZeraTotaisDia();
  LeFlagsECF();
  const DadosImpressora dados = LeDadosImpressora(true);
  GravaDadosECF(dados, false);
  RefazTabelas(dados);
}

void TrataDadoImpressora(MontagemMFD& m) {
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
    if (d.Codigo == 19 && !SerieDaImpressora(estado.Campos[0])) return RetiraCanceladoPorMalLido(m);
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

namespace {

void GravaPeriodoSemAviso(const std::array<std::string, 4>& c) {
  auto& estado = Estado();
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
  // A row run behind is refused here, while the interval is still the one in hand.
  estado.BancoDados.Flush();
}

// The interval belongs to the whole decode and to no document: refused for its values, it
// costs itself alone; the record files take the stored documents' own dates.
void GravaPeriodo(const std::array<std::string, 4>& c) {
  try {
    GravaPeriodoSemAviso(c);
  } catch (const dao::Error& e) {
    if (!e.RowRefused()) throw;
    Estado().Tabela.Close();
    AvisoDeMontagem("ATENCAO: Banco MFD: intervalo da leitura (CRZ " + c[0] + " a " + c[1] + ") recusado: " + e.what() +
                    "; o banco fica sem ele");
  }
}

// dd/mm/yyyy as yyyymmdd.
std::string DataInvertida(const std::string& data) {
  return data.size() < 10 ? std::string() : data.substr(6, 4) + data.substr(3, 2) + data.substr(0, 2);
}

}  // namespace

namespace {

bool SoZeros(const std::string& texto) { return texto.find_first_not_of('0') == std::string::npos; }

}  // namespace

void TrataFimDecodificacao(MontagemMFD&) {
  SeparaCampos(4);
  const auto& c = Estado().Campos;
  std::array<std::string, 4> periodo{c[0], c[1], c[2], c[3]};
  // A decode whose later reductions or documents were withdrawn ends its count short of its
  // start (none after it: zero): the interval is then that of what was stored.
  const bool crzCurto = SoZeros(c[1]) || c[1] < c[0];
  const bool dataCurta = !c[2].empty() && (SoZeros(c[3]) || c[3] < c[2]);
  if (crzCurto || dataCurta) {
    const std::array<std::string, 4> gravado = PeriodoGravado();
    if (crzCurto) {
      // No reduction stored: the documents are of the day the first count closes.
      periodo[0] = gravado[0] != "000000" ? std::min(gravado[0], c[0]) : c[0];
      periodo[1] = gravado[1] != "000000" ? gravado[1] : periodo[0];
      if (periodo[1] < periodo[0]) periodo[1] = periodo[0];
    }
    if (dataCurta) periodo[3] = !gravado[3].empty() && gravado[3] >= c[2] ? gravado[3] : c[2];
  }
  GravaPeriodo(periodo);
}

std::array<std::string, 4> PeriodoGravado() {
  auto& estado = Estado();
  std::array<std::string, 4> periodo{"000000", "000000", "", ""};
  {
    auto rz = estado.BancoDados.OpenRecordset("SELECT CRZ FROM RZ");
    for (; !rz.Eof(); rz.MoveNext()) {
      const std::string crz = rz.TextOrEmpty("CRZ");
      if (crz.empty()) continue;
      if (periodo[0] == "000000" || crz < periodo[0]) periodo[0] = crz;
      if (crz > periodo[1]) periodo[1] = crz;
    }
  }
  {
    auto coo = estado.BancoDados.OpenRecordset("SELECT Data FROM COO");
    for (; !coo.Eof(); coo.MoveNext()) {
      const std::string data = DataInvertida(coo.TextOrEmpty("Data"));
      if (data.empty()) continue;
      if (periodo[2].empty() || data < periodo[2]) periodo[2] = data;
      if (data > periodo[3]) periodo[3] = data;
    }
  }
  return periodo;
}

void FimSemItemFinal() { GravaPeriodo(PeriodoGravado()); }

namespace {

thread_local const char* bancoDoFim = "";

const char* NomeTabela(TabelaDia t) {
  static constexpr const char* kNomes[kTabelasDia] = {"Aliquotas",         "Totalizadores",          "TotalizadoresFiscais",
                                                      "TotalizadorNaoFiscal", "AcumuladoresNaoFiscal", "FormasPagamento",
                                                      "RelatorioGerencial"};
  return kNomes[static_cast<size_t>(t)];
}

}  // namespace

void GravaTotaisDoFim(const char* banco) {
  bancoDoFim = banco;
  Totais().GravaCadaLinha([](TabelaDia t, size_t linha, const dao::Error& e, bool vazia) {
    std::string nome = bancoDoFim;
    while (!nome.empty() && nome.back() == ' ') nome.pop_back();
    AvisoDeMontagem("ATENCAO: " + nome + ": totais do fim da leitura, linha " + std::to_string(linha) + " de " +
                    NomeTabela(t) + " recusada: " + e.what() +
                    (vazia ? "; seus valores ficam em branco" : "; ficam nela os valores anteriores, que nao sao os do fim"));
  });
}

}  // namespace MBancoMFD
