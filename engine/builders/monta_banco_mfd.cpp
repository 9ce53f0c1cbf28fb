// The builder's loop, its dispatch on the item code, the control items and the error block.
#include "engine/builders/monta_banco_mfd.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/database/banco_dados.h"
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
  m.Continua = false;
  TrataFimDecodificacao(m);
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
    {kestro::kItemReducaoRetirada, [](MontagemMFD&) { ZeraAcumuladores(); }},
    {994, [](MontagemMFD&) { GravaLeituraCoo(); }},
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
  for (const auto& d : kDespacho)
    if (d.Codigo == codigo) return d.Trata(m);
  Ignora(m);
}

[[noreturn]] void RegistroNaoTratado() {
  throw ErroEngine(kErroArgumentoInvalido, "Registro (COD = " + std::to_string(Estado().CodigoAtual) +
                                               ") ainda nao tratado pelo montador do banco MFD.");
}

int32_t MontaBancoMFD() {
  auto& estado = Estado();
  MontagemMFD m;
  const ApontaCooEmMaos cooEmMaos(m.CooAtual);
  IniciaEstadoDecodificacao();
  estado.AvisoNaMontagem = false;
  estado.Linha.assign(kTamanhoLinha, ' ');
  try {
    // The run's working copy of the template, copied out when the run ends.
    AbreBancoDados(estado.Parametros.PastaBase + "qm510\\mfd\\" + "MFD.mdb", Gravacao::Trabalho);
    // Rows go in on a writer thread while the next items are handled.
    estado.BancoDados.WriteBehind();
    LacoMontagem(m, DespachaRegistro);
    FechaBancoDados();
    return estado.AvisoNaMontagem ? std::max(m.Resultado, 1) : m.Resultado;
  } catch (const std::exception& erro) {
    if (RetiraDocumento("Banco MFD ", m.CooAtual, erro)) {
      try {
        FimSemItemFinal();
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

namespace {

// The message of a builder's error: the database, the document's COO, the cause and the
// record. A write run behind names the record and document it was asked for, not those in hand.
std::string TextoErro(const char* banco, const std::string& coo, const std::exception& erro) {
  const auto* adiado = dynamic_cast<const dao::DeferredError*>(&erro);
  // The decoder's own end (888) starts its text on a line of its own: here it follows the colon.
  std::string_view causa = erro.what();
  while (!causa.empty() && (causa.front() == '\r' || causa.front() == '\n')) causa.remove_prefix(1);
  return banco + CooDaMensagem(adiado ? adiado->origin().document : coo) + ": " + std::string(causa) + " (" +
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

bool RetiraDocumento(const char* banco, const std::string& coo, const std::exception& erro) {
  // A record the builder cannot take (a value, a row or a line that is not there), not the
  // decoder's own end nor a database that fails to write (a full disk).
  if (const auto* motor = dynamic_cast<const ErroEngine*>(&erro)) {
    if (motor->numero() == kErroDecoder) return false;
  } else if (const auto* banco = dynamic_cast<const dao::Error*>(&erro)) {
    if (banco->code() == dao::kSqlError || banco->code() == dao::kCannotOpen || banco->code() == dao::kObjectClosed)
      return false;
  } else {
    return false;
  }
  // A follow-up of a document (its closing time, the reading's range) has no rows of its own.
  const auto* adiado = dynamic_cast<const dao::DeferredError*>(&erro);
  if (!AbreDocumento(static_cast<int16_t>(adiado ? adiado->origin().code : Estado().CodigoAtual))) return false;
  const std::string texto = TextoErro(banco, coo, erro);
  if (!VoltaAoInicioDocumento()) return false;
  AvisoDeMontagem("ATENCAO: " + texto + ": documento retirado; os seguintes nao foram lidos");
  EncerraDecoder();
  return true;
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
