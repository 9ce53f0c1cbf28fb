// The non-fiscal voucher of the detail tape (type 38): its line loop, the opening, the item
// lines with their own adjustments, the cancellations of an item or of its adjustment and
// the power-failure line. The lines about the voucher as a whole are in the closing unit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

ComprovanteNaoFiscal& CNF() { return DocumentosMFD().cnf; }

void Abertura(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  auto& v = CNF();
  v = ComprovanteNaoFiscal{};
  v.carimbo = d.Carimbo();
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(2);
  AbreDocumento(d, v.carimbo);
  const std::string dataHora = DataHoraTexto(v.carimbo);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  d.Item(38, {dataHora, e.TextosCont.GNF, e.TextosCont.COO});

  const std::string cnpj = d.Texto();
  std::string nome, endereco;
  if (!cnpj.empty()) {
    EscreveLinha(d.pasta, e.LinhaSeparadora);
    EscreveLinha(d.pasta, "CNPJ/CPF Consumidor: " + cnpj);
    nome = d.Texto();
    EscreveLinha(d.pasta, "NOME:     " + nome);
    endereco = d.Texto();
    EscreveLinha(d.pasta, "ENDEREÇO: " + endereco);
  } else {
    nome = d.Texto();
    endereco = d.Texto();
  }
  d.Item(1, {std::string_view(cnpj).substr(0, 24), std::string_view(nome).substr(0, 34),
             std::string_view(endereco).substr(0, 84)});
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48("    N_Ã_O_ É_ _D_O_C_U_M_E_N_T_O__F_I_S_C_A_L   "));
  EscreveLinha(d.pasta, Linha48("    C_O_M_P_R_O_V_A_N_T_E__N_Ã_O__F_I_S_C_A_L   "));
  EscreveLinhaEmBranco(d.pasta);
}

void Item(Decodificador& d) {
  auto& v = CNF();
  auto& doc = DocumentosMFD();
  ++v.quantidadeItens;
  ++v.numeroItem;
  char numero[16];
  std::snprintf(numero, sizeof numero, "%03d ", v.numeroItem);
  d.Item(2, {numero});

  LinhaCNF& linha = v.Atual();
  const uint64_t inicioIndice = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  const std::string nome = NomeTotalizador(indice);
  ConfereIndiceCNF(d, "totalizador", indice, inicioIndice, kestro::EstadoMFD().Dados.NomesTotalizadores, nome);
  d.Item(2, {indice, nome});
  linha.subcodigo = "02";
  linha.indice = indice;
  const int32_t slot = std::atoi(indice.c_str());
  int32_t uso = 0;
  if (!indice.empty() && slot >= 0 && slot < static_cast<int32_t>(doc.usoTotalizador.size())) {
    // Below zero: records lost since may have used it, and its count is unknown.
    int32_t& usos = doc.usoTotalizador[static_cast<size_t>(slot)];
    uso = usos < 0 ? -1 : ++usos;
  }

  const std::string valor = ValorBrancos(d.Digitos(11));
  d.Item(2, {valor});
  linha.valorItem = SemBrancos(valor);
  const int64_t centavos = Centavos(linha.valorItem);

  const uint64_t inicioTipo = PosicaoFluxo(1);
  const std::string tipoTexto = d.Digitos(1);
  const int tipo = tipoTexto.empty() ? 0 : tipoTexto[0] - '0';
  linha.tipoAjuste = tipo >= 2 ? 'A' : 'D';
  d.Item(2, {tipoTexto});

  const std::string campo = d.Digitos(11);
  const int64_t campoValor = std::strtoll(campo.c_str(), nullptr, 10);
  const bool percentual = tipo == 0 || tipo == 2;
  // An adjustment of a kind the layout does not have.
  if (tipo > 3 && campoValor > 0 && campo.size() == 11 && !d.RegistroRetirado())
    Discordam(d, inicioTipo, "item %.*s com ajuste de tipo desconhecido", std::string_view(numero, 3));

  std::string texto = numero + nome;
  std::string linhaItem(kColunasListagem, ' ');
  Poe(linhaItem, 0, texto);
  std::string contador = std::to_string(uso);
  fmt::PreencheTexto(contador, 4, '0', true);
  if (uso >= 0) Poe(linhaItem, 23, "CON:" + contador);
  Poe(linhaItem, kColunasListagem - std::min(linha.valorItem.size(), kColunasListagem), linha.valorItem);
  EscreveLinha(d.pasta, linhaItem);

  int64_t ajuste = 0;
  if (campoValor > 0) {
    const char* rotulo = linha.tipoAjuste == 'A' ? "    acréscimo" : "    desconto";
    const char* sinal = linha.tipoAjuste == 'A' ? "+" : "-";
    if (percentual) {
      // The field carries the rate with two decimals (00000001000 is 10,00 %).
      const double taxa = static_cast<double>(campoValor) / 100.0;
      linha.valorAjuste = DuasCasas(static_cast<double>(centavos) / 100.0 * 0.01 * taxa);
      std::string comVirgula = campo;
      Kestro_MFD_InsereVirgula(2, comVirgula);
      std::string l = LinhaAlinhada(rotulo, sinal + linha.valorAjuste);
      Poe(l, 14, comVirgula + "%");
      EscreveLinha(d.pasta, l);
      d.Item(2, {linha.valorAjuste});
    } else {
      const std::string valorAjuste = ValorBrancos(campo);
      linha.valorAjuste = sinal + SemBrancos(valorAjuste);
      Kestro_MFD_LinhaValor(d.pasta, rotulo, linha.valorAjuste);
      d.Item(2, {valorAjuste});
    }
    ajuste = std::llabs(Centavos(linha.valorAjuste));
  } else {
    d.Item(2, {campo});
  }
  v.somaItens += centavos + (linha.tipoAjuste == 'A' ? ajuste : -ajuste);
  // A tie keeps the earlier item.
  if (centavos > v.maiorValor) {
    v.maiorValor = centavos;
    v.indiceMaior = indice;
  }
}

// The n-th item line of the voucher (cancelled ones included), or none.
LinhaCNF* ItemNumero(const std::string& numero) {
  auto& v = CNF();
  const int n = std::atoi(numero.c_str());
  int contagem = 0;
  for (int i = 1; i < ComprovanteNaoFiscal::kLinhas && i <= v.indiceLinha; ++i) {
    LinhaCNF& l = v.linhas[static_cast<size_t>(i)];
    if (l.subcodigo == "02" && ++contagem == n) return &l;
  }
  return nullptr;
}

std::string LinhaCancelaAjuste(char tipo, const std::string& numero) {
  std::string l(kColunasListagem, ' ');
  Poe(l, 0, tipo == 'A' ? "canc acréscimo item" : "canc desconto  item");
  Poe(l, 21, numero);
  return l;
}

// The item a cancellation names (its number read whole) is one of the voucher's: none is damage.
bool ItemDoComprovante(Decodificador& d, const LinhaCNF* item, const std::string& numero, uint64_t inicio) {
  if (item != nullptr || numero.size() != 3 || d.RegistroRetirado()) return item != nullptr;
  Discordam(d, inicio, "cancelamento no item %.*s, que o comprovante nao tem", numero);
  return false;
}

void CancelaAjusteItem(Decodificador& d) {
  auto& v = CNF();
  LinhaCNF& linha = v.Atual();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  linha.subcodigo = "05";
  linha.numero = numero;
  LinhaCNF* item = ItemNumero(numero);
  const char tipo = item != nullptr ? item->tipoAjuste : 0;
  d.Item(5, {numero});
  std::string l = LinhaCancelaAjuste(tipo, numero);
  const std::string digitos = d.Digitos(11);
  std::string valor = digitos;
  Kestro_MFD_InsereVirgula(2, valor);
  if (!valor.empty() && valor[0] == '0') Kestro_MFD_BrancoZerosEsquerda(valor, " ");
  linha.valor = valor;
  // The item's own adjustment, still standing, is what is cancelled.
  if (const int64_t quanto = CentavosLidos(digitos, 11); quanto >= 0 && ItemDoComprovante(d, item, numero, inicio) &&
                                                          !item->ajusteCancelado && item->valorItem != "0,00" &&
                                                          quanto != std::llabs(Centavos(item->valorAjuste)))
    Discordam(d, inicio, "cancelamento de ajuste do item %.*s nao confere com o ajuste", numero);
  const std::string letra = tipo != 0 ? std::string(1, tipo) : std::string();
  d.Item(5, {valor, letra});
  const std::string aparado = SemBrancos(valor);
  Poe(l, kColunasListagem - std::min<size_t>(aparado.size() + 1, kColunasListagem),
      (tipo == 'A' ? "-" : "+") + aparado);
  EscreveLinha(d.pasta, l);
  if (item != nullptr && !item->ajusteCancelado) {
    item->ajusteCancelado = true;
    const int64_t ajuste = std::llabs(Centavos(item->valorAjuste));
    v.somaItens += tipo == 'A' ? -ajuste : ajuste;
  }
}

bool TemAjuste(const std::string& valor) {
  return !valor.empty() && valor != "0,00" && valor != "0000000000";
}

void CancelaItem(Decodificador& d) {
  auto& v = CNF();
  LinhaCNF& linha = v.Atual();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  LinhaCNF* item = ItemNumero(numero);
  int64_t bruto = -1, cancelavel = -1;  // the item's amount and net amount, while it stands
  if (item != nullptr && item->valorItem != "0,00") {
    int64_t liquido = bruto = Centavos(item->valorItem);
    if (!item->ajusteCancelado) {
      const int64_t ajuste = std::llabs(Centavos(item->valorAjuste));
      liquido += item->tipoAjuste == 'A' ? ajuste : -ajuste;
    }
    v.somaItens -= liquido;
    cancelavel = liquido;
    item->valorItem = "0,00";
    --v.quantidadeItens;
  }
  linha.subcodigo = "06";
  linha.numero = numero;
  d.Item(6, {numero});
  std::string l(kColunasListagem, ' ');
  Poe(l, 0, "cancelamento item: " + numero);
  const std::string digitos = d.Digitos(11);
  const std::string valor = ValorBrancos(digitos);
  linha.valor = SemBrancos(valor);
  d.Item(6, {valor});
  // The cancelled value is the item's net amount (or its amount before its own adjustment).
  if (const int64_t quanto = CentavosLidos(digitos, 11);
      quanto >= 0 && ItemDoComprovante(d, item, numero, inicio) && cancelavel >= 0 && quanto != cancelavel &&
      quanto != bruto)
    Discordam(d, inicio, "cancelamento do item %.*s nao confere com o item", numero);
  Poe(l, kColunasListagem - std::min<size_t>(linha.valor.size() + 1, kColunasListagem), "-" + linha.valor);
  if (item != nullptr && TemAjuste(item->valorAjuste)) {
    std::string ajuste = item->valorAjuste;
    if (!ajuste.empty() && (ajuste[0] == '+' || ajuste[0] == '-')) ajuste.erase(0, 1);
    std::string la = LinhaCancelaAjuste(item->tipoAjuste, numero);
    const std::string direita = (item->tipoAjuste == 'A' ? "-" : "+") + ajuste;
    Poe(la, kColunasListagem - std::min(direita.size(), kColunasListagem), direita);
    EscreveLinha(d.pasta, la);
  }
  EscreveLinha(d.pasta, l);
}

// Sub-codes 1 to 15 are the voucher's lines.
bool LinhaConhecida(int linha) { return linha >= 1 && linha <= 15; }

}  // namespace

void Registro38(Decodificador& d) {
  auto& v = CNF();
  v.fim = false;
  for (bool abertura = true;; abertura = false) {
    const std::string subcodigo = d.Digitos(2);
    LogSubcodigo(subcodigo);
    // The streams ended inside the voucher: it ends as after a closing line, unfinished.
    if (subcodigo.empty()) return;
    const int linha = std::atoi(subcodigo.c_str());
    // With marks a voucher opens with sub-code 01, and a sub-code of no line is a misread
    // byte: read no further, the stretch up to the mark tells what the record was.
    if (d.Marcado() && (abertura ? linha != 1 : !LinhaConhecida(linha))) {
      d.SubcodigoDesconhecido(38, subcodigo);
      return;
    }
    switch (linha) {
      case 1: Abertura(d); break;
      case 2: Item(d); break;
      case 5: CancelaAjusteItem(d); break;
      case 6: CancelaItem(d); break;
      case 8: SubtotalCNF(d); break;
      case 9: CancelaAjusteCNF(d); break;
      case 10: PagamentoCNF(d); break;
      case 11: CancelamentoCNF(d); break;
      case 12: FaltaEnergia("FALTA ENERGIA - RETORNO: ", d.Carimbo()); break;
      case 13: FechamentoCNF(d, false); break;
      case 14: TrocaFormaCNF(d); break;
      case 15: FechamentoCNF(d, true); break;
      case 3: case 4: case 7: break;
      // Read on to stay in step: a digit inserted shifts the fields until the mark.
      default: d.SubcodigoDesconhecido(38, subcodigo); break;
    }
    ++v.indiceLinha;
    if (v.fim) return;
  }
}

}  // namespace kestro::mfd
