// The builder's loop, its dispatch on the item code, the control items and the error block.
#include "engine/builders/monta_banco_mfd.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/builders/totalizadores_devolvidos.h"
#include "engine/database/banco_dados.h"
#include "engine/database/decimal.h"
#include "engine/database/totais_dia.h"
#include "engine/database/day_resets.h"
#include "engine/database/document_rows.h"
#include "engine/database/estado_decodificacao.h"
#include "engine/database/item_reception.h"
#include "engine/database/printer_tables.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "mfd/documento_alterado.h"
#include "mfd/reducao_retirada.h"

namespace MBancoMFD {

namespace {

inline constexpr int32_t kErroDecoder = 888;

void Fatal(MontagemMFD&) { ErroDoDecoder(); }

void Aviso(MontagemMFD& m) {
  m.Resultado = 1;
  AvisoDoDecoder();
}

void NaoSuportado(MontagemMFD&) { DocumentoNaoSuportado(); }

void Fim(MontagemMFD& m) {
  FechaDocumentos();
  m.Continua = false;
  TrataFimDecodificacao(m);
  GravaTotaisDoFim("Banco MFD ");
}

void Ignora(MontagemMFD&) {}

struct Despacho {
  int16_t Codigo;
  void (*Trata)(MontagemMFD&);
};

// Codes not listed here are taken and dropped, as the decoder sends them for lines that
// only a document's own loop reads (3, 5, 7, 17, 20 to 25, ..., 100, 130, 600, 900).
constexpr Despacho kDespacho[] = {
    {1, TrataInicioDia},          {998, TrataInicioDia},
    {2, TrataReducaoZ},           {4, TrataLeitura},
    {6, TrataLeitura},            {48, TrataLeitura},
    {8, TrataDadoImpressora},     {9, TrataDadoImpressora},
    {10, TrataDadoImpressora},    {15, TrataDadoImpressora},
    {16, TrataDadoImpressora},    {18, TrataDadoImpressora},
    {19, TrataDadoImpressora},    {54, TrataDadoImpressora},
    {55, TrataDadoImpressora},    {11, TrataTabelaImpressora},
    {12, TrataTabelaImpressora},  {13, TrataTabelaImpressora},
    {14, TrataTabelaImpressora},  {26, TrataCupomFiscal},
    {38, TrataComprovanteNaoFiscal}, {308, TrataComprovanteNaoFiscal},
    {27, TrataOutroDocumento},    {29, TrataOutroDocumento},
    {31, TrataOutroDocumento},    {33, TrataOutroDocumento},
    {37, TrataOutroDocumento},    {39, TrataOutroDocumento},
    {41, TrataOutroDocumento},    {43, TrataOutroDocumento},
    {45, TrataOutroDocumento},    {46, TrataOutroDocumento},
    {57, TrataOutroDocumento},    {390, TrataOutroDocumento},
    {53, [](MontagemMFD&) { IniciaBancoNovoECF(); }},
    // The withdrawn reduction still ended its day: what that day lacked is not the next day's.
    {kestro::kItemReducaoRetirada,
     [](MontagemMFD& m) {
       ZeraAcumuladores();
       m.DiaIncompleto = false;
     }},
    {kestro::kItemAlteradoRetirado, RetiraDocumentoAlterado},
    {kestro::kItemDiaIncompleto, [](MontagemMFD& m) { m.DiaIncompleto = true; }},
    {994, [](MontagemMFD&) {
       FechaDocumentos();
       GravaLeituraCoo();
     }},
    {995, [](MontagemMFD&) { GravaHoraFinal(); }},
    {888, Fatal},                 {889, Aviso},
    {997, NaoSuportado},          {999, Fim},
};

}  // namespace

void ErroDoDecoder() {
  SeparaCampos(1);
  throw ErroEngine(kErroDecoder, Estado().Campos[0]);
}

void AvisoDoDecoder() {
  SeparaCampos(1);
  std::string texto = Estado().Campos[0];
  MFuncoes::ExibeMensagem(texto, 0);
}

void DocumentoNaoSuportado() {
  SeparaCampos(1);
  throw ErroEngine(kErroDecoder, "Tipo de Documento (COD = " + Estado().Campos[0] +
                                     ") nao suportado.\r\nNao e possivel continuar.");
}

std::string CooDaMensagem(const std::string& coo) {
  size_t i = coo.find_first_not_of(" \t");
  if (i == std::string::npos) return "0";
  std::string sinal;
  if (coo[i] == '-' || coo[i] == '+') sinal = coo[i++] == '-' ? "-" : "";
  std::string digitos;
  while (i < coo.size() && std::isdigit(static_cast<unsigned char>(coo[i]))) digitos += coo[i++];
  const size_t primeiro = digitos.find_first_not_of('0');
  if (primeiro == std::string::npos) return "0";
  return sinal + digitos.substr(primeiro);
}

void DespachaRegistro(MontagemMFD& m) {
  const int16_t codigo = Estado().CodigoAtual;
  // The decoder waits for what these hand back once their items are in.
  if (codigo == 2 || codigo == 41 || codigo == 57 || codigo == 48) m.ParesDevidos = true;
  for (const auto& d : kDespacho)
    if (d.Codigo == codigo) return d.Trata(m);
  Ignora(m);
}

bool IniciaNoLacoMFD(int16_t codigo, int16_t campos) {
  switch (codigo) {
    case 888: case 889: case 997: case 999: case 994: case kestro::kItemReducaoRetirada: case kestro::kItemDiaIncompleto:
    case 998: case 53: case kestro::kItemAlteradoRetirado:
      return true;
    // A printer-data record and a coupon open with no field (a line 1 has three or four).
    case 1: case 26:
      return campos == 0;
    case 2:
      return campos == 5;
    // The follow-up items of these carry their code with another number of fields.
    case 4: case 6: case 48: case 27: case 29: case 38: case 39: case 41: case 43: case 46: case 57:
      return campos == 3;
    case 31: case 33: case 37:
      return campos == 3 || campos == 4;
    case 45:
      return campos == 1;
    case 11: case 12: case 13: case 14:
      return campos == 2;
    case 16: case 18: case 19: case 54: case 55:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void RegistroNaoTratado() {
  throw ErroEngine(kErroArgumentoInvalido, "Registro (COD = " + std::to_string(Estado().CodigoAtual) +
                                               ") ainda nao tratado pelo montador do banco MFD.");
}

namespace {

// What a withdrawn document leaves to do once its rows are taken back.
struct Retirado {
  int16_t Codigo = 0;     // its first item's code
  bool Devidos = false;   // the decoder waits for the totals it owed
};

// A withdrawn withdrawal or supply still happened: the printer counted it, and the next one's
// counter is the printer's. Its amount, misread, stays out of the day's totals.
std::string ContaMovimentoRetirado(bool sangria) {
  auto& linhas = Totais().Linhas(TabelaDia::TotalizadorNaoFiscal);
  const size_t posicao = sangria ? 0 : 1;
  if (linhas.size() <= posicao) return {};
  LinhaDia& linha = linhas[posicao];
  const std::string con =
      (Decimal::Le(linha[ColunaDia::Con].Texto()).Trunca(0) + Decimal::DeInteiro(1)).TextoSimples();
  linha[ColunaDia::Con].Define(con);
  return con;
}

// After a document was withdrawn: a reduction still ends its day (the next day's totals start
// at zero), a withdrawal or supply is counted, and totals the decoder waits for are handed back
// once it handed the item they answer, so the decode goes on. Neutral ones: the document's
// listing is not kept. The item in hand is left for PulaRestoDocumento, or pending when it
// opens the next document (the decoder withdrew the record before that item).
void FechaRetirado(MontagemMFD& m, const Retirado& r) {
  auto& estado = Estado();
  std::string con;
  if (r.Codigo == 41 || r.Codigo == 57) con = ContaMovimentoRetirado(r.Codigo == 41);
  if (r.Codigo == 2) ZeraAcumuladores();
  if (!r.Devidos) return;
  // A reduction's totals answer its first item; the others' answer the item after it.
  if (r.Codigo != 2 && ItensTomados() == m.ItemAbertura) {
    AguardaRegistro(estado.CodigoAtual, estado.Linha);
    if (IniciaNoLacoMFD(estado.CodigoAtual, ContaCampos(estado))) {
      m.ItemPendente = true;
      return;
    }
  }
  if (r.Codigo == 41 || r.Codigo == 57) {
    Requer(KestroDec().Totalizadores, "setKestro_MFD_Totalizadores_Disponibiliza")("", con.c_str());
    return;
  }
  const auto tipo = r.Codigo == 2 ? kestro::TipoRelatorio::Z : kestro::TipoRelatorio::X;
  DevolveTotalizadores(tipo, ParesRetirado(tipo));
}

}  // namespace

std::vector<kestro::ParTotalizador> ParesRetirado(kestro::TipoRelatorio tipo) {
  std::vector<kestro::ParTotalizador> pares;
  // An X list ends at its first empty pair; a Z report takes every slot.
  for (const auto& secao : kestro::kSecoesRelatorio)
    pares.resize(pares.size() +
                 (tipo == kestro::TipoRelatorio::Z || secao.Fim == kestro::FimListaX::Fixa ? secao.Pares : 1));
  return pares;
}

int32_t MontaBancoMFD() {
  auto& estado = Estado();
  MontagemMFD m;
  const ApontaCooEmMaos cooEmMaos(m.CooAtual);
  IniciaEstadoDecodificacao();
  estado.AvisoNaMontagem = false;
  estado.Linha.assign(kTamanhoLinha, ' ');
  if (const auto limpa = KestroDec().AvisoMontagem) limpa(nullptr);
  bool pulaRetirado = false;
  Retirado retirado;
  for (bool aberto = false;;) {
    try {
      if (!aberto) {
        // The run's working copy of the template, copied out when the run ends.
        AbreBancoDados(estado.Parametros.PastaBase + "qm510\\mfd\\" + "MFD.mdb", Gravacao::Trabalho);
        // Rows go in on a writer thread while the next items are handled.
        estado.BancoDados.WriteBehind();
        aberto = true;
      }
      if (pulaRetirado) {
        pulaRetirado = false;
        FechaRetirado(m, std::exchange(retirado, {}));
        PulaRestoDocumento(m, IniciaNoLacoMFD);
      }
      LacoMontagem(m, DespachaRegistro);
      FechaBancoDados();
      return estado.AvisoNaMontagem ? std::max(m.Resultado, 1) : m.Resultado;
    } catch (const std::exception& erro) {
      const Retirada r = aberto ? RetiraDocumento("Banco MFD ", m.CooAtual, erro, m.ParesDevidos, m.CooProprio,
                                                  m.CodigoAbertura == 2)
                                : Retirada::Nenhuma;
      if (r == Retirada::Segue) {
        retirado = {m.CodigoAbertura, m.ParesDevidos};
        // The day's totals lack it: its reduction's are not the printer's.
        if (m.CodigoAbertura != 2) m.DiaIncompleto = true;
        m.VoltaAoInicio();
        m.Resultado = std::max(m.Resultado, 1);
        pulaRetirado = true;
        continue;
      }
      if (r == Retirada::Encerra) {
        try {
          FimSemItemFinal();
          GravaTotaisDoFim("Banco MFD ");
          FechaBancoDados();
          return 1;
        } catch (const std::exception& fim) {
          SaidaDeErro("Banco MFD ", m.CooAtual, fim);
          return 2;
        }
      }
      SaidaDeErro("Banco MFD ", m.CooAtual, erro);
      return 2;
    }
  }
}

namespace {

// The message of a builder's error: the database, the document's COO, the cause and the
// record. A write run behind names the record and document it was asked for, not those in hand.
std::string TextoErro(const char* banco, const std::string& coo, const std::exception& erro, bool cooDaOrigem = true) {
  const auto* adiado = dynamic_cast<const dao::DeferredError*>(&erro);
  // The decoder's own end (888) starts its text on a line of its own: here it follows the colon.
  std::string_view causa = erro.what();
  while (!causa.empty() && (causa.front() == '\r' || causa.front() == '\n')) causa.remove_prefix(1);
  return banco + CooDaMensagem(adiado && cooDaOrigem ? adiado->origin().document : coo) + ": " + std::string(causa) + " (" +
         std::to_string(adiado ? adiado->origin().code : Estado().CodigoAtual) + ")";
}

// The decoder may be waiting to hand over its next item or for totals: end it.
void EncerraDecoder() {
  try {
    Requer(KestroDec().FinalizaThread, "Kestro_MFD_FinalizaThread")();
  } catch (...) {
  }
}

}  // namespace

Retirada RetiraDocumento(const char* banco, const std::string& coo, const std::exception& erro,
                         [[maybe_unused]] bool paresDevidos, const std::string& proprio, bool reducao) {
  // A record the builder cannot take (a value, a row or a line that is not there, a row the
  // database refuses), not the decoder's own end nor a database that fails to write (a full
  // disk, an I/O error), which would fail every document after it.
  if (const auto* motor = dynamic_cast<const ErroEngine*>(&erro)) {
    if (motor->numero() == kErroDecoder) return Retirada::Nenhuma;
  } else if (const auto* banco = dynamic_cast<const dao::Error*>(&erro)) {
    if ((banco->code() == dao::kSqlError && !banco->RowRefused()) || banco->code() == dao::kCannotOpen ||
        banco->code() == dao::kObjectClosed)
      return Retirada::Nenhuma;
  } else {
    return Retirada::Nenhuma;
  }
  // A follow-up of a document (its closing time, the reading's range) has no rows of its own.
  const auto* adiado = dynamic_cast<const dao::DeferredError*>(&erro);
  const auto codigo = static_cast<int16_t>(adiado ? adiado->origin().code : Estado().CodigoAtual);
  // A closing time completes the COO row of the document it follows: a row refused there is
  // that document's.
  const auto* recusada = dynamic_cast<const dao::Error*>(&erro);
  const bool horaDoDocumento = codigo == 995 && recusada != nullptr && recusada->RowRefused();
  if (!AbreDocumento(codigo) && !horaDoDocumento) return Retirada::Nenhuma;
  const std::string texto = TextoErro(banco, coo, erro);
  if (!VoltaAoInicioDocumento()) return Retirada::Nenhuma;
  // A write of an earlier document that failed behind took back the documents after it with
  // it.
  const bool anterior = adiado != nullptr && adiado->origin().mark != MarcasDocumento();
  // The document in hand is named by its own COO where its first item states it.
  const std::string deste = anterior || proprio.empty() ? texto : TextoErro(banco, proprio, erro, false);
  RetiraDaListagem(adiado != nullptr ? adiado->origin().mark : MarcasDocumento(), anterior);
  if (anterior) {
    AvisoDeMontagem("ATENCAO: " + deste + ": documento retirado; os seguintes nao foram lidos");
    EncerraDecoder();
    return Retirada::Encerra;
  }
  AvisoDeMontagem("ATENCAO: " + deste + ": documento retirado" + (reducao ? "; reducao Z: sem arquivo do dia" : ""));
  return Retirada::Segue;
}

void SaidaDeErro(const char* banco, const std::string& coo, const std::exception& erro) {
  std::string texto = TextoErro(banco, coo, erro);
  MFuncoes::ExibeMensagem(texto, -1);
  EncerraDecoder();
  try {
    FechaBancoDados();
  } catch (...) {
  }
}

}  // namespace MBancoMFD
