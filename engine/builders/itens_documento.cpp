// Items of a document.
#include "engine/builders/itens_documento.h"

#include "engine/builders/documentos_mfd.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/database/pagamentos.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "mfd/documento_interrompido.h"
#include "mfd/documento_alterado.h"
#include "mfd/reducao_retirada.h"

namespace MBancoMFD {

namespace {

// Shapes of the decoder's items of other records that share a code with a line: a
// printer-data record (1, no field), a Z reduction (2, five fields), a reading (4, 6: three),
// the printer's tables (11 to 14: two). Codes 9, 10 and 15 of the printer's data carry one
// field, as the coupon's lines of those codes do: the decoder's item for a coupon ended
// without its closing (no line of any document) comes first and ends the coupon.
constexpr LinhaDocumento kCupom[] = {
    {1, 4, 4},  {2, 2, 2},  {3, 2, 2},  {4, 1, 1},  {5, 1, 1},  {6, 1, 1},  {7, 1, 1},  {8, 2, 2},
    {9, 1, 1},  {10, 1, 1}, {11, 0, 1}, {12, 0, 1}, {13, 1, 1}, {14, 1, 1}, {15, 1, 1},
};
// 308 comes inside a voucher cancelled by its own line 11, before its reversal lines.
constexpr LinhaDocumento kComprovante[] = {
    {1, 3, 3},   {2, 1, 1},  {3, 0, 1},  {4, 0, 1},  {5, 1, 1},    {6, 1, 1},     {600, 1, 1},
    {7, 0, 1},   {8, 4, 4},  {9, 3, 3},  {900, 3, 3}, {10, 1, 1},  {11, 0, 1},    {12, 0, 1},
    {13, 1, 1},  {14, 1, 1}, {15, 0, 1}, {100, 2, 2}, {130, 1, 1}, {308, 0, 0},
};

bool ELinha(std::span<const LinhaDocumento> linhas, int16_t codigo, int16_t campos) {
  for (const LinhaDocumento& l : linhas)
    if (l.Codigo == codigo && campos >= l.MinimoCampos && campos <= l.MaximoCampos) return true;
  return false;
}

}  // namespace

const std::span<const LinhaDocumento> kLinhasCupom{kCupom};
const std::span<const LinhaDocumento> kLinhasComprovante{kComprovante};

void TomaLinha(std::span<const LinhaDocumento> linhas) {
  auto& estado = Estado();
  AguardaRegistro(estado.CodigoAtual, estado.Linha);
  if (!ELinha(linhas, estado.CodigoAtual, ContaCampos(estado))) throw ControleNoDocumento{};
}

void TomaItem() { TomaItem(Estado()); }

void TomaItem(Variaveis& estado) {
  AguardaRegistro(estado.CodigoAtual, estado.Linha);
  if (EFimDoDecoder(estado.CodigoAtual)) throw ControleNoDocumento{};
}

void TomaCampos(int16_t n) { TomaCampos(Estado(), n); }

void TomaCampos(Variaveis& estado, int16_t n) {
  TomaItem(estado);
  SeparaCampos(estado, n);
}

std::string Apara(const std::string& texto) {
  const size_t a = texto.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : texto.substr(a, texto.find_last_not_of(' ') - a + 1);
}

void GravaPagamentoDocumento(const DocumentoCOO& documento) {
  auto& estado = Estado();
  SeparaCampos(estado, 1);
  std::string indice = estado.Campos[0];
  TomaCampos(estado, 1);
  const std::string valor = estado.Campos[0];
  TomaCampos(estado, 1);
  std::string informacao = estado.Campos[0];
  static thread_local InsercaoPreparada linha("CupomFormasPgm", {"IndiceFormasPgm", "Valor", "Informacao", "COO", "IdCOO"});
  linha.Insere({indice, valor, std::move(informacao), documento.Coo, IdDocumento(documento)});
  MoveFormaPagamento(indice, Apara(valor), true);
}

bool GravaEstornoDocumento(const std::string& valor, const std::string& coo) {
  TomaCampos(1);
  const std::string estornado = Apara(Estado().Campos[0]);
  TomaCampos(1);
  const std::string novo = Apara(Estado().Campos[0]);
  if (!EstornaFormaPagamento(estornado, novo, valor, coo)) {
    AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(coo) + ": o documento nao tem pagamento pelo meio " +
                    estornado + "; o estorno nao foi aplicado");
    return false;
  }
  MoveFormaPagamento(estornado, valor, false);
  MoveFormaPagamento(novo, valor, true);
  return true;
}

std::string CooDaAbertura() {
  const std::string& linha = Estado().Linha;
  const char separador = kSeparadorCampo;
  const size_t fim = linha.find('\0');
  const size_t a = linha.find(separador);
  if (a == std::string::npos || a > fim) return {};
  const size_t b = linha.find(separador, a + 1);
  if (b == std::string::npos || b > fim) return {};
  const size_t c = linha.find(separador, b + 1);
  if (c == std::string::npos || c > fim) return {};
  return linha.substr(b + 1, c - b - 1);
}

bool AbreDocumento(int16_t codigo) {
  switch (codigo) {
    case 390: case 994: case 995: case kestro::kItemDocumentoInterrompido: case kestro::kItemReducaoRetirada:
    case kestro::kItemAlteradoRetirado: case kestro::kItemDiaIncompleto:
    case 888: case 889: case 997: case 999:
      return false;
    default:
      return true;
  }
}

void AvisoDeMontagem(std::string texto) {
  Estado().AvisoNaMontagem = true;
  AnotaAvisoMontagem(texto);
  MFuncoes::ExibeMensagem(texto, 0);
}

void AnotaAvisoMontagem(const std::string& texto) {
  // Kept with the decode's damage: the front end shows those where it shows every warning
  // (its error output and its log), with its own prefix.
  constexpr std::string_view kPrefixo = "ATENCAO: ";
  const auto anota = KestroDec().AvisoMontagem;
  if (anota == nullptr) return;
  anota(texto.compare(0, kPrefixo.size(), kPrefixo) == 0 ? texto.c_str() + kPrefixo.size() : texto.c_str());
}

}  // namespace MBancoMFD
