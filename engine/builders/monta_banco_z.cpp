// The Z-report builder's loop, its dispatch on the item code, the printer data of item 998,
// the documents, registers and table slots outside a coupon, and the error exit.
#include "engine/builders/monta_banco_z.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/builders/dados_impressora.h"
#include "engine/builders/documentos_mfd.h"
#include "engine/builders/documentos_z.h"
#include "engine/builders/itens_documento.h"
#include "engine/database/banco_dados.h"
#include "engine/database/document_rows.h"
#include "engine/database/estado_decodificacao.h"
#include "engine/database/item_reception.h"
#include "engine/database/printer_tables.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

const std::string& Campo(size_t i) { return Estado().Campos[i]; }

// Documents other than the coupon: a COO row, and the counter of their kind on it.
using GravaContador = void (*)(const std::string&);
struct DocumentoZ {
  int16_t Codigo;
  GravaContador Contador;  // nullptr: three fields and no counter
};
constexpr DocumentoZ kDocumentos[] = {
    {2, &GravaCRZ},  {4, nullptr},  {6, nullptr},  {48, nullptr},   {27, nullptr},
    {31, &GravaCDC}, {33, &GravaCDC}, {37, &GravaCDC}, {38, nullptr}, {308, nullptr},
    {39, nullptr},   {41, nullptr},  {43, nullptr},  {45, &GravaGRG}, {46, nullptr},
};

void Documento(MontagemZ&) {
  const int16_t codigo = Estado().CodigoAtual;
  for (const DocumentoZ& d : kDocumentos) {
    if (d.Codigo != codigo) continue;
    SeparaCampos(d.Contador != nullptr ? 4 : 3);
    GravaCOO(Campo(2), ExtraiData(Campo(0)), ExtraiHora(Campo(0)), std::to_string(codigo), Campo(1));
    if (d.Contador != nullptr) d.Contador(Campo(3));
    return;
  }
}

// 29: the cancellation document, the coupon it cancels (the last one stored, whatever its
// COO) marked, and a CupomFiscal row of its own tied to its COO row.
void CancelamentoCupom(MontagemZ& m) {
  auto& banco = Estado().BancoDados;
  SeparaCampos(3);
  const std::string dataHora = Campo(0), ccf = Campo(1), coo = Campo(2);
  GravaCOOCupom(coo, ExtraiData(dataHora), ExtraiHora(dataHora), "29", ccf);
  const DocumentoCOO proprio = DocumentoAtual(coo);
  if (m.CupomRetirado) {
    // The coupon it cancels was withdrawn: the one stored before it is not the one cancelled.
    AvisoDeMontagem("ATENCAO: Banco Z " + CooDaMensagem(coo) +
                    ": o cupom cancelado foi retirado; o cancelamento nao foi aplicado");
  } else {
    auto ultimo = banco.OpenRecordset("Select top 1 * From CupomFiscal ORDER BY Id DESC");
    if (!ultimo.Eof()) {
      ultimo.Edit();
      ultimo.Set("Cancelado", "True");
      ultimo.Update();
    }
  }
  AcrescentaLinha("Select * From CupomFiscal",
                  {{"CCF", ccf}, {"COO", CooSeisDigitos(coo)}, {"IdCOO", dao::Value(proprio.Id)}});
}

void Registro(const char* coluna) {
  SeparaCampos(1);
  GravaCampo("DadosEcf", coluna, Campo(0));
}

// 889: what the decoder met in its input (a capture cut or damaged), shown as a warning; the
// report is stored as far as it was whole.
void Aviso(MontagemZ& m) {
  AvisoDoDecoder();
  m.Aviso = true;
}

struct DespachoZ {
  int16_t Codigo;
  int16_t Campos;  // fields of the item the handler takes; -1 for none or any
  void (*Trata)(MontagemZ&);
};

constexpr DespachoZ kDespacho[] = {
    {2, 4, Documento},    {4, 3, Documento},    {6, 3, Documento},    {48, 3, Documento},
    {27, 3, Documento},   {31, 4, Documento},   {33, 4, Documento},   {37, 4, Documento},
    {38, 3, Documento},   {308, 3, Documento},  {39, 3, Documento},   {41, 3, Documento},
    {43, 3, Documento},   {45, 4, Documento},   {46, 3, Documento},   {29, 3, CancelamentoCupom},
    {8, 1, [](MontagemZ&) { Registro("HorarioVerao"); }},
    {9, 1, [](MontagemZ&) { Registro("Operador"); }},
    {10, 1, [](MontagemZ&) { Registro("Loja"); }},
    {11, 2, [](MontagemZ&) { GravaAliquotas(); }},
    {12, 2, [](MontagemZ&) { GravaTotalizadoresNaoFiscaisZ(); }},
    {13, 2, [](MontagemZ&) { SeparaCampos(2); }},
    {14, 2, [](MontagemZ&) { SeparaCampos(2); }},
    {26, -1, TrataCupomZ},
    {995, 1, [](MontagemZ&) { GravaHoraFinal(); }},
    {998, -1, TrataDadosImpressoraZ},
    {888, 1, [](MontagemZ&) { ErroDoDecoder(); }},
    {889, 1, Aviso},
    {997, 1, [](MontagemZ&) { DocumentoNaoSuportado(); }},
    {999, -1, [](MontagemZ& m) {
       FechaDocumentos();
       m.Continua = false;
       GravaTotaisDoFim("Banco Z ");
     }},
};

const DespachoZ* Procura(int16_t codigo) {
  for (const DespachoZ& d : kDespacho)
    if (d.Codigo == codigo) return &d;
  return nullptr;
}

// Codes not listed are taken and passed over.
void Despacha(MontagemZ& m) {
  if (const DespachoZ* d = Procura(Estado().CodigoAtual)) d->Trata(m);
}

// The columns of the DadosECF row of item 998 and the output each comes from, as the
// decoder left it.
struct ColunaDado {
  const char* Coluna;
  size_t Dado;
};
constexpr ColunaDado kColunasDadosECF[] = {
    {"Operador", 0},          {"Loja", 1},           {"RazaoSocial", 2},       {"NomeFantasia", 3},
    {"Endereco", 4},          {"NumeroSerie", 14},   {"CNPJ", 15},             {"IE", 16},
    {"IM", 17},               {"CodigoImpressora", kDadoCodigoImpressora},   {"Data_Movimento", 19},
    {"HorarioVerao", 20},     {"NumeroECF", 23},     {"Versao", 24},           {"TabelaGT", 5},
    {"Moeda", 6},             {"CasasDecimaisQtd", 25}, {"CasasDecimaisUn", 26}, {"GTInicioDia", 28},
};

constexpr int kTotalizadoresLidos = 19, kPagamentosLidos = 20, kRelatoriosLidos = 16;

}  // namespace

// A printer code that already names its model (the newer codes are model names) is kept;
// a bare code gets the maker's prefix.
std::string ModeloDoCodigo(const std::string& codigo) {
  if (codigo.rfind("BRIV", 0) == 0 || codigo.rfind("QM", 0) == 0) return codigo;
  return "QM" + codigo;
}

namespace {

// One row of a table of the printer data, written by `grava`. One refused for its own values
// costs only what uses it: an empty row (its name column `coluna` an empty text, as a slot the
// printer left free) keeps the later rows' places, and the documents that name its position
// are withdrawn. False when the empty row was refused too: the later rows
// of the table could not take their places, and every position from this one is lost.
template <typename Grava>
bool LinhaDosDados(TabelaDia tabela, const char* nome, const char* coluna, size_t posicao, Grava grava) {
  try {
    grava();
    return true;
  } catch (const dao::Error& e) {
    if (!e.RowRefused()) throw;
    Estado().Tabela.Close();
    bool vazia = true;
    try {
      AcrescentaLinha((std::string("Select * From ") + nome).c_str(), {{coluna, std::string()}});
    } catch (const dao::Error& e2) {
      if (!e2.RowRefused()) throw;
      Estado().Tabela.Close();
      vazia = false;
    }
    AnotaLinhaRecusada(tabela, posicao, !vazia);
    AvisoDeMontagem("ATENCAO: Banco Z: linha " + std::to_string(posicao) + " de " + nome +
                    " dos dados da impressora recusada: " + e.what() +
                    (vazia ? "; os documentos que a usam serao retirados"
                           : "; nem uma linha vazia coube em seu lugar: os documentos que usam esta ou as seguintes "
                             "serao retirados"));
    return vazia;
  }
}

}  // namespace

void TrataDadosImpressoraZ(MontagemZ&) {
  // The printer's own flags (how it spreads a subtotal discount) belong to this report.
  LeFlagsECF();
  const DadosImpressora dados = LeDadosImpressora(false);
  try {
    auto& tabela = Estado().Tabela;
    tabela = Estado().BancoDados.OpenRecordset("Select * From DadosECF");
    tabela.AddNew();
    for (const ColunaDado& c : kColunasDadosECF) tabela.Set(c.Coluna, dados.Dados[c.Dado]);
    tabela.Set("Modelo", ModeloDoCodigo(dados.Dados[kDadoCodigoImpressora]));
    tabela.Update();
    tabela.Close();
  } catch (const dao::Error& e) {
    // Every record line carries the printer's serial and the user's identity.
    if (!e.RowRefused()) throw;
    Estado().Tabela.Close();
    throw std::runtime_error(std::string("dados da impressora recusados pelo banco: ") + e.what() +
                             "; sem eles nenhum documento pode ser gravado");
  }
  size_t posicao = 0;
  for (const std::string& nome : ItensLista(dados.Dados[kDadoListaTotalizadores], kTotalizadoresLidos)) {
    if (nome.empty()) continue;
    if (!LinhaDosDados(TabelaDia::TotalizadorNaoFiscal, "TotalizadorNaoFiscal", "Sigla", ++posicao, [&] {
          AcrescentaLinha("Select * From TotalizadorNaoFiscal", {{"Sigla", nome}});
        }))
      break;
  }
  posicao = 0;
  bool seguem = true;
  for (const std::string& nome : ItensLista(dados.Dados[kDadoListaPagamentos], kPagamentosLidos)) {
    seguem = LinhaDosDados(TabelaDia::FormasPagamento, "FormasPagamento", "Descricao", ++posicao, [&] {
      AcrescentaLinha("Select * From FormasPagamento", {{"Descricao", nome}});
    });
    if (!seguem) break;
  }
  if (seguem)
    LinhaDosDados(TabelaDia::FormasPagamento, "FormasPagamento", "Descricao", ++posicao,
                  [] { AcrescentaLinha("Select * From FormasPagamento", {{"Descricao", "Troco"}}); });
  // Every slot takes its place; a cleared one gives a row without a kind and with an
  // empty rate.
  posicao = 0;
  for (const std::string& entrada : EntradasAliquotas(dados.ListaAliquotas)) {
    if (!LinhaDosDados(TabelaDia::Aliquotas, "Aliquotas", "Aliquota", ++posicao, [&] {
          auto& tabela = Estado().Tabela;
          tabela = Estado().BancoDados.OpenRecordset("Select * From Aliquotas");
          tabela.AddNew();
          if (!entrada.empty() && entrada[0] == '1') tabela.Set("Tipo", "T");
          if (!entrada.empty() && entrada[0] == '2') tabela.Set("Tipo", "S");
          tabela.Set("Aliquota", entrada.size() > 1 ? entrada.substr(1, 4) : std::string());
          tabela.Update();
          tabela.Close();
        }))
      break;
  }
  posicao = 1;
  if (LinhaDosDados(TabelaDia::RelatorioGerencial, "RelatorioGerencial", "Titulo", posicao, [&] {
        AcrescentaLinha("Select * From RelatorioGerencial", {{"Titulo", Apara(dados.Dados[kDadoPrimeiroRelatorio])}});
      })) {
    for (const std::string& titulo : ItensLista(dados.Dados[kDadoListaRelatorios], kRelatoriosLidos))
      if (!LinhaDosDados(TabelaDia::RelatorioGerencial, "RelatorioGerencial", "Titulo", ++posicao, [&] {
            AcrescentaLinha("Select * From RelatorioGerencial", {{"Titulo", titulo}});
          }))
        break;
  }
}

namespace {

// A coupon's cancellation withdrawn leaves the coupon it cancels written as the printer did
// not leave it, not cancelled: that coupon goes too, with its own warning.
void RetiraCupomCancelado(MontagemZ& m) {
  const DocumentoCOO cupom = m.Cupom;
  if (m.CupomRetirado || cupom.Id == 0) return;
  auto& banco = Estado().BancoDados;
  GravaCOOEmEspera();
  Estado().Tabela.Close();
  Estado().Tabela2.Close();
  for (const char* tabela : {"CupomItens", "CupomItemDesconto", "CupomItemDescontoCancelamento",
                             "CancelamentoDescontoSubTotal", "CupomFormasPgm", "CupomFiscal"})
    banco.Execute(std::string("DELETE FROM ") + tabela + " WHERE IdCOO = ?", {dao::Value(cupom.Id)});
  banco.Execute("DELETE FROM COO WHERE Id = ?", {dao::Value(cupom.Id)});
  m.CupomRetirado = true;
  m.Cupom = {};
  AvisoDeMontagem("ATENCAO: Banco Z " + CooDaMensagem(cupom.Coo) +
                  ": documento retirado: o cancelamento que o alcanca foi retirado (29)");
}

}  // namespace

bool TratadoNoLacoZ(int16_t codigo, int16_t campos) {
  const DespachoZ* d = Procura(codigo);
  if (d == nullptr) return false;
  // The codes of a coupon's lines are documents or registers here only in their own shape.
  return codigo > 15 || d->Campos == campos;
}

namespace {

// After a withdrawn document: a document or the decoder's own item (a coupon's lines and the
// registers carry codes up to 15), not the closing time of the one withdrawn.
bool IniciaNoLacoZ(int16_t codigo, int16_t campos) {
  return codigo > 15 && codigo != 995 && TratadoNoLacoZ(codigo, campos);
}

}  // namespace

int16_t MontaBancoZ() {
  auto& estado = Estado();
  MontagemZ m;
  const ApontaCooEmMaos cooEmMaos(m.CooAtual);
  IniciaEstadoDecodificacao();
  if (const auto limpa = KestroDec().AvisoMontagem) limpa(nullptr);
  estado.AvisoNaMontagem = false;
  bool pulaRetirado = false;
  for (bool aberto = false;;) {
    try {
      if (!aberto) {
        estado.Linha.assign(kTamanhoLinha, ' ');
        // The run's working copy of the template, copied out when the run ends.
        AbreBancoDados(estado.CopiaPastaBase + "QM510\\Reducaoz\\" + "Z.mdb", Gravacao::Trabalho);
        // Rows go in on a writer thread while the next items are handled.
        estado.BancoDados.WriteBehind();
        aberto = true;
      }
      if (pulaRetirado) {
        pulaRetirado = false;
        PulaRestoDocumento(m, IniciaNoLacoZ);
      }
      LacoMontagem(m, Despacha);
      FechaBancoDados();
      return m.Aviso || m.Retirou || estado.AvisoNaMontagem ? 1 : -1;
    } catch (const std::exception& erro) {
      const Retirada r = aberto ? RetiraDocumento("Banco Z ", m.CooAtual, erro, false, m.CooProprio) : Retirada::Nenhuma;
      if (r == Retirada::Segue) {
        if (m.CodigoDocumento == 29) RetiraCupomCancelado(m);
        m.VoltaAoInicio();
        pulaRetirado = true;
        continue;
      }
      if (r == Retirada::Encerra) {
        try {
          GravaTotaisDoFim("Banco Z ");
          FechaBancoDados();
          return 1;
        } catch (const std::exception& fim) {
          SaidaDeErro("Banco Z ", m.CooAtual, fim);
          return 0;
        }
      }
      SaidaDeErro("Banco Z ", m.CooAtual, erro);
      return 0;
    }
  }
}

}  // namespace MBancoMFD
