// The coupons of the Z-report layout: record 26 (fiscal coupon) or 62 (passenger ticket) and
// the run of two-digit sub-records that follows it, with their items for the engine's
// Z-report builder and their listing lines; item sales are kept for later partial
// cancellations and sales of a stored item.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/decodificador.h"
#include "mfd/decodificador_rz.h"
#include "mfd/documento_interrompido.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/saida_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {

EstadoRZ& EstadoDecodificadorRZ() {
  static EstadoRZ estado;
  return estado;
}

void IniciaCuponsRZ() {
  EstadoRZ& rz = EstadoDecodificadorRZ();
  rz.Arredondamento = true;
  rz.Subtotal = true;
  rz.CasasQuantidade = 0;
  rz.ColunaLarga = false;
  rz.Cancelado = false;
  rz.NumeroItem = 0;
  rz.Item = ItemCupomRZ{};
  rz.TotalTexto.clear();
  rz.DataHoraFechamento.clear();
}

namespace {

using Dados = kestro::DadosImpressoraMFD;

// Sub-records of a coupon.
enum SubCodigo : int {
  kAbertura = 1, kVenda = 2, kVendaUmaLinha = 3, kAcrescimoItem = 4, kCancelaAcrescimoItem = 5,
  kCancelaItem = 6, kCancelaParcial = 7, kTotalizacao = 8, kCancelaAcrescimoSubtotal = 9,
  kPagamento = 10, kCancelado = 11, kFaltaEnergia = 12, kFechamento = 13, kEstornoPagamento = 14,
  kFechamentoGuardado = 15, kUF = 16, kColunaLarga = 17, kCasasQuantidade = 18,
  kVendaGuardada = 19, kVendaGuardadaUmaLinha = 20, kArredondamento = 21,
};

// Stored item entry: its fixed part, then the code and the unit each ended by 0xFF.
constexpr size_t kEntradaAliquota = 0, kEntradaTipo = 2, kEntradaAcrescimo = 3, kEntradaPreco = 14,
                 kEntradaCodigo = 22;
constexpr size_t kMaxCodigoGuardado = 20;
constexpr size_t kMaxUnidadeGuardada = 3;
constexpr uint32_t kTamanhoGuarda64K = 65534;
constexpr uint32_t kTamanhoGuarda8K = 8192;

kestro::EstadoDecodificador& E() { return kestro::EstadoMFD(); }
EstadoRZ& RZ() { return EstadoDecodificadorRZ(); }

// ---- line building (columns counted from 1) ----

std::string Brancos() { return std::string(kColunasListagem, ' '); }

void Poe(std::string& linha, size_t coluna, std::string_view texto) {
  for (size_t i = 0; i < texto.size() && coluna - 1 + i < linha.size(); ++i) linha[coluna - 1 + i] = texto[i];
}

// The text ending at column 48 (only its last 48 characters when longer).
void PoeFim(std::string& linha, std::string_view texto) {
  if (texto.size() > linha.size()) texto = texto.substr(texto.size() - linha.size());
  Poe(linha, linha.size() - texto.size() + 1, texto);
}

void Escreve(const Decodificador& d, std::string_view linha) { EscreveLinha(d.pasta, linha); }

// One line with the "}" line end.
void EscreveChave(const Decodificador& d, std::string_view linha) {
  auto& e = E();
  const int32_t modo = e.ModoTerminador;
  e.ModoTerminador = 1;
  EscreveLinha(d.pasta, linha);
  e.ModoTerminador = modo;
}

void DuasLinhas(const Decodificador& d) {
  SaidaAtual().GravaLinhas(d.pasta, {}, 5);
  SaidaAtual().GravaLinhas(d.pasta, {}, 5);
}

// ---- values ----

std::string SemBrancosEsquerda(std::string texto) {
  const size_t i = texto.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : texto.substr(i);
}

// Digits with two decimals and a comma, leading zeros blanked.
std::string Valor2(std::string digitos) {
  Kestro_MFD_InsereVirgula(2, digitos);
  Kestro_MFD_BrancoZerosEsquerda(digitos, " ");
  return digitos;
}

// The first four digits as a percentage nn,nn.
std::string Percentual(const std::string& digitos) {
  std::string p = digitos.substr(0, 4);
  Kestro_MFD_InsereVirgula(2, p);
  return p;
}

// Adjustment text of an item: a value for kinds 1 and 3, a percentage for 0 and 2.
std::string TextoAcrescimo(char tipo, const std::string& digitos) {
  if (tipo == '0' || tipo == '2') return Percentual(digitos);
  return SemBrancosEsquerda(Valor2(digitos));
}

double Numero(std::string_view texto) {
  std::string t(texto);
  for (char& c : t)
    if (c == ',') c = '.';
  return std::strtod(SemBrancosEsquerda(t).c_str(), nullptr);
}

int64_t Inteiro(const std::string& digitos) { return std::strtoll(digitos.c_str(), nullptr, 10); }

// Cents as "n,nn" (a sign when negative).
std::string Centavos(int64_t centavos) {
  char texto[48];
  const uint64_t a = centavos < 0 ? static_cast<uint64_t>(-(centavos + 1)) + 1 : static_cast<uint64_t>(centavos);
  std::snprintf(texto, sizeof texto, "%s%llu,%02llu", centavos < 0 ? "-" : "",
                static_cast<unsigned long long>(a / 100), static_cast<unsigned long long>(a % 100));
  return texto;
}

int Casas(char digito) { return digito >= '0' && digito <= '9' ? digito - '0' : 0; }

std::string DataHoraTexto(std::string carimbo) {
  Kestro_MFD_SegundosParaDataHora(carimbo);
  return carimbo;
}

// The total line of a coupon: the total in the form Kestro_MFD_Expande gives it.
std::string LinhaTotal(std::string_view rotulo, std::string total) {
  Kestro_MFD_Expande(total);
  return LinhaTotalListagem(rotulo, total);
}

// Tax code of an index: a rate of the table (1 to 16) or a totalizer code (17 to 28); none
// for an index outside both. byte: where the index (or what named it) was read in stream 1.
void CodigoAliquota(Decodificador& d, const std::string& indice, ItemCupomRZ& item, uint64_t byte) {
  const int32_t n = Kestro_Util_CampoParaInteiro(indice.c_str(), 2);
  item.CodigoAliquota.clear();
  item.TipoImposto = 0;
  if (indice.size() != 2 || n < 1 || n > 28) {
    d.IndiceInvalido(E().TipoRegistro, "aliquota", indice, byte);
    return;
  }
  std::string codigo;
  E().Cupom.TipoImpostoItem = 0;
  Kestro_MFD_CodigoTotalizador(indice, codigo, n <= 16 ? 1 : 0);
  item.CodigoAliquota = codigo.substr(0, ItemCupomRZ::kSalaAliquota - 1);
  item.TipoImposto = n <= 16 ? E().Cupom.TipoImpostoItem : 0;
  // A rate of the table is ICMS (1) or ISSQN (2): a slot of neither kind was never programmed
  // (or its kind was misread in the header), and no printer sells on it.
  if (n <= 16 && item.TipoImposto != '1' && item.TipoImposto != '2')
    d.IndiceInvalido(E().TipoRegistro, "aliquota", indice, byte);
}

// The tax columns of a quantity line: letter, code and "%" from `coluna`.
void PoeImposto(std::string& linha, size_t coluna, const ItemCupomRZ& item) {
  if (item.TipoImposto == '1' || item.TipoImposto == '2') {
    Poe(linha, coluna, item.TipoImposto == '1' ? "T" : "S");
    Poe(linha, coluna + 1, item.CodigoAliquota);
    Poe(linha, coluna + 6, "%");
  } else {
    Poe(linha, coluna, item.CodigoAliquota);
  }
}

// An amount ending at column 48 with a sign just before its first character.
void PoeFimComSinal(std::string& linha, const char* sinal, const std::string& valor) {
  PoeFim(linha, sinal + SemBrancosEsquerda(valor));
}

std::string Item3(int32_t numero) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%03i", numero);
  return texto;
}

// Entry of the coupon's item table, or nothing for a number outside it.
ItemCupomRZ* Entrada(int32_t numero) {
  if (numero < 1 || numero > EstadoRZ::kUltimoItem) return nullptr;
  return &RZ().Itens[static_cast<size_t>(numero)];
}

// The entry a three-digit item number names; an empty one for a number outside the table.
const ItemCupomRZ& ItemNomeado(Decodificador& d, const std::string& digitos) {
  static const ItemCupomRZ kVazio;
  const ItemCupomRZ* entrada = Entrada(Kestro_Util_CampoParaInteiro(digitos.c_str(), 3));
  if (digitos.size() != 3 || entrada == nullptr) {
    d.IndiceInvalido(E().TipoRegistro, "item", digitos, PosicaoFluxo(1) - digitos.size());
    return kVazio;
  }
  return *entrada;
}

// ---- the coupon's sums ----

// The item sum is judged on the fiscal coupon, on lines read whole and kept.
bool SomaConferivel(Decodificador& d) {
  return E().TipoRegistro == 26 && !d.EntradaEsgotada() && !d.RegistroRetirado();
}

// The sold item a line about item `digitos` changes; none for a number no sale gave.
ItemCupomRZ* ItemVendidoRZ(const std::string& digitos) {
  const int32_t n = Kestro_Util_CampoParaInteiro(digitos.c_str(), 3);
  if (digitos.size() != 3 || n < 1 || n > RZ().NumeroItem) return nullptr;
  return Entrada(n);
}

// A line moves the coupon's item sum by `quanto` cents (read whole: digits of the field's
// width), and the item's own net with it; a line read short leaves the sum unknown.
void MoveSoma(ItemCupomRZ* item, const std::string& digitos, size_t largura, bool menos) {
  EstadoRZ& rz = RZ();
  const int64_t quanto = CentavosLidos(digitos, largura);
  if (quanto < 0 || item == nullptr || item->Cancelada || item->Liquido < 0) {
    rz.SomaConhecida = false;
    return;
  }
  item->Liquido += menos ? -quanto : quanto;
  item->Alterada = item != &rz.Item;
  rz.SomaItens += menos ? -quanto : quanto;
}

// ---- sub-code 1: opening ----

void Abertura(Decodificador& d, int tipo) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  rz.Arredondamento = e.Dados.GrupoModelo != 0;
  rz.Subtotal = true;
  rz.CasasQuantidade = Casas(e.Dados.CasasDecimais[0]);
  Kestro_MFD_CabecalhoProprietario(d.pasta);
  rz.Itens.Limpa();
  rz.NumeroItem = 0;

  const std::string carimbo = d.Carimbo();
  e.Dados.AberturaZ = carimbo;
  const std::string dataHora = DataHoraTexto(carimbo);
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(3);
  std::string ccfcoo;
  Kestro_MFD_TextoCCFCOO(ccfcoo);
  std::string linha = Brancos();
  Poe(linha, 1, dataHora);
  if (e.Dados.EmHorarioVerao()) Poe(linha, 20, "V");
  Poe(linha, 28, ccfcoo);
  Escreve(d, e.LinhaSeparadora);
  Escreve(d, linha);
  std::string ccf, coo;
  Kestro_MFD_FormataInteiro(e.Contadores.CCF, ccf);
  Kestro_MFD_FormataInteiro(e.Contadores.COO, coo);
  // A header cut short leaves the flag NUL, which must not end the item's text.
  const char verao = e.Dados.HorarioVerao();
  d.Item(1, {dataHora, verao == '\0' ? std::string_view() : std::string_view(&verao, 1), ccf, coo});

  if (tipo == 62) {
    const int modo = Casas(d.Digitos(1).c_str()[0]);
    const int categoria = Casas(d.Digitos(1).c_str()[0]);
    const std::string partida = d.Digitos(14);
    // Each text checked as it is read: its byte is named from where the stream stands.
    const auto texto = [&d](const char* campo, bool comLinhas = false) {
      std::string t = d.Texto();
      d.ConfereTextoImprimivel(t, campo, comLinhas);
      return t;
    };
    const std::string origem = texto("origem"), destino = texto("destino"), ufDestino = texto("UF de destino"),
                      percurso = texto("percurso"), livre = d.Texto(),
                      plataforma = texto("plataforma"), poltrona = texto("poltrona"), rg = texto("RG do passageiro"),
                      nome = texto("nome do passageiro"), endereco = texto("endereco do passageiro", true);
    d.Item(1, {rg, nome, endereco});
    Escreve(d, livre);
    if (!rg.empty()) {
      Escreve(d, "RG:   " + rg);
      Escreve(d, "NOME: " + nome);
      Escreve(d, "END:  " + endereco);
    }
    Escreve(d, e.LinhaSeparadora);
    Escreve(d, "           C_U_P_O_M_ _F_I_S_C_A_L_               ");
    const bool nova = Kestro_Util_CampoParaInteiro(e.Dados.Versao.c_str(), 6) > 10000;
    if (nova) {
      Escreve(d, "     B_I_L_H_E_T_E_ _D_E_ _P_A_S_S_A_G_E_M_     ");
      std::string palavra = modo == 2 ? "FERROVIÁRIO" : modo == 3 ? "HIDROVIÁRIO" : "RODOVIÁRIO";
      Kestro_MFD_Expande(palavra);
      Kestro_MFD_LinhaCentralizada(d.pasta, palavra);
    } else {
      std::string bilhete = modo == 2   ? "BILHETE DE PASSAGEM FERROVIÁRIO"
                            : modo == 3 ? "BILHETE DE PASSAGEM HIDROVIÁRIO"
                                        : "BILHETE DE PASSAGEM RODOVIÁRIO";
      Kestro_MFD_LinhaCentralizada(d.pasta, bilhete);
      std::string transporte = categoria == 1   ? "TRANSPORTE INTERESTADUAL"
                               : categoria == 3 ? "TRANSPORTE INTERNACIONAL"
                                                : "TRANSPORTE INTERMUNICIPAL";
      Kestro_MFD_LinhaCentralizada(d.pasta, transporte);
    }
    EscreveLinhaEmBranco(d.pasta);
    std::string rota;
    if (nova) rota = categoria == 2 ? "Intermunicipal " : categoria == 3 ? "Internacional  " : "Interestadual  ";
    Escreve(d, rota + "PERCURSO: " + percurso);
    linha = Brancos();
    Poe(linha, 1, "ORIGEM: ");
    Poe(linha, 9, origem);
    Poe(linha, 44, "UF:" + e.Dados.UFBilhete);
    Escreve(d, linha);
    linha = Brancos();
    Poe(linha, 1, "DESTINO:");
    Poe(linha, 9, destino);
    Poe(linha, 44, "UF:" + ufDestino);
    Escreve(d, linha);
    linha = Brancos();
    Poe(linha, 1, "PLATAFORMA: ");
    Poe(linha, 13, plataforma);
    Poe(linha, 36, "POLTRONA: " + poltrona);
    Escreve(d, linha);
    const std::string p = partida + std::string(14 - std::min<size_t>(14, partida.size()), ' ');
    char data[40], hora[40];
    std::snprintf(data, sizeof data, "DATA: %c%c/%c%c/%c%c%c%c", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    std::snprintf(hora, sizeof hora, "HORA: %c%c:%c%c:%c%c", p[8], p[9], p[10], p[11], p[12], p[13]);
    linha = Brancos();
    Poe(linha, 1, data);
    Poe(linha, 35, hora);
    Escreve(d, linha);
    EscreveLinhaEmBranco(d.pasta);
    return;
  }

  const std::string cpfLido = d.Texto();
  d.ConfereTextoImprimivel(cpfLido, "CPF/CNPJ do consumidor");
  std::string cpf = cpfLido.substr(0, 20);
  d.ConfereCPFConsumidor(cpf);
  d.ConfereDigitosCPF(cpfLido, "CPF/CNPJ do consumidor");
  const std::string nomeLido = d.Texto();
  d.ConfereTextoImprimivel(nomeLido, "nome do consumidor");
  const std::string nome = nomeLido.substr(0, 44);
  const std::string enderecoLido = d.Texto();
  d.ConfereTextoImprimivel(enderecoLido, "endereco do consumidor", true);
  const std::string endereco = enderecoLido.substr(0, 84);
  if (!cpf.empty()) {
    Escreve(d, e.LinhaSeparadora);
    Escreve(d, "CNPJ/CPF Consumidor: " + cpf);
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, "NOME:      " + nome);
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, "ENDEREÇO: " + endereco);
  }
  d.Item(1, {Kestro_MFD_CopiaDigitos(cpf), nome, endereco});
  Escreve(d, e.LinhaSeparadora);
  Escreve(d, Linha48(" \t      C_U_P_O_M_ _F_I_S_C_A_L_                "));
  Escreve(d, Linha48("ITEM CÓDIGO        DESCRIÇÃO                    "));
  Escreve(d, Linha48("QTD.     UN.VL UNITÁRIO(xR$) ST     VL ITEM(xR$)"));
  Escreve(d, e.LinhaSeparadora);
}

// ---- item sales (2, 3, 19, 20) ----

// The fields an item sale reads (or takes from a stored entry) before its quantity.
struct CamposVenda {
  std::string codigo;      // whole code as handed over
  std::string unidade;
  std::string indice;      // two tax-index digits
  std::string tipo;        // adjustment kind digit
  std::string acrescimo;   // eleven adjustment digits
  std::string preco;       // eight unit-price digits
  uint64_t byteIndice = UINT64_MAX;  // where the index, or the stored entry's position, was read
};

void AbreItem(Decodificador& d) {
  EstadoRZ& rz = RZ();
  ++rz.NumeroItem;
  rz.Item = ItemCupomRZ{};
  rz.Item.Numero = Item3(rz.NumeroItem) + " ";
  d.Item(2, {rz.Item.Numero, rz.Arredondamento ? "T" : "A"});
}

void GuardaItem() {
  EstadoRZ& rz = RZ();
  if (ItemCupomRZ* entrada = Entrada(rz.NumeroItem)) *entrada = rz.Item;
}

std::string Unidade3(std::string_view unidade) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%-3.3s", std::string(unidade.substr(0, 3)).c_str());
  return texto;
}

// Items and record of the fields before the quantity.
void CamposAteQuantidade(Decodificador& d, const CamposVenda& c) {
  auto& e = E();
  ItemCupomRZ& item = RZ().Item;
  Dados::Atribui(item.Codigo, c.codigo, ItemCupomRZ::kSalaCodigo);
  d.Item(2, {c.codigo});
  item.Unidade = Unidade3(c.unidade);
  d.Item(2, {item.Unidade});
  d.Item(2, {c.indice});
  CodigoAliquota(d, c.indice, item, c.byteIndice);
  d.Item(2, {item.CodigoAliquota});
  item.TipoAcrescimo = c.tipo.substr(0, 1);
  d.Item(2, {item.TipoAcrescimo});
  item.Acrescimo = TextoAcrescimo(item.TipoAcrescimo.empty() ? '\0' : item.TipoAcrescimo[0], c.acrescimo);
  d.Item(2, {item.Acrescimo});
  const char casasPreco = e.Dados.CasasDecimais[1];
  std::string preco = c.preco;
  Kestro_MFD_InsereVirgula(Casas(casasPreco), preco);
  Kestro_MFD_BrancoZerosEsquerda(preco, " ");
  item.PrecoUnitario = preco.substr(0, ItemCupomRZ::kSalaPreco - 1);
}

void HandPreco(Decodificador& d) {
  const char casasPreco = E().Dados.CasasDecimais[1];
  d.Item(2, {RZ().Item.PrecoUnitario, std::string_view(&casasPreco, 1)});
}

// The quantity: its digits carry CasasQuantidade decimals and are shown with the first
// CasasDecimais digit; then the per-item flags go back to their defaults.
void Quantidade(Decodificador& d, const std::string& digitos) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  std::string q = digitos;
  Kestro_MFD_AjustaCasasDecimais(rz.CasasQuantidade, Casas(e.Dados.CasasDecimais[0]), q);
  Kestro_MFD_BrancoZerosEsquerda(q, " ");
  while (q.size() > 8 && q.front() == ' ') q.erase(0, 1);  // 8 characters of room
  rz.Item.Quantidade = q.substr(0, 8);
  d.Item(2, {rz.Item.Quantidade, std::to_string(rz.CasasQuantidade)});
  rz.Arredondamento = true;
  rz.CasasQuantidade = Casas(e.Dados.CasasDecimais[0]);
}

void Total(Decodificador& d, std::string total) {
  ItemCupomRZ& item = RZ().Item;
  item.Total = Valor2(std::move(total)).substr(0, ItemCupomRZ::kSalaTotal - 1);
  d.Item(2, {item.Total});
}

// The listing of an item sale; `umaLinha` (sub-codes 3 and 20) writes the first line alone.
void ListagemVenda(const Decodificador& d, bool umaLinha, const std::string& codigo,
                   const std::string& acrescimoDigitos) {
  const auto& e = E();
  EstadoRZ& rz = RZ();
  const ItemCupomRZ& item = rz.Item;
  const std::string primeira = item.Numero + codigo;
  if (!umaLinha) Kestro_MFD_GravaTextoOitoLinhas(d.pasta, primeira);

  const char tipo = item.TipoAcrescimo.empty() ? '\0' : item.TipoAcrescimo[0];
  std::string linha = Brancos();
  Poe(linha, 1, item.Quantidade);
  size_t colunaImposto = 27;
  if (rz.ColunaLarga) {
    Poe(linha, 13, "X");
    Poe(linha, 14, e.Dados.Moeda.substr(0, 2));
    Poe(linha, 16, "$/");
    Poe(linha, 18, item.Unidade);
    Poe(linha, 20, item.PrecoUnitario);
    colunaImposto = 30;
  } else {
    Poe(linha, 10, item.Unidade);
    Poe(linha, 14, "X");
    Poe(linha, 16, item.PrecoUnitario);
  }
  PoeImposto(linha, colunaImposto, item);
  if (tipo == '0' || tipo == '1') {
    std::string valor = Kestro_MFD_FormataDecimal(Numero(item.PrecoUnitario) * Numero(item.Quantidade));
    const size_t virgula = valor.find(',');
    if (virgula != std::string::npos) valor.resize(virgula + 3);
    PoeFim(linha, valor);
  }
  rz.ColunaLarga = false;
  if (umaLinha) {
    EscreveChave(d, primeira);
  } else if (tipo < '2') {
    EscreveChave(d, linha);
  } else {
    Escreve(d, linha);
  }

  if (Inteiro(acrescimoDigitos) != 0) {
    linha = Brancos();
    Poe(linha, 2, tipo == '0' || tipo == '1' ? "desconto" : "acréscimo");
    if (tipo == '1' || tipo == '3') {
      Poe(linha, 19, tipo == '1' ? "-" : "+");
      Poe(linha, 20, item.Acrescimo);
    } else {
      Poe(linha, 13, item.Acrescimo);
      Poe(linha, 18, "%");
    }
    Poe(linha, 37, item.Total);
    if (tipo > '1') EscreveChave(d, linha);
    else Escreve(d, linha);
  }
}

// An item's total is its price times its quantity, cut or rounded to the cent, less or plus
// the adjustment of its own (a value, kinds 1 and 3, or a percentage, 0 and 2): a digit
// misread into another in any of the four shows. `casas`: the decimals of the two together.
bool TotalExplicado(const CamposVenda& c, const std::string& quantidade, const std::string& total, int casas) {
  const int64_t campo = Inteiro(c.acrescimo);
  const char k = c.tipo.size() == 1 ? c.tipo[0] : '\0';
  uint64_t divisor = 1;
  for (int i = 0; i < casas; ++i) divisor *= 10;
  const auto produto = static_cast<uint64_t>(Inteiro(c.preco)) * static_cast<uint64_t>(Inteiro(quantidade));
  const int64_t valor = Inteiro(total);
  bool explica = false;
  for (auto g = static_cast<int64_t>(produto / divisor); g <= static_cast<int64_t>((produto + divisor - 1) / divisor) && !explica;
       ++g) {
    if (campo == 0) explica = valor == g;
    else if (k == '1') explica = valor == g - campo;
    else if (k == '3') explica = valor == g + campo;
    else if (k == '0') explica = PercentualExplica(g, c.acrescimo, g - valor);
    else explica = PercentualExplica(g, c.acrescimo, valor - g);
  }
  return explica;
}

// The header's decimals (quantity, price) one digit off the pair read, each a value the printer
// uses (2 or 3), that make the item's total agree: the damage is that field's, not the item's.
// The total proves only the two's sum, so '23' and '32' stay apart only by the values read.
std::string CasasQueExplicam(const CamposVenda& c, const std::string& quantidade, int casasQuantidade,
                             const std::string& total) {
  const std::array<char, 2> lidas = E().Dados.CasasDecimais;
  // Decimals the quantity carries by a sub-code of its own are not the header's.
  if (RZ().ByteCasasDecimais == UINT64_MAX || casasQuantidade != Casas(lidas[0])) return {};
  std::string pares;
  for (const char q : {'2', '3'})
    for (const char p : {'2', '3'})
      if ((q != lidas[0]) + (p != lidas[1]) == 1 && TotalExplicado(c, quantidade, total, (q - '0') + (p - '0') - 2))
        pares += std::string(pares.empty() ? "'" : " ou '") + q + p + "'";
  return pares;
}

// An item whose total disagrees goes with its coupon, named where the damage shows.
void ConfereTotalItem(Decodificador& d, const CamposVenda& c, const std::string& quantidade, int casasQuantidade,
                      const std::string& total, uint64_t inicio) {
  if (d.EntradaEsgotada() || d.RegistroRetirado()) return;
  if (c.preco.size() != 8 || quantidade.size() != 7 || total.size() != 11 || c.acrescimo.size() != 11) return;
  const int64_t campo = Inteiro(c.acrescimo);
  const char k = c.tipo.size() == 1 ? c.tipo[0] : '\0';
  // An adjustment of a kind of no known meaning is not judged.
  if (campo != 0 && (k < '0' || k > '3')) return;
  const int casas = Casas(E().Dados.CasasDecimais[1]) + casasQuantidade - 2;
  if (casas < 0 || casas > 12) return;
  if (TotalExplicado(c, quantidade, total, casas)) {
    ++RZ().ItensConferidos;
    return;
  }
  if (const std::string pares = CasasQueExplicam(c, quantidade, casasQuantidade, total); !pares.empty()) {
    const std::array<char, 2> lidas = E().Dados.CasasDecimais;
    const auto usada = [](char casa) { return casa == '2' || casa == '3'; };
    if (Passagem() == 1 && pares.size() == 4 && !(usada(lidas[0]) && usada(lidas[1])))
      RZ().CasasProvadas = pares.substr(1, 2);
    d.ValoresDiscordantes(std::string("casas decimais do cabecalho em duvida ('") + lidas[0] + lidas[1] +
                              "'): o total do item as prova " + pares + ", cupom retirado",
                          RZ().ByteCasasDecimais);
    return;
  }
  // Named from the price's first byte, the three fields following it; from the adjustment's
  // kind when one was given.
  if (campo == 0)
    d.ValoresDiscordantes("item com total " + total + " diferente de preco " + c.preco + " x quantidade " + quantidade,
                          inicio);
  else
    d.ValoresDiscordantes("item com total " + total + " que o ajuste " + c.tipo + " " + c.acrescimo + " nao explica",
                          inicio - 12);
}

void VendaCupom(Decodificador& d, int sub) {
  const uint64_t inicio = PosicaoFluxo(1) + 2 + 1 + 11;  // past the rate index and the adjustment
  AbreItem(d);
  CamposVenda c;
  const uint64_t inicioCodigo = PosicaoFluxo(2);
  c.codigo = d.Texto();
  d.ConfereTextoImprimivel(c.codigo, "codigo do item");
  c.unidade = d.Texto();
  // The layout's unit is three characters at most: a longer text there is another field's.
  d.ConfereUnidadeItem(c.unidade, true);
  d.ConfereCodigoItem(c.codigo, c.unidade, inicioCodigo);
  d.ConfereTextoImprimivel(c.unidade, "unidade do item");
  d.ConfereTextosItem(c.codigo, c.unidade, true);
  c.byteIndice = PosicaoFluxo(1);
  c.indice = d.Digitos(2);
  c.tipo = d.Digitos(1);
  c.acrescimo = d.Digitos(11);
  c.preco = d.Digitos(8);
  CamposAteQuantidade(d, c);

  // The stored entry, for later sales of the same item by its position.
  std::string entrada;
  auto fixo = [&entrada](const std::string& campo, size_t largura) {
    entrada += campo.substr(0, largura);
    entrada.append(largura - std::min(largura, campo.size()), '0');
  };
  fixo(c.indice, 2);
  fixo(c.tipo, 1);
  fixo(c.acrescimo, 11);
  fixo(c.preco, 8);
  entrada += c.codigo.substr(0, 14);
  entrada += '\xFF';
  entrada += c.unidade.substr(0, 3);
  entrada += '\xFF';
  E().Guarda64K.GuardaLinear(entrada.data(), static_cast<uint16_t>(entrada.size()));
  HandPreco(d);

  const std::string quantidade = d.Digitos(7);
  const int casasQuantidade = RZ().CasasQuantidade;
  Quantidade(d, quantidade);
  const std::string total = d.Digitos(11);
  ConfereTotalItem(d, c, quantidade, casasQuantidade, total, inicio);
  Total(d, total);
  RZ().Item.Liquido = 0;
  MoveSoma(&RZ().Item, total, 11, false);
  GuardaItem();
  ListagemVenda(d, sub == kVendaUmaLinha, c.codigo, c.acrescimo);
}

// Sub-codes 19 and 20: a sale of an item stored by an earlier 2 or 3, named by its position.
void VendaGuardada(Decodificador& d, int sub, int tipo) {
  auto& e = E();
  const uint64_t bytePosicao = PosicaoFluxo(1);
  const std::string posicao = d.Digitos(6);
  const int32_t p = Kestro_Util_CampoParaInteiro(posicao.c_str(), 6);
  if (tipo == 62) return;  // a ticket hands over and writes nothing for them
  // The position is trusted, as the printer's reader does: what lies there is taken, and only
  // a position past the store's end (or a place holding no entry) brings back empty fields.
  std::string guardada;
  if (posicao.size() == 6 && p >= 0 && static_cast<uint32_t>(p) + 2 <= kTamanhoGuarda64K) {
    d.ConfereGuardaAposTextoPerdido();
    e.TrabalhoGuarda64K = posicao;
    Kestro_MFD_RecuperaTexto64K();
    guardada = e.TrabalhoGuarda64K;
  }
  size_t fimCodigo = guardada.find('\xFF', kEntradaCodigo);
  if (guardada.size() <= kEntradaCodigo || fimCodigo == std::string::npos) {
    d.IndiceInvalido(tipo, "item guardado", posicao, bytePosicao);
    fimCodigo = guardada.size();
  }
  auto pedaco = [&guardada](size_t inicio, size_t n) {
    return inicio < guardada.size() ? guardada.substr(inicio, n) : std::string();
  };
  CamposVenda c;
  c.byteIndice = bytePosicao;
  c.indice = pedaco(kEntradaAliquota, 2);
  c.tipo = pedaco(kEntradaTipo, 1);
  c.acrescimo = pedaco(kEntradaAcrescimo, 11);
  c.preco = pedaco(kEntradaPreco, 8);
  c.codigo = pedaco(kEntradaCodigo, std::min(fimCodigo - std::min(fimCodigo, kEntradaCodigo), kMaxCodigoGuardado));
  const size_t fimUnidade = std::min(guardada.find('\xFF', fimCodigo + 1), guardada.size());
  c.unidade = pedaco(fimCodigo + 1, std::min(fimUnidade - std::min(fimUnidade, fimCodigo + 1), kMaxUnidadeGuardada));

  AbreItem(d);
  CamposAteQuantidade(d, c);
  HandPreco(d);
  const std::string digitosQuantidade = d.Digitos(7);
  const double quantidade = static_cast<double>(Inteiro(digitosQuantidade)) /
                            std::pow(10.0, RZ().CasasQuantidade);
  Quantidade(d, digitosQuantidade);

  const double preco = static_cast<double>(Inteiro(c.preco)) / std::pow(10.0, Casas(e.Dados.CasasDecimais[1]));
  const double percentual = static_cast<double>(Inteiro(c.acrescimo.substr(0, 4)));
  const double valor = static_cast<double>(Inteiro(c.acrescimo));
  double total = preco * quantidade;
  switch (c.tipo.empty() ? '\0' : c.tipo[0]) {
    case '0': total *= 1.0 - percentual * 0.0001; break;
    case '1': total -= valor * 0.01; break;
    case '2': total *= 1.0 + percentual * 0.0001; break;
    case '3': total += valor * 0.01; break;
    default: total = 0.0; break;
  }
  char centavos[400];
  std::snprintf(centavos, sizeof centavos, "%5f", total * 100.0);
  std::string inteiro(centavos);
  inteiro.resize(inteiro.find_first_of(".,") == std::string::npos ? inteiro.size() : inteiro.find_first_of(".,"));
  inteiro = SemBrancosEsquerda(inteiro);
  Total(d, inteiro);
  // Its total is worked out here, not read: the coupon's item sum is no longer known.
  RZ().SomaConhecida = false;
  GuardaItem();
  ListagemVenda(d, sub == kVendaGuardadaUmaLinha, c.codigo, c.acrescimo);
}

// Sub-codes 2 and 3 of a ticket: a fare line.
void VendaBilhete(Decodificador& d, int sub) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  const std::string tarifa = d.Texto();
  d.ConfereTextoImprimivel(tarifa, "tarifa");
  AbreItem(d);
  ItemCupomRZ& item = rz.Item;
  // "%014s" of the number text, zero-filled as the newer decoder hands it.
  item.Codigo = std::string(14 - std::min<size_t>(14, item.Numero.size()), '0') + item.Numero;
  d.Item(2, {item.Codigo});
  item.Unidade = "   ";
  d.Item(2, {item.Unidade});
  const uint64_t byteIndice = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  d.Item(2, {indice});
  CodigoAliquota(d, indice, item, byteIndice);
  d.Item(2, {item.CodigoAliquota});

  std::string preco = d.Digitos(8);
  if (Casas(e.Dados.CasasDecimais[1]) > 2 && !preco.empty()) preco.pop_back();
  Kestro_MFD_InsereVirgula(2, preco);
  Kestro_MFD_BrancoZerosEsquerda(preco, " ");
  item.PrecoUnitario = preco;
  const std::string tipo = d.Digitos(1);
  const std::string acrescimo = d.Digitos(11);
  item.TipoAcrescimo = tipo;
  item.Acrescimo = TextoAcrescimo(tipo.empty() ? '\0' : tipo[0], acrescimo);
  const bool tresCasas = e.Dados.CasasDecimais[0] == '2';
  item.Quantidade = tresCasas ? "0001000" : "0000100";
  Kestro_MFD_InsereVirgula(tresCasas ? 3 : 2, item.Quantidade);
  const std::string total = d.Digitos(11);
  item.Total = Valor2(total);

  d.Item(2, {item.TipoAcrescimo});
  d.Item(2, {item.Acrescimo});
  d.Item(2, {item.PrecoUnitario, std::string_view(&e.Dados.CasasDecimais[1], 1)});
  d.Item(2, {item.Quantidade, std::string_view(&e.Dados.CasasDecimais[0], 1)});
  d.Item(2, {item.Total});
  rz.Arredondamento = true;
  GuardaItem();

  std::string linha = Brancos();
  Poe(linha, 1, Item3(rz.NumeroItem));
  Poe(linha, 5, tarifa);
  const std::string copia = Item3(rz.NumeroItem) + " " + tarifa;
  PoeImposto(linha, 27, item);
  Poe(linha, 35, e.Dados.Moeda.substr(0, 2));
  Poe(linha, 37, "$");
  // Ending at column 48: a nine-character price from column 41 would lose its last digit.
  PoeFim(linha, item.PrecoUnitario);
  Escreve(d, linha);
  if (Inteiro(acrescimo) > 0) {
    const char k = tipo.empty() ? '\0' : tipo[0];
    linha = Brancos();
    Poe(linha, 1, k == '0' || k == '1' ? "desconto  item" : "acréscimo item");
    Poe(linha, 16, Item3(rz.NumeroItem));
    if (k == '0' || k == '2') {
      Poe(linha, 23, item.Acrescimo);
      Poe(linha, 28, "%");
    }
    Poe(linha, 34, k == '0' || k == '1' ? "-" : "+");
    Poe(linha, 35, e.Dados.Moeda.substr(0, 2));
    Poe(linha, 37, "$");
    const int64_t diferenca = std::llabs(static_cast<long long>(std::llround(Numero(item.PrecoUnitario) * 100.0)) -
                                         Inteiro(total));
    PoeFim(linha, Centavos(diferenca));
    Escreve(d, linha);
  }
  if (sub == kVendaUmaLinha) Escreve(d, copia);
}

// ---- adjustments and cancellations of items (4 to 7) ----

// A coupon's item number names an item sold before it in the same coupon: another number was
// misread (fields of set widths, read in step, so the record goes alone).
void ConfereItemVendido(Decodificador& d, const std::string& numero, uint64_t inicio) {
  if (d.EntradaEsgotada() || d.RegistroRetirado() || E().TipoRegistro != 26 || numero.size() != 3) return;
  const int32_t n = Kestro_Util_CampoParaInteiro(numero.c_str(), 3);
  if (n >= 1 && n <= RZ().NumeroItem) return;
  d.ValoresDiscordantes("cupom com ajuste do item " + numero + ", que nao foi vendido", inicio);
}

void AcrescimoItem(Decodificador& d) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ConfereItemVendido(d, numero, inicio);
  d.Item(4, {numero});
  const std::string tipo = d.Digitos(1);
  d.Item(4, {tipo});
  const std::string digitos = d.Digitos(11);
  d.Item(4, {digitos});
  const std::string valorDigitos = d.Digitos(11);
  // An adjustment of a value states it twice: as given and as applied.
  if ((tipo == "1" || tipo == "3") && digitos.size() == 11 && valorDigitos.size() == 11 && digitos != valorDigitos &&
      !d.EntradaEsgotada() && !d.RegistroRetirado())
    d.ValoresDiscordantes("ajuste de item de valor " + digitos + " aplicado como " + valorDigitos, inicio);
  const std::string valor = Valor2(valorDigitos);
  d.Item(4, {valor});
  const char k = tipo.empty() ? '\0' : tipo[0];
  const bool desconto = k == '0' || k == '1';
  if (tipo.size() == 1 && k >= '0' && k <= '3') MoveSoma(ItemVendidoRZ(numero), valorDigitos, 11, desconto);
  else RZ().SomaConhecida = false;
  std::string linha = Brancos();
  Poe(linha, 1, desconto ? "desconto  item " : "acréscimo item ");
  Poe(linha, 16, numero);
  if (k == '0' || k == '2') Poe(linha, 20, Percentual(digitos) + "%");
  PoeFimComSinal(linha, desconto ? "-" : "+", valor);
  Escreve(d, linha);
}

void CancelaAcrescimoItem(Decodificador& d) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ConfereItemVendido(d, numero, inicio);
  d.Item(5, {numero});
  const std::string tipo = d.Digitos(1);
  d.Item(5, {tipo});
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = Valor2(valorDigitos);
  d.Item(5, {valor});
  const bool desconto = tipo == "0";
  // A discount cancelled gives the amount back to the item; a surcharge takes it off.
  if (tipo.size() == 1) MoveSoma(ItemVendidoRZ(numero), valorDigitos, 11, !desconto);
  else RZ().SomaConhecida = false;
  std::string linha = Brancos();
  Poe(linha, 1, desconto ? "canc desconto  item " : "canc acréscimo item ");
  Poe(linha, 29, numero);
  PoeFimComSinal(linha, desconto ? "+" : "-", valor);
  Escreve(d, linha);
}

// An item cancelled takes its net amount off the coupon. Of an item no later line changed, the
// amount the line states is that, or the amount before the adjustment stated with it.
void ConfereCancelamentoItem(Decodificador& d, const std::string& numero, const std::string& valorDigitos,
                             const std::string& tipo, const std::string& acrescimoDigitos, uint64_t inicio) {
  EstadoRZ& rz = RZ();
  ItemCupomRZ* item = ItemVendidoRZ(numero);
  const int64_t cancelado = CentavosLidos(valorDigitos, 11), ajuste = CentavosLidos(acrescimoDigitos, 11);
  if (item == nullptr || item->Cancelada || item->Liquido < 0 || cancelado < 0 || ajuste < 0 || tipo.size() != 1) {
    rz.SomaConhecida = false;
    return;
  }
  const int64_t l = item->Liquido;
  if (item->Alterada) {
    // What the printer states for it then is not known: the sum goes on without a check.
    if (cancelado != l) rz.SomaConhecida = false;
  } else if (SomaConferivel(d) && cancelado != l && cancelado != l + ajuste && cancelado != l - ajuste) {
    d.ValoresDiscordantes("cancelamento do item " + numero + " de " + Centavos(cancelado) + " onde o item soma " +
                              Centavos(l),
                          inicio);
    return;
  }
  rz.SomaItens -= l;
  item->Liquido = 0;
  item->Cancelada = true;
}

void CancelaItem(Decodificador& d, int tipo) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ConfereItemVendido(d, numero, inicio);
  d.Item(6, {numero});
  if (tipo == 62) {
    const std::string valor = Valor2(d.Digitos(11));
    const std::string k = d.Digitos(1);
    const std::string digitos = d.Digitos(11);
    d.Item(6, {valor});
    if (Inteiro(digitos) != 0) {
      d.Item(5, {numero});
      d.Item(5, {k});
      const bool desconto = k == "0" || k == "1";
      const std::string acrescimo = Valor2(digitos);
      std::string linha = Brancos();
      Poe(linha, 1, desconto ? "cancelamento desconto  item " : "cancelamento acréscimo item ");
      Poe(linha, 29, numero);
      PoeFimComSinal(linha, desconto ? "+" : "-", acrescimo);
      Escreve(d, linha);
      linha = Brancos();
      Poe(linha, 1, "cancelamento de Item: ");
      Poe(linha, 23, numero);
      PoeFimComSinal(linha, "-", valor);
      Escreve(d, linha);
      d.Item(5, {acrescimo});
    }
    d.Item(6, {numero});
    d.Item(6, {valor});
    return;
  }
  std::string cancelamento = Brancos();
  Poe(cancelamento, 1, "cancelamento de item: ");
  Poe(cancelamento, 23, numero);
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = Valor2(valorDigitos);
  d.Item(6, {valor});
  PoeFimComSinal(cancelamento, "-", valor);
  const std::string k = d.Digitos(1);
  std::string acrescimo = d.Digitos(11);
  ConfereCancelamentoItem(d, numero, valorDigitos, k, acrescimo, inicio);
  if (Inteiro(acrescimo) > 0) {
    Kestro_MFD_InsereVirgula(2, acrescimo);
    Kestro_MFD_RetiraZerosEsquerda(acrescimo);
    const bool desconto = k == "0";
    std::string linha = Brancos();
    Poe(linha, 1, desconto ? "canc desconto  item " : "canc acréscimo item ");
    Poe(linha, 21, numero);
    PoeFimComSinal(linha, desconto ? "+" : "-", acrescimo);
    Escreve(d, linha);
  }
  Escreve(d, cancelamento);
}

void CancelaParcial(Decodificador& d) {
  Escreve(d, "Canc Parcial item:");
  const std::string digitos = d.Digitos(3);
  const int32_t numero = Kestro_Util_CampoParaInteiro(digitos.c_str(), 3);
  const ItemCupomRZ& item = ItemNomeado(d, digitos);
  std::string linha = Brancos();
  Poe(linha, 1, digitos);
  Poe(linha, 5, item.Codigo);
  Escreve(d, linha);
  d.Item(7, {Item3(numero)});
  const std::string quantidade = d.Digitos(7);
  d.Item(7, {quantidade});
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = Valor2(valorDigitos);
  d.Item(7, {valor});
  // On an item an earlier line adjusted, what the printer takes off with the quantity is not
  // known: the sum goes on without a check.
  if (ItemCupomRZ* alvo = ItemVendidoRZ(digitos); alvo != nullptr && alvo->Alterada) RZ().SomaConhecida = false;
  else MoveSoma(ItemVendidoRZ(digitos), valorDigitos, 11, true);
  std::string q = quantidade;
  Kestro_MFD_InsereVirgula(3, q);
  Kestro_MFD_RetiraZerosEsquerda(q);
  linha = Brancos();
  Poe(linha, 1, q);
  Poe(linha, 10, item.Unidade);
  Poe(linha, 14, "X");
  Poe(linha, 16, item.PrecoUnitario);
  PoeImposto(linha, 27, item);
  PoeFimComSinal(linha, "-", valor);
  Escreve(d, linha);
}

// ---- totalling, payments, closing ----

// The coupon's total is its subtotal less or plus an adjustment of a value (a percentage's
// rounding is not shown), or the subtotal itself without one: a digit misread into another in
// any of the three shows.
void ConfereTotalCupom(Decodificador& d, char tipo, const std::string& subtotal, const std::string& acrescimo,
                       const std::string& total, uint64_t inicio) {
  if (d.EntradaEsgotada() || d.RegistroRetirado()) return;
  if (subtotal.size() != 12 || acrescimo.size() != 12 || total.size() != 12) return;
  const int64_t s = Inteiro(subtotal), a = Inteiro(acrescimo), t = Inteiro(total);
  if (a != 0 && (tipo < '0' || tipo > '3')) return;
  const bool explica = a == 0          ? t == s
                       : tipo == '0'   ? PercentualExplica(s, acrescimo, s - t)
                       : tipo == '2'   ? PercentualExplica(s, acrescimo, t - s)
                                       : t == (tipo == '1' ? s - a : s + a);
  if (explica) {
    RZ().TotalConferido = true;
    return;
  }
  d.ValoresDiscordantes("cupom com subtotal " + subtotal + " e total " + total + " que o ajuste nao explica", inicio);
}

void Totalizacao(Decodificador& d) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  Escreve(d, e.LinhaSubtotal);
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string subtotalDigitos = d.Digitos(12);
  const std::string subtotal = Valor2(subtotalDigitos);
  d.Item(8, {subtotal, rz.Subtotal ? "S" : "N"});
  const std::string tipo = d.Digitos(1);
  d.Item(8, {tipo});
  const char k = tipo.empty() ? '\0' : tipo[0];
  const std::string acrescimoDigitos = d.Digitos(12);
  std::string acrescimo;
  if (k == '0' || k == '2') {
    acrescimo = Percentual(acrescimoDigitos);
  } else {
    acrescimo = acrescimoDigitos;
    Kestro_MFD_InsereVirgula(2, acrescimo);
  }
  Kestro_MFD_RetiraZerosEsquerda(acrescimo);
  d.Item(8, {acrescimo});
  const std::string totalDigitos = d.Digitos(12);
  // The subtotal is what the items come to, or the total an earlier subtotal line left.
  if (const int64_t s = CentavosLidos(subtotalDigitos, 12);
      s >= 0 && rz.NumeroItem > 0 && rz.SomaConhecida && SomaConferivel(d) && s != rz.SomaItens &&
      !(rz.TotalDefinido && s == rz.TotalCentavos))
    d.ValoresDiscordantes("cupom com subtotal " + Centavos(s) + " e itens que somam " + Centavos(rz.SomaItens), inicio);
  ConfereTotalCupom(d, k, subtotalDigitos, acrescimoDigitos, totalDigitos, inicio);
  rz.TotalDefinido = totalDigitos.size() == 12;
  rz.TotalCentavos = Inteiro(totalDigitos);
  e.Cupom.Total = static_cast<double>(Inteiro(totalDigitos));
  std::string total = totalDigitos;
  Kestro_MFD_InsereVirgula(2, total);
  Kestro_MFD_RetiraZerosEsquerda(total);
  rz.TotalTexto = total;
  d.Item(8, {total});

  const int64_t diferenca = k == '0' || k == '1' ? Inteiro(subtotalDigitos) - Inteiro(totalDigitos)
                                                 : Inteiro(totalDigitos) - Inteiro(subtotalDigitos);
  if (Inteiro(acrescimoDigitos) == 0) {
    Escreve(d, LinhaTotal(" T_O_T_A_L_ _ _R_$_", total));
    e.Cupom.LinhaTotalEscrita = true;
    return;
  }
  std::string linha = Brancos();
  Poe(linha, 1, "SubTotal");
  PoeFim(linha, SemBrancosEsquerda(subtotal));
  Escreve(d, linha);
  if (acrescimo == "0,00") return;
  linha = Brancos();
  const bool desconto = k == '0' || k == '1';
  if (desconto) {
    Poe(linha, 1, e.Dados.Flags[1] == '1' ? "DESCONTO" : "DESCONTO-ICMS");
    Poe(linha, 15, acrescimo + (k == '0' ? "%" : ""));
    PoeFim(linha, Centavos(diferenca));
    Escreve(d, linha);
  } else {
    Poe(linha, 1, "ACRÉSCIMO");
    Poe(linha, 12, acrescimo + (k == '2' ? "%" : ""));
    PoeFim(linha, "+" + Centavos(diferenca));
    EscreveChave(d, linha);
  }
}

void CancelaAcrescimoSubtotal(Decodificador& d) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string tipo = d.Digitos(1);
  d.Item(9, {tipo});
  const std::string valorDigitos = d.Digitos(12);
  const std::string valor = Valor2(valorDigitos);
  d.Item(9, {valor});
  std::string linha = Brancos();
  Poe(linha, 1, tipo == "0" ? "cancelamento de desconto" : "cancelamento de acréscimo");
  PoeFim(linha, SemBrancosEsquerda(valor));
  Escreve(d, linha);
  const std::string totalDigitos = d.Digitos(12);
  // The total goes back by the adjustment cancelled: up for a discount, down for a surcharge.
  const int64_t cancelado = CentavosLidos(valorDigitos, 12), novo = CentavosLidos(totalDigitos, 12);
  if (cancelado >= 0 && novo >= 0 && tipo.size() == 1 && rz.TotalDefinido && !d.EntradaEsgotada() &&
      !d.RegistroRetirado() && novo != rz.TotalCentavos + (tipo == "0" ? cancelado : -cancelado))
    d.ValoresDiscordantes("cancelamento de ajuste de " + Centavos(cancelado) + ": total " + Centavos(novo) + " apos " +
                              Centavos(rz.TotalCentavos),
                          inicio);
  rz.TotalDefinido = novo >= 0;
  rz.TotalCentavos = novo;
  std::string total = totalDigitos;
  Kestro_MFD_InsereVirgula(2, total);
  Kestro_MFD_RetiraZerosEsquerda(total);
  RZ().TotalTexto = total;
  e.Cupom.Total = static_cast<double>(Inteiro(totalDigitos));
  // The new total goes too, as the detail-tape decoder hands it: the consumer's net total.
  d.Item(9, {Valor2(totalDigitos)});
}

// A paid amount: below 1,00 only its last characters stay, otherwise leading zeros blanked.
std::string ValorPagamento(const std::string& digitos) {
  std::string valor = digitos;
  Kestro_MFD_InsereVirgula(2, valor);
  if (Inteiro(digitos) < 100) {
    for (size_t i = 0; i < 9 && i < valor.size(); ++i) valor[i] = ' ';
  } else {
    Kestro_MFD_BrancoZerosEsquerda(valor, " ");
  }
  return valor;
}

// The payment name of an index; none for an index outside the table (slots 1 to 20: 0 names
// no payment means).
std::string NomePagamento(Decodificador& d, const std::string& digitos, bool dinheiro) {
  const int32_t indice = Kestro_Util_CampoParaInteiro(digitos.c_str(), 2);
  if (digitos.size() != 2 || indice < 1 || indice > 20) {
    d.IndiceInvalido(E().TipoRegistro, "forma de pagamento", digitos, PosicaoFluxo(1) - digitos.size());
    return {};
  }
  return dinheiro && indice == 1 ? std::string("Dinheiro")
                                 : E().Dados.NomesFormasPagamento[static_cast<size_t>(indice)];
}

void Pagamento(Decodificador& d) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  if (!e.Cupom.LinhaTotalEscrita) {
    Escreve(d, e.LinhaSubtotal);
    std::string digitos = Kestro_MFD_CopiaDigitos(rz.TotalTexto);
    Kestro_MFD_InsereVirgula(2, digitos);
    Kestro_MFD_RetiraZerosEsquerda(digitos);
    Escreve(d, LinhaTotal(" T_O_T_A_L_ _ _R_$_ ", digitos));
    e.Cupom.LinhaTotalEscrita = true;
  }
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  d.Item(10, {indice});
  const std::string nome = NomePagamento(d, indice, true);
  const std::string digitos = d.Digitos(12);
  // Payments stop once they reach the total a subtotal line gave (the change is their
  // excess): one more was misread, or an earlier one was.
  if (rz.Pagamentos > 0 && rz.TotalDefinido && !rz.Cancelado && rz.TotalCentavos > 0 &&
      rz.SomaPagamentos >= rz.TotalCentavos && !d.EntradaEsgotada() && !d.RegistroRetirado())
    d.ValoresDiscordantes("cupom com pagamento depois de pagos " + Centavos(rz.SomaPagamentos) + " do total " +
                              Centavos(rz.TotalCentavos),
                          inicio);
  rz.SomaPagamentos += Inteiro(digitos);
  e.Cupom.SomaPagamentos += static_cast<uint32_t>(Inteiro(digitos));
  ++rz.Pagamentos;
  const std::string valor = ValorPagamento(digitos);
  d.Item(10, {valor});
  std::string linha = Brancos();
  Poe(linha, 1, nome);
  PoeFim(linha, SemBrancosEsquerda(valor));
  Escreve(d, linha);
  const std::string nota = d.Texto();
  d.ConfereTextoImprimivel(nota, "texto do pagamento", true);
  d.Item(10, {nota});
  if (nota.size() > kColunasListagem) {
    Escreve(d, nota.substr(0, kColunasListagem));
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, nota.substr(kColunasListagem));
  } else {
    if (nota.size() > 1) Escreve(d, nota);
    ++e.Cupom.PagamentosComNota;
  }
}

void Cancelado(Decodificador& d) {
  auto& e = E();
  Escreve(d, std::string(50, '-'));
  Escreve(d, "  C_U_P_O_M_ _F_I_S_C_A_L_ _C_A_N_C_E_L_A_D_O_    ");
  Kestro_MFD_IncrementaContador(6);
  e.Cupom.SomaPagamentos = 0;
  RZ().SomaPagamentos = 0;
  std::string ccf;
  Kestro_MFD_FormataInteiro(e.Contadores.CCF, ccf);
  d.Item(11, {ccf});
  RZ().Cancelado = true;
}

void EstornoPagamento(Decodificador& d) {
  const std::string valor = ValorPagamento(d.Digitos(12));
  d.Item(14, {valor});
  for (const char* rotulo : {"estornado", "efetivado"}) {
    const std::string indice = d.Digitos(2);
    d.Item(14, {indice});
    const std::string nome = NomePagamento(d, indice, false);
    std::string linha = Brancos();
    Poe(linha, 1, nome);
    Poe(linha, 17, rotulo);
    PoeFim(linha, SemBrancosEsquerda(valor));
    Escreve(d, linha);
  }
}

void Fechamento(Decodificador& d, int sub, int tipo) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  // A coupon closes paid in full: payments that fall short of its total were misread, or the
  // total was.
  const uint64_t inicio = PosicaoFluxo(1) - 2;
  if (rz.Pagamentos > 0 && !rz.Cancelado && !d.EntradaEsgotada() && !d.RegistroRetirado() &&
      static_cast<double>(e.Cupom.SomaPagamentos) < e.Cupom.Total)
    d.ValoresDiscordantes("cupom com pagamentos " + Centavos(e.Cupom.SomaPagamentos) + " abaixo do total " +
                              Centavos(static_cast<int64_t>(e.Cupom.Total)),
                          inicio);
  if (e.Cupom.PagamentosComNota > 1) {
    std::string linha = Brancos();
    Poe(linha, 1, "SOMA  R$");
    PoeFim(linha, Centavos(static_cast<int64_t>(e.Cupom.SomaPagamentos)));
    Escreve(d, linha);
  }
  const int64_t troco =
      static_cast<int64_t>(static_cast<int32_t>(e.Cupom.SomaPagamentos)) - static_cast<int64_t>(e.Cupom.Total);
  std::string textoTroco;
  if (troco != 0 && !rz.Cancelado) {
    textoTroco = Centavos(troco);
    std::string linha = Brancos();
    Poe(linha, 1, "TROCO  R$");
    PoeFim(linha, textoTroco);
    Escreve(d, linha);
  }
  d.Item(13, {textoTroco});
  if (!rz.Cancelado) Escreve(d, e.LinhaSeparadora);

  const std::string duracao = d.Digitos(7);
  const uint64_t fim = std::strtoull(e.Dados.AberturaZ.c_str(), nullptr, 10) + std::strtoull(duracao.c_str(), nullptr, 10);
  rz.DataHoraFechamento = DataHoraTexto(std::to_string(fim));
  if (duracao.size() == 7 && e.Dados.AberturaZ.size() == 10) rz.MomentoFechamento = fim;

  const std::string gtDigitos = d.Digitos(12);
  // A byte lost or added before it would shift the digits read here.
  rz.FechamentoConferido = sub == kFechamento && !rz.Cancelado && rz.TotalConferido && rz.TotalDefinido &&
                           rz.TotalCentavos > 0 && gtDigitos.size() == 12 && Inteiro(gtDigitos) == rz.TotalCentavos &&
                           !d.EntradaEsgotada() && !d.RegistroRetirado();
  const std::string gt = Valor2(gtDigitos);
  d.Item(13, {gt});

  std::string posicao;
  const uint64_t bytePosicao = PosicaoFluxo(1);
  if (sub == kFechamentoGuardado) posicao = d.Digitos(6);
  const std::string cpf = d.Texto();
  d.ConfereTextoImprimivel(cpf, "CPF/CNPJ do consumidor");
  d.ConfereDigitosCPF(cpf, "CPF/CNPJ do consumidor");
  const std::string nome = d.Texto();
  d.ConfereTextoImprimivel(nome, "nome do consumidor");
  std::string endereco = d.Texto();
  d.ConfereTextoImprimivel(endereco, "endereco do consumidor", true);
  if (endereco.size() > kColunasListagem) endereco.insert(kColunasListagem, "\r\n");

  std::string mensagem;
  if (sub == kFechamento) {
    mensagem = d.TextoSemNulos();
  } else {
    const int32_t p = Kestro_Util_CampoParaInteiro(posicao.c_str(), 6);
    if (posicao.size() == 6 && p >= 0 && static_cast<uint32_t>(p) + 2 <= kTamanhoGuarda8K) {
      d.ConfereGuardaAposTextoPerdido();
      e.TrabalhoGuarda8K = posicao;
      Kestro_MFD_RecuperaTexto();
      mensagem = e.TrabalhoGuarda8K;
    } else {
      d.IndiceInvalido(tipo, "mensagem guardada", posicao, bytePosicao);
    }
  }
  d.Item(13, {mensagem});

  e.Cupom.TotalTexto = gtDigitos;
  Kestro_MFD_SomaGrandeTotal();
  if (tipo == 62) {
    Escreve(d, "  O PASSAGEIRO MANTERA EM SEU PODER ESTE CUPOM ");
    Escreve(d, "      PARA FINS DE FISCALIZACAO EM VIAGEM");
  }
  if (mensagem.size() > 3) {
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, mensagem);
    if (sub == kFechamento) {
      e.Guarda8K.GuardaLinear(mensagem.data(), static_cast<uint16_t>(std::min<size_t>(mensagem.size(), 0xFFFF)));
    }
  }
  if (cpf.size() > 1 && !rz.Cancelado) {
    Escreve(d, "CNPJ/CPF Consumidor: " + cpf);
    Escreve(d, "NOME: " + nome);
    Kestro_MFD_GravaLinha(d.pasta.c_str(), ("ENDERECO: " + endereco).c_str());
    Escreve(d, e.LinhaSeparadora);
  }
  Kestro_MFD_LinhasPromocionais(d.pasta);
  std::string rodape = e.GTExibicao;
  Kestro_MFD_RodapeDocumentoAntigo(d.pasta, rodape, rz.DataHoraFechamento);
  if (rz.ItensConferidos > 0 && rz.TotalConferido && rz.Pagamentos > 0 && !rz.Cancelado && !d.EntradaEsgotada())
    d.ValoresConferidos();
}

// Sub-codes 16 to 18, 21 and 12: flags and texts for what follows; no item, no line.
void Marcadores(Decodificador& d, int sub) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  switch (sub) {
    case kUF: e.Dados.UFBilhete = d.Texto(); break;
    case kColunaLarga: rz.ColunaLarga = true; break;
    case kCasasQuantidade: rz.CasasQuantidade = Casas(d.Digitos(1).c_str()[0]); break;
    case kArredondamento: {
      const std::string digito = d.Digitos(1);
      rz.Arredondamento = digito != "0";
      if (digito == "0") rz.Subtotal = false;
      break;
    }
    case kFaltaEnergia:
      e.LinhaFaltaEnergia = "FALTA ENERGIA - RETORNO: " + DataHoraTexto(d.Carimbo());
      e.FaltaEnergiaPendente = true;
      break;
    default: break;
  }
}

}  // namespace

void RegistroCupomRZ(Decodificador& d, int tipo) {
  auto& e = E();
  EstadoRZ& rz = RZ();
  d.Item(26, {});
  e.Cupom.PagamentosComNota = 0;
  rz.Cancelado = false;
  rz.FechamentoConferido = false;
  rz.ItensConferidos = 0;
  rz.TotalConferido = false;
  rz.Pagamentos = 0;
  rz.SomaItens = 0;
  rz.SomaConhecida = tipo == 26;
  rz.TotalDefinido = false;
  rz.TotalCentavos = 0;
  rz.SomaPagamentos = 0;
  // A coupon that ended without its closing must not leave its payments and total line
  // to the next one.
  e.Cupom.SomaPagamentos = 0;
  e.Cupom.LinhaTotalEscrita = false;
  e.Cupom.Total = 0.0;
  rz.TotalTexto.clear();
  bool aberto = true;
  while (aberto) {
    e.BufferLeitura.fill('\0');
    e.ModoTerminador = 0;
    const std::string subcodigo = d.Digitos(2);
    // A sub-code that is no number leaves the coupon's fields unknown from there on.
    if (subcodigo.size() != 2 && !d.EntradaEsgotada())
      d.ValorImpossivel("subcodigo nao numerico no registro " + std::to_string(tipo), PosicaoFluxo(1) - 2);
    const int sub = Kestro_Util_CampoParaInteiro(subcodigo.c_str(), 2);
    switch (sub) {
      case kAbertura: Abertura(d, tipo); break;
      case kVenda:
      case kVendaUmaLinha:
        if (tipo == 62) VendaBilhete(d, sub);
        else VendaCupom(d, sub);
        break;
      case kVendaGuardada:
      case kVendaGuardadaUmaLinha: VendaGuardada(d, sub, tipo); break;
      case kAcrescimoItem: AcrescimoItem(d); break;
      case kCancelaAcrescimoItem: CancelaAcrescimoItem(d); break;
      case kCancelaItem: CancelaItem(d, tipo); break;
      case kCancelaParcial: CancelaParcial(d); break;
      case kTotalizacao: Totalizacao(d); break;
      case kCancelaAcrescimoSubtotal: CancelaAcrescimoSubtotal(d); break;
      case kPagamento: Pagamento(d); break;
      case kCancelado: Cancelado(d); break;
      case kEstornoPagamento: EstornoPagamento(d); break;
      case kFechamento:
      case kFechamentoGuardado:
        Fechamento(d, sub, tipo);
        aberto = false;
        break;
      case kFaltaEnergia:
      case kUF:
      case kColunaLarga:
      case kCasasQuantidade:
      case kArredondamento: Marcadores(d, sub); break;
      default:  // 0 or above 21: the coupon ends without a closing
        d.Item(kItemDocumentoInterrompido, {});
        aberto = false;
        break;
    }
  }
  DuasLinhas(d);
}

}  // namespace kestro::mfd
