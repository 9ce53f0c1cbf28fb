// Record type 26, the fiscal coupon: the loop of two-digit sub-codes from the opening to the
// closing, each line written to the listing and handed to the engine as items 1 to 14. The
// lines the passenger ticket (type 62) shares are here too, with the ticket's variants.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/driver_log.h"
#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/dados_impressora.h"
#include "mfd/documento_interrompido.h"
#include "mfd/decodificador.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/guarda_textos.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {

// ---- state and helpers ----

EstadoCupons& Cupons() {
  static EstadoCupons estado;
  return estado;
}

void IniciaCuponsMFD() { Cupons() = EstadoCupons{}; }


void AlinhaDireita(std::string& linha, std::string_view texto) {
  if (texto.size() > kColunasListagem) texto.remove_prefix(texto.size() - kColunasListagem);
  Poe(linha, kColunasListagem - texto.size(), texto);
}

void GravaLinhaInteira(const std::string& pasta, std::string_view texto) {
  if (EstadoMFD().GravacaoAtiva != 1 || texto.empty()) return;
  auto& saida = SaidaAtual();
  // Pieces without a line end (mode 3), the last one with it (mode 1).
  while (texto.size() > kColunasListagem) {
    saida.GravaLinhas(pasta, texto.substr(0, kColunasListagem), 3);
    texto.remove_prefix(kColunasListagem);
  }
  saida.GravaLinhas(pasta, texto, 1);
}

void EscreveLinhaFim(const std::string& pasta, std::string_view texto, bool fechada) {
  auto& e = EstadoMFD();
  const int32_t antes = e.ModoTerminador;
  e.ModoTerminador = fechada ? 1 : 0;
  EscreveLinha(pasta, texto);
  e.ModoTerminador = antes;
}

std::string ComVirgula(std::string digitos) {
  Kestro_MFD_InsereVirgula(2, digitos);
  return digitos;
}

std::string ValorBranqueado(std::string digitos) {
  Kestro_MFD_InsereVirgula(2, digitos);
  Kestro_MFD_BrancoZerosEsquerda(digitos, " ");
  return digitos;
}

int64_t ParteInteira(std::string_view valor) {
  size_t i = 0;
  while (i < valor.size() && valor[i] == ' ') ++i;
  bool negativo = false;
  if (i < valor.size() && valor[i] == '-') {
    negativo = true;
    ++i;
  }
  int64_t v = 0;
  for (; i < valor.size() && valor[i] >= '0' && valor[i] <= '9' && v < INT64_MAX / 10; ++i)
    v = v * 10 + (valor[i] - '0');
  return negativo ? -v : v;
}

uint64_t ValorDigitos(std::string_view digitos) {
  uint64_t v = 0;
  int n = 0;
  for (char c : digitos) {
    if (c < '0' || c > '9') continue;
    if (++n > 19) break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

bool SoZeros(std::string_view texto) {
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c < '1' || c > '9'; });
}

std::string DataHoraDe(std::string_view segundos) {
  std::string texto(segundos);
  Kestro_MFD_SegundosParaDataHora(texto);
  return texto;
}

std::string DataHoraMais(std::string_view carimbo, std::string_view duracao) {
  return DataHoraDe(std::to_string(ValorDigitos(carimbo) + ValorDigitos(duracao)));
}

void BlocoMensagemPromocional(const std::string& pasta) {
  const auto& e = EstadoMFD();
  const std::string& promo = e.Dados.TextoPromocional;
  if (promo.empty()) return;
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 3, std::string_view(promo).substr(0, 42));
  EscreveLinha(pasta, linha);
  const std::string segunda = promo.size() > 42 ? promo.substr(42, 42) : std::string();
  if (!Kestro_Util_CampoVazio(segunda.c_str(), static_cast<int>(segunda.size()))) {
    linha.assign(kColunasListagem, ' ');
    Poe(linha, 5, segunda);
    EscreveLinha(pasta, linha);
  }
  EscreveLinha(pasta, e.LinhaSeparadora);
}

AvisoReducoes LeReducoesRestantes(Decodificador& d) {
  AvisoReducoes a;
  a.restantes = d.Numero(4);
  if (a.restantes > 5000) {
    a.fitaDetalhe = true;
    a.restantes -= 5000;
  }
  a.memoriaFiscal = a.restantes < 60;
  return a;
}

bool AliquotaNaoProgramada(Decodificador& d, std::string_view indice) {
  const uint64_t n = ValorDigitos(indice);
  return indice.size() == 2 && n >= 1 && n <= 16 && !d.CabecalhoDanificado() &&
         EstadoMFD().Dados.TabelaAliquotas[static_cast<size_t>(n)] == "00000";
}

void ConfereAliquotaItem(Decodificador& d, std::string_view indice, std::string_view item, uint64_t inicio) {
  if (d.RegistroRetirado()) return;
  if (indice.size() == 2 && d.AliquotaEmDuvida(ValorDigitos(indice))) {
    char oque[80];
    std::snprintf(oque, sizeof oque, "item %%.*s na aliquota %.2s, em duvida no cabecalho: cupom retirado", indice.data());
    const size_t avisos = EstadoMFD().Danos.Avisos.size();
    Discordam(d, inicio, oque, item.substr(0, 3));
    d.RetiradoPelaDuvidaDoCabecalho(avisos);
    return;
  }
  if (!AliquotaNaoProgramada(d, indice)) return;
  char oque[80];
  std::snprintf(oque, sizeof oque, "item %%.*s na aliquota %.2s, que a impressora nao tem programada", indice.data());
  Discordam(d, inicio, oque, item.substr(0, 3));
}

bool TextoImposto(std::string_view indice, std::string& texto, char& tipo) {
  const int n = static_cast<int>(ValorDigitos(indice));
  if (indice.size() != 2 || n < 1 || n > kMaiorIndiceImposto) return false;
  if (n <= 16) {
    Kestro_MFD_CodigoTotalizador(indice, texto, 1);
    tipo = EstadoMFD().Cupom.TipoImpostoItem;
  } else {
    Kestro_MFD_CodigoTotalizador(indice, texto, 0);
    tipo = 0;
  }
  return true;
}

std::string TextoNumeroItem(int32_t numero) {
  if (numero >= 0 && numero <= 999) {
    const char digitos[4] = {static_cast<char>('0' + numero / 100), static_cast<char>('0' + numero / 10 % 10),
                             static_cast<char>('0' + numero % 10), ' '};
    return std::string(digitos, 4);
  }
  char texto[24];
  std::snprintf(texto, sizeof texto, "%03d ", numero);
  return texto;
}

ItemCupom& EntradaItem(Decodificador& d, int32_t numero) {
  if (numero >= 1 && numero <= kMaiorItemCupom) return Cupons().cupom.itens[static_cast<size_t>(numero)];
  d.IndiceInvalido(EstadoMFD().TipoRegistro, "item", std::to_string(numero));
  static ItemCupom avulso;
  avulso = ItemCupom{};
  return avulso;
}

FaixaCentavos CentavosDe(unsigned __int128 valor, int casas, char modo) {
  uint64_t divisor = 1;
  for (int i = 2; i < casas; ++i) divisor *= 10;
  // A line's amounts fit 64 bits: the wide division only for what does not.
  const bool estreito = (valor >> 64) == 0;
  const auto inteiro = static_cast<int64_t>(estreito ? static_cast<uint64_t>(valor) / divisor : valor / divisor);
  const auto resto = estreito ? static_cast<uint64_t>(valor) % divisor : static_cast<uint64_t>(valor % divisor);
  if (resto == 0 || modo == 'T') return {inteiro, inteiro};
  if (modo != 'A' || resto * 2 == divisor) return {inteiro, inteiro + 1};
  return resto * 2 < divisor ? FaixaCentavos{inteiro, inteiro} : FaixaCentavos{inteiro + 1, inteiro + 1};
}

void Discordam(Decodificador& d, uint64_t inicio, const char* oque, std::string_view item) {
  char texto[160];
  const int n = std::snprintf(texto, sizeof texto, "COO %06d: ", EstadoMFD().Contadores.COO % 1000000);
  std::snprintf(texto + n, sizeof texto - static_cast<size_t>(n), oque, static_cast<int>(item.size()), item.data());
  d.ValoresDiscordantes(texto, inicio);
}

int64_t CentavosLidos(std::string_view digitos, size_t largura) {
  return digitos.size() == largura ? static_cast<int64_t>(ValorDigitos(digitos)) : -1;
}

// The layout gives the rate in the field's first four digits with two decimals; the whole
// field read so explains a sound line as well, and a digit misread explains neither.
bool PercentualExplica(int64_t base, std::string_view campo, int64_t quanto) {
  if (base < 0 || quanto < 0 || campo.size() < 4) return false;
  // A rate the printer gives moves the amount.
  if (quanto == 0) return ValorDigitos(campo) == 0;
  for (const uint64_t taxa : {ValorDigitos(campo.substr(0, 4)), ValorDigitos(campo)})
    if (CentavosDe(static_cast<unsigned __int128>(base) * taxa, 6, 0).Contem(quanto)) return true;
  return false;
}

namespace {

// Whether the item's total follows from its gross and adjustment, and the adjustment's amount
// (-1 when a percentage's is unknown without the gross).
bool ExplicaVenda(const FaixaCentavos* bruto, int tipo, std::string_view campoAjuste, int64_t liquido,
                  int64_t& proprio) {
  const bool percentual = tipo == 0 || tipo == 2;
  const auto campo = static_cast<int64_t>(ValorDigitos(campoAjuste));
  proprio = 0;
  // No adjustment (a kind the layout does not have must come without one).
  if (tipo > 3 || campo == 0) return campo == 0 && (bruto == nullptr || bruto->Contem(liquido));
  if (bruto == nullptr) {
    // Without the gross a percentage's amount is unknown.
    proprio = percentual ? -1 : campo;
    return true;
  }
  for (int64_t g = bruto->de; g <= bruto->ate; ++g) {
    const int64_t diferenca = tipo < 2 ? g - liquido : liquido - g;
    if (percentual ? PercentualExplica(g, campoAjuste, diferenca) : diferenca == campo) {
      proprio = diferenca;
      return true;
    }
  }
  return false;
}

}  // namespace

void ConfereVenda(Decodificador& d, ItemCupom& it, const FaixaCentavos* bruto, int tipo, std::string_view campoAjuste,
                  std::string_view valor, uint64_t inicio) {
  const auto liquido = static_cast<int64_t>(ValorDigitos(valor));
  it.liquido = liquido;
  it.desconto = it.acrescimo = it.ultimoDesconto = it.ultimoAcrescimo = 0;
  it.cancelado = false;
  Cupons().cupom.somaItens += liquido;
  if (valor.size() != 11 || campoAjuste.size() != 11 || d.RegistroRetirado()) return;
  int64_t proprio = 0;
  const bool explica = ExplicaVenda(bruto, tipo, campoAjuste, liquido, proprio);
  if (tipo <= 3 && ValorDigitos(campoAjuste) != 0) {
    (tipo < 2 ? it.desconto : it.acrescimo) = proprio;
    (tipo < 2 ? it.ultimoDesconto : it.ultimoAcrescimo) = proprio;
  }
  if (explica) return;
  Discordam(d, inicio, "total do item %.*s nao confere com preco x quantidade e ajuste",
            std::string_view(it.numero).substr(0, 3));
}

namespace {

EstadoDecodificador& E() { return EstadoMFD(); }
CupomAberto& C() { return Cupons().cupom; }

int Digito(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }
int Digito(std::string_view s) { return s.empty() ? 0 : Digito(s[0]); }

// Decimals an amount text shows: the comma goes before the last two for 0, 1 or 2.
int CasasExibidas(int casas) { return casas <= 2 ? 2 : casas; }
// Decimals of a price or a quantity whose meaning is known: 2 or 3 (0 for any other digit,
// whose amounts are not checked).
int CasasConferiveis(int casas) { return casas == 2 || casas == 3 ? casas : 0; }

// Price times quantity on the digits, cut after two decimals, as "int,dd".
std::string PrecoVezesQuantidade(std::string_view preco, int casasPreco, std::string_view quantidade,
                                 int casasQuantidade) {
  const int decimais = CasasExibidas(casasPreco) + CasasExibidas(casasQuantidade);
  unsigned __int128 produto = static_cast<unsigned __int128>(ValorDigitos(preco)) * ValorDigitos(quantidade);
  for (int i = 2; i < decimais; ++i) produto /= 10;
  const auto centavos = static_cast<uint64_t>(produto);
  std::string texto = std::to_string(centavos / 100);
  texto.push_back(',');
  texto.push_back(static_cast<char>('0' + centavos % 100 / 10));
  texto.push_back(static_cast<char>('0' + centavos % 10));
  return texto;
}

// The amount with `sinal` just before its first digit.
std::string ComSinal(std::string valor, char sinal) {
  const size_t primeiro = valor.find_first_not_of(' ');
  if (primeiro == std::string::npos || primeiro == 0) return std::string(1, sinal) + valor;
  valor[primeiro - 1] = sinal;
  return valor;
}

// The coupon's total as the total line shows it: digits with a comma, no leading zeros.
std::string TotalExibido(std::string digitos) {
  std::string texto = ComVirgula(std::move(digitos));
  Kestro_MFD_RetiraZerosEsquerda(texto);
  return texto;
}

// The ticket's label carries more of the leader; both follow the one TOTAL line rule.
void LinhaTotal(const std::string& pasta, std::string_view valor, bool bilhete) {
  EscreveLinha(pasta, LinhaTotalListagem(bilhete ? " T_O_T_A_L_ _ _R_$_ _ _ _ _ _ _" : " T_O_T_A_L_ _ _R_$_", valor));
}

void EscreveTotal(const std::string& pasta, bool bilhete) {
  const CupomAberto& c = C();
  LinhaTotal(pasta, c.totalDefinido ? Expandido(c.totalExibido) : std::string("0,00"), bilhete);
}

// Values line of an item: quantity, unit, price and the tax column.
std::string LinhaValores(const std::string& quantidade, const std::string& unidade,
                         const std::string& preco, const std::string& imposto, char tipoImposto) {
  const CupomAberto& c = C();
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, quantidade);
  Poe(linha, 9, unidade);
  if (c.layoutPreco) {
    linha[12] = 'X';
    Poe(linha, 13, std::string_view(E().Dados.Moeda).substr(0, 2));
    linha[15] = '$';
    linha[16] = '/';
    Poe(linha, 17, unidade);
    Poe(linha, 19, preco);
  } else {
    linha[13] = 'X';
    Poe(linha, 15, preco);
  }
  const size_t coluna = c.colunaLarga ? 29 : 26;
  if (tipoImposto != 0) {
    if (tipoImposto == '1') linha[coluna] = 'T';
    if (tipoImposto == '2') linha[coluna] = 'S';
    Poe(linha, coluna + 1, imposto);
    linha[coluna + 6] = '%';
  } else {
    Poe(linha, coluna, imposto);
  }
  return linha;
}

void ValoresAbertura(CupomAberto& c) {
  c.indicador = E().Dados.GrupoModelo == 1 ? "T" : "A";
  c.casasQuantidade = Digito(E().Dados.CasasDecimais[0]);
  c.casasDoSubcodigo = false;
}

// Sub-code 1.
void Abertura(Decodificador& d) {
  auto& e = E();
  auto& dd = e.Dados;
  CupomAberto& c = C();
  ValoresAbertura(c);
  c.layoutPreco = true;
  c.itens.Limpa();
  e.Contadores.NumeroItem = 0;
  c.pagamentos = 0;
  c.somaPagamentos = 0;
  c.pagoPorMeio = {};
  c.somaItens = 0;
  c.totalDefinido = false;
  c.totalCentavos = 0;
  c.totalExibido.clear();
  e.Cupom.LinhaTotalEscrita = false;
  e.Cupom.TotalTexto.clear();
  e.Cupom.Total = 0.0;

  const std::string carimbo = d.Carimbo();
  c.abertura = carimbo;
  dd.Tempo = carimbo;
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(3);
  e.GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(carimbo) ? 0 : 1;
  Kestro_MFD_CabecalhoProprietario(d.pasta);

  const std::string dataHora = DataHoraDe(carimbo);
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, dataHora);
  if (dd.EmHorarioVerao()) linha[19] = 'V';
  std::string ccfcoo;
  Kestro_MFD_TextoCCFCOO(ccfcoo);
  Poe(linha, 27, ccfcoo);
  EscreveLinha(d.pasta, linha);

  std::string ccf, coo;
  Kestro_MFD_FormataInteiro(e.Contadores.CCF, ccf);
  Kestro_MFD_FormataInteiro(e.Contadores.COO, coo);
  const std::string verao = dd.HorarioVerao() == 0 ? std::string() : std::string(1, dd.HorarioVerao());
  d.Item(1, {dataHora, verao, ccf, coo});

  const std::string cnpjLido = d.Texto();
  d.ConfereTextoImprimivel(cnpjLido, "CPF/CNPJ do consumidor");
  const std::string cnpj = cnpjLido.substr(0, 20);
  d.ConfereCPFConsumidor(cnpj);
  if (d.Marcado()) d.ConfereDigitosCPF(cnpjLido, "CPF/CNPJ do consumidor");
  const std::string nomeLido = d.Texto();
  d.ConfereTextoImprimivel(nomeLido, "nome do consumidor", false, true);
  const std::string nome = nomeLido.substr(0, 44);
  const std::string endereco = d.Texto().substr(0, 84);
  if (!cnpj.empty()) {
    EscreveLinha(d.pasta, e.LinhaSeparadora);
    EscreveLinha(d.pasta, "CNPJ/CPF Consumidor: " + cnpj);
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, "NOME:     " + nome);
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, "ENDEREÇO: " + endereco);
  }
  d.Item(1, {Kestro_MFD_CopiaDigitos(cnpj), nome, endereco});

  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48(" \t      C_U_P_O_M_ _F_I_S_C_A_L_                "));
  EscreveLinha(d.pasta, Linha48("ITEM CÓDIGO        DESCRIÇÃO                    "));
  EscreveLinha(d.pasta, Linha48("QTD.     UN.VL UNITÁRIO( R$) ST     VL ITEM( R$)"));
  EscreveLinha(d.pasta, e.LinhaSeparadora);
}

// The header's decimals (quantity, unit price) while no item has proved them: the printer
// writes only 2 or 3, and an item's total is its price times its quantity at those.
struct CasasCabecalho {
  bool aConferir = false;
  uint64_t byte = 0;
  // After a slip of the header, the pair as each place of it reads it ('?' a byte unknown).
  std::vector<std::array<char, 2>> leituras;
  std::vector<std::string> porLugar;  // the pair as the slip at each byte from `inicioSlip` reads it
  uint64_t inicioSlip = 0;
  // A pair in the printer's form read in step, that one coupon's item contradicts: that item may
  // be the damaged one. The pair it proves, and its COO, wait for another coupon's item.
  std::array<char, 2> candidata{};
  int32_t cooCandidata = -1;
  // Read from printer data: the pair in force before it, where that was settled ({} else). The
  // record restates it, so among the pairs its items allow it is the printer's.
  bool dados = false;
  std::array<char, 2> emVigor{};
  bool contrariada = false;  // an item's total disagreed with the pair read
};
CasasCabecalho casasCabecalho;
// Whether the pair read last stood (settled by the items or set by a record, or read in step
// with no item against it yet) when the next reading replaced it.
bool casasAssentadas = false;

// Where the decimals in doubt were read, for the messages.
const char* Origem() { return casasCabecalho.dados ? "dos dados da impressora" : "do cabecalho"; }

// The item's total at the decimals (quantity, price), its adjustment as the record gives it.
bool TotalConfere(int cq, int cp, std::string_view preco, std::string_view quantidade, std::string_view valor,
                  int tipo, std::string_view campoAjuste, char modo) {
  const FaixaCentavos bruto =
      CentavosDe(static_cast<unsigned __int128>(ValorDigitos(preco)) * ValorDigitos(quantidade), cp + cq, modo);
  int64_t proprio = 0;
  return ExplicaVenda(&bruto, tipo, campoAjuste, static_cast<int64_t>(ValorDigitos(valor)), proprio);
}

// The header's decimals against an item read whole at them. The total is the price times the
// quantity scaled by the SUM of the two, so it tells apart only pairs of different sums ('23'
// and '32' explain it alike). The pairs weighed are those the damage allows: the readings of
// a slipped header, else the pair read with at most one digit changed. The one pair among them
// that makes the total agree is the printer's: a damaged header digit is put right by it, told
// once. When none is proved so, the item is not written at decimals in doubt: its coupon goes,
// told, and the next item is weighed again.
void ConfereCasasDoCabecalho(Decodificador& d, CupomAberto& c, std::string_view preco, std::string_view quantidade,
                             std::string_view valor, int tipo, std::string_view campoAjuste, char modo) {
  auto& dd = E().Dados;
  // The first pass weighs a slipped header by the records as the digits read them.
  if (!casasCabecalho.aConferir || c.casasDoSubcodigo || d.RegistroRetirado() || Passagem() == 1) return;
  const std::array<char, 2> lidas = dd.CasasDecimais;
  const auto valida = [](char casa) { return casa == '2' || casa == '3'; };
  const auto& leituras = casasCabecalho.leituras;
  // Read in step, allowed digits the total agrees with are the printer's.
  if (leituras.empty() && valida(lidas[0]) && valida(lidas[1]) &&
      TotalConfere(lidas[0] - '0', lidas[1] - '0', preco, quantidade, valor, tipo, campoAjuste, modo)) {
    casasCabecalho.aConferir = false;
    return;
  }
  casasCabecalho.contrariada = true;
  const auto permitido = [&](char q, char p) {
    if (leituras.empty()) return (q != lidas[0]) + (p != lidas[1]) <= 1;
    return std::any_of(leituras.begin(), leituras.end(), [&](const std::array<char, 2>& l) {
      return (l[0] == '?' || l[0] == q) && (l[1] == '?' || l[1] == p);
    });
  };
  int vezes = 0;
  std::array<char, 2> provadas{};
  const auto explica = [&](char q, char p) {
    return permitido(q, p) && TotalConfere(q - '0', p - '0', preco, quantidade, valor, tipo, campoAjuste, modo);
  };
  for (const char q : {'2', '3'}) {
    for (const char p : {'2', '3'}) {
      if (!explica(q, p)) continue;
      ++vezes;
      provadas = {q, p};
    }
  }
  // The total tells apart only the sums: of '23' and '32', the pair the printer data restates
  // is the printer's, and it is a second witness to the item.
  const std::array<char, 2>& emVigor = casasCabecalho.emVigor;
  const bool reafirmada = emVigor[0] != 0 && explica(emVigor[0], emVigor[1]);
  if (reafirmada) {
    vezes = 1;
    provadas = emVigor;
  }
  // So is the pair the fiscal-memory image's decimals events state, for the header's, where the
  // totals alone leave more than one or would wait for a second coupon.
  const std::string& daImagem = CasasImagemAtuais();
  const bool pelaImagem = !reafirmada && !casasCabecalho.dados && daImagem.size() == 2 &&
                          (vezes > 1 || (leituras.empty() && valida(lidas[0]) && valida(lidas[1]))) &&
                          explica(daImagem[0], daImagem[1]);
  if (pelaImagem) {
    vezes = 1;
    provadas = {daImagem[0], daImagem[1]};
  }
  if (vezes == 1 && provadas == lidas) {
    casasCabecalho.aConferir = false;
    return;
  }
  if (vezes == 1 && !reafirmada && !pelaImagem && leituras.empty() && valida(lidas[0]) && valida(lidas[1])) {
    // Digits the printer writes, read in step, are put right only when a second coupon's item
    // proves the same pair; until then the disagreeing item is its own damage.
    const int32_t coo = E().Contadores.COO;
    if (casasCabecalho.cooCandidata < 0 || casasCabecalho.candidata != provadas) {
      casasCabecalho.candidata = provadas;
      casasCabecalho.cooCandidata = coo;
      return;
    }
    if (casasCabecalho.cooCandidata == coo) return;
  }
  if (vezes == 1) {
    uint64_t byte = casasCabecalho.byte + (lidas[0] != provadas[0] ? 0 : 1);
    // After a slip, the first byte where it reads the proved pair.
    const auto& porLugar = casasCabecalho.porLugar;
    for (size_t p = 0; p < porLugar.size(); ++p) {
      const std::string& l = porLugar[p];
      if (l.size() == 2 && (l[0] == '?' || l[0] == provadas[0]) && (l[1] == '?' || l[1] == provadas[1])) {
        byte = casasCabecalho.inicioSlip + p;
        break;
      }
    }
    casasCabecalho.aConferir = false;
    dd.CasasDecimais = provadas;
    c.casasQuantidade = provadas[0] - '0';
    d.CampoContraditado(std::string("casas decimais ") + Origem() + " danificadas ('" + lidas[0] + lidas[1] +
                            "'): valem '" + provadas[0] + provadas[1] + "' pelos totais dos itens" +
                            (reafirmada ? ", como as em vigor" : pelaImagem ? ", como as da memoria fiscal" : ""),
                        byte);
    return;
  }
  // Allowed digits no pair explains: the item's own damage, told by its own check.
  if (vezes == 0 && valida(lidas[0]) && valida(lidas[1])) return;
  char texto[160];
  std::snprintf(texto, sizeof texto,
                "COO %06d: casas decimais %s em duvida ('%c%c'), nao provadas pelo total do item: cupom retirado",
                E().Contadores.COO % 1000000, Origem(), lidas[0], lidas[1]);
  d.ValoresDiscordantes(texto, casasCabecalho.byte + (valida(lidas[0]) && !valida(lidas[1]) ? 1 : 0));
}

}  // namespace

void CasasDecimaisDoCabecalho(uint64_t byte) {
  const CasasCabecalho& c = casasCabecalho;
  casasAssentadas = !c.aConferir || (c.leituras.empty() && !c.contrariada);
  casasCabecalho = {true, byte, {}, {}, 0, {}, -1, false, {}, false};
}
void CasasDecimaisDosDados(const std::array<char, 2>& emVigor) {
  casasCabecalho.dados = true;
  const auto valida = [](char casa) { return casa == '2' || casa == '3'; };
  if (casasAssentadas && valida(emVigor[0]) && valida(emVigor[1])) casasCabecalho.emVigor = emVigor;
}
void LeiturasCasasDoCabecalho(const std::vector<std::string>& leituras, const std::vector<std::string>& porLugar,
                              uint64_t inicio) {
  for (const std::string& l : leituras)
    if (l.size() == 2) casasCabecalho.leituras.push_back({l[0], l[1]});
  casasCabecalho.porLugar = porLugar;
  casasCabecalho.inicioSlip = inicio;
}
void CasasDecimaisDoRegistro() { casasCabecalho.aConferir = false; }

namespace {

// Sub-codes 2 and 3.
void ItemVendido(Decodificador& d, bool umaLinha) {
  auto& e = E();
  const auto& dd = e.Dados;
  CupomAberto& c = C();
  const int32_t numero = ++e.Contadores.NumeroItem;
  const char modo = c.indicador.empty() ? '\0' : c.indicador[0];
  ItemCupom& it = EntradaItem(d, numero);
  // Every other field of the entry is written below: their buffers are kept from coupon to coupon.
  it.presente = true;
  it.imposto.clear();
  it.tipoImposto = 0;
  it.numero = TextoNumeroItem(numero);
  d.Item(2, {it.numero, c.indicador});
  const uint64_t inicioCodigo = PosicaoFluxo(2);
  d.Texto(it.codigo);
  d.ConfereTextoImprimivel(it.codigo, "codigo do item");
  d.Item(2, {it.codigo});
  d.Texto(it.unidade);
  d.ConfereCodigoItem(it.codigo, it.unidade, inicioCodigo);
  d.ConfereUnidadeItem(it.unidade);
  d.ConfereTextoImprimivel(it.unidade, "unidade do item");
  if (it.unidade.size() < 3) it.unidade.resize(3, ' ');
  d.Item(2, {it.unidade});
  d.Texto(it.descricao);
  d.ConfereTextoImprimivel(it.descricao, "descricao do item", true);
  d.ConfereTextosItem(it.codigo, it.unidade);
  const size_t lf = it.descricao.rfind('\n');
  if (lf != std::string::npos) it.descricao.resize(lf);
  d.Item(2, {it.descricao});

  const uint64_t inicioIndice = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  if (!TextoImposto(indice, it.imposto, it.tipoImposto))
    d.IndiceInvalido(e.TipoRegistro, "aliquota", indice, inicioIndice, 1, kMaiorIndiceImposto);
  ConfereAliquotaItem(d, indice, it.numero, inicioIndice);
  it.indiceImposto = indice.size() == 2 ? static_cast<int>(ValorDigitos(indice)) : 0;
  it.ondeIndice = inicioIndice;
  d.Item(2, {indice});
  d.Item(2, {it.imposto});

  const uint64_t inicioValores = PosicaoFluxo(1);
  it.tipoAjuste = d.Digitos(1);
  d.Item(2, {it.tipoAjuste});
  const int tipo = Digito(it.tipoAjuste);
  const bool percentual = tipo == 0 || tipo == 2;
  const std::string campoAjuste = d.Digitos(11);
  const std::string_view ajuste = percentual ? std::string_view(campoAjuste).substr(0, 4) : campoAjuste;
  it.ajuste = ComVirgula(std::string(ajuste));
  d.Item(2, {it.ajuste});

  const std::string precoDigitos = d.Digitos(8);
  const std::string qtdDigitos = d.Digitos(7);
  const std::string valorDigitos = d.Digitos(11);
  if (precoDigitos.size() == 8 && qtdDigitos.size() == 7 && valorDigitos.size() == 11 && campoAjuste.size() == 11)
    ConfereCasasDoCabecalho(d, c, precoDigitos, qtdDigitos, valorDigitos, tipo, campoAjuste, modo);

  const char casasPreco = dd.CasasDecimais[1];
  it.preco = precoDigitos;
  Kestro_MFD_InsereVirgula(Digito(casasPreco), it.preco);
  Kestro_MFD_BrancoZerosEsquerda(it.preco, " ");
  if (it.preco.size() > 9) it.preco.resize(9);
  d.Item(2, {it.preco, casasPreco == 0 ? std::string_view() : std::string_view(&casasPreco, 1)});

  const int casasQtd = c.casasQuantidade;
  it.quantidade = qtdDigitos;
  Kestro_MFD_AjustaCasasDecimais(casasQtd, casasQtd, it.quantidade);
  Kestro_MFD_BrancoZerosEsquerda(it.quantidade, " ");
  if (it.quantidade.size() > 8) it.quantidade.resize(8);
  d.Item(2, {it.quantidade, std::to_string(casasQtd)});
  ValoresAbertura(c);

  it.valor = ValorBranqueado(valorDigitos);
  if (it.valor.size() > 12) it.valor.resize(12);
  d.Item(2, {it.valor});
  // Price times quantity, where the layout's decimals have a known meaning.
  const int cp = CasasConferiveis(Digito(casasPreco)), cq = CasasConferiveis(casasQtd);
  const bool conferivel = cp != 0 && cq != 0 && precoDigitos.size() == 8 && qtdDigitos.size() == 7;
  FaixaCentavos bruto;
  if (conferivel)
    bruto = CentavosDe(static_cast<unsigned __int128>(ValorDigitos(precoDigitos)) * ValorDigitos(qtdDigitos), cp + cq,
                       modo);
  ConfereVenda(d, it, conferivel ? &bruto : nullptr, tipo, campoAjuste, valorDigitos, inicioValores);
  it.precoDigitos = ValorDigitos(precoDigitos);
  it.casasPreco = conferivel ? cp : 0;
  it.casasQuantidade = conferivel ? cq : 0;

  std::string primeira(19 + it.descricao.size(), ' ');
  Poe(primeira, 0, it.numero);
  Poe(primeira, 4, it.codigo);
  Poe(primeira, 19, it.descricao);
  if (!umaLinha) Kestro_MFD_GravaTextoOitoLinhas(d.pasta, primeira);

  std::string valores = LinhaValores(it.quantidade, it.unidade, it.preco, it.imposto, it.tipoImposto);
  const bool desconto = tipo == 0 || tipo == 1;
  if (desconto) AlinhaDireita(valores, PrecoVezesQuantidade(precoDigitos, Digito(casasPreco), qtdDigitos, casasQtd));
  if (!umaLinha) {
    EscreveLinhaFim(d.pasta, valores, desconto);
  } else {
    primeira.resize(90, ' ');
    primeira.resize(39);
    const int32_t antes = e.ModoTerminador;
    e.ModoTerminador = 1;
    GravaLinhaInteira(d.pasta, primeira + valores);
    e.ModoTerminador = antes;
  }

  if (!SoZeros(ajuste)) {
    std::string linha(kColunasListagem, ' ');
    Poe(linha, 1, desconto ? "desconto" : "acréscimo");
    if (percentual) {
      Poe(linha, 12, it.ajuste.substr(0, 5));
      linha[17] = '%';
    } else {
      std::string valor = it.ajuste;
      Kestro_MFD_RetiraZerosEsquerda(valor);
      valor.insert(valor.begin(), desconto ? '-' : '+');
      if (valor.size() <= 24) Poe(linha, 24 - valor.size(), valor);
    }
    Poe(linha, 36, it.valor);
    EscreveLinhaFim(d.pasta, linha, !desconto);
  }
}

// Sub-code 21: the rounding of the next item and the price layout.
void Arredondamento(Decodificador& d) {
  if (Digito(d.Digitos(1)) != 0) {
    C().indicador = "T";
  } else {
    C().indicador = "A";
    C().layoutPreco = false;
  }
}

}  // namespace

// ---- lines shared with the passenger ticket ----

namespace {

// A line that names an item the coupon has not sold: damage (the engine has no row for it).
// Read at stream-1 offset `inicio`: the warning names the digit that no other could have made
// a sold item's.
void ItemVendido(Decodificador& d, const std::string& numero, uint64_t inicio) {
  const uint64_t n = ValorDigitos(numero);
  const int32_t vendidos = EstadoMFD().Contadores.NumeroItem;
  if (numero.size() != 3 || n < 1 || n > static_cast<uint64_t>(vendidos))
    d.IndiceInvalido(EstadoMFD().TipoRegistro, "item", numero, inicio, 1, vendidos);
}

// The entry of the sold item a line changes, whose amounts the line's must agree with; none
// when the line names none (told already), the record is withdrawn or the item was
// cancelled (what a later line on it means is not known).
ItemCupom* ItemDaLinha(Decodificador& d, const std::string& numero) {
  const uint64_t n = ValorDigitos(numero);
  if (d.RegistroRetirado() || numero.size() != 3 || n < 1 || n > kMaiorItemCupom ||
      n > static_cast<uint64_t>(EstadoMFD().Contadores.NumeroItem))
    return nullptr;
  ItemCupom& it = C().itens[static_cast<size_t>(n)];
  return it.cancelado ? nullptr : &it;
}

// What an item's net amount and the coupon's items come to after a line moves it by `quanto`.
void MoveItem(ItemCupom& it, int64_t quanto) {
  it.liquido += quanto;
  C().somaItens += quanto;
}

}  // namespace

void CupomDescontoItem(Decodificador& d) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ItemVendido(d, numero, inicio);
  d.Item(4, {numero});
  const std::string tipo = d.Digitos(1);
  d.Item(4, {tipo});
  const int t = Digito(tipo);
  const std::string ajuste = d.Digitos(11);
  d.Item(4, {ajuste});
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = ValorBranqueado(valorDigitos);
  d.Item(4, {valor});
  // By value the amount is the field; a percentage's is taken on the item's net or gross.
  const int64_t quanto = CentavosLidos(valorDigitos, 11);
  if (ItemCupom* it = ItemDaLinha(d, numero); it != nullptr && quanto >= 0 && ajuste.size() == 11) {
    const bool percentual = t == 0 || t == 2;
    const bool conhecido = it->desconto >= 0 && it->acrescimo >= 0;
    if (t > 3 || (percentual ? !PercentualExplica(it->liquido, ajuste, quanto) &&
                                   !(conhecido && PercentualExplica(it->liquido + it->desconto - it->acrescimo,
                                                                   ajuste, quanto))
                             : CentavosLidos(ajuste, 11) != quanto)) {
      Discordam(d, inicio, "ajuste do item %.*s nao confere com o seu tipo e campo", numero);
    } else {
      int64_t& proprio = t < 2 ? it->desconto : it->acrescimo;
      if (proprio >= 0) proprio += quanto;
      (t < 2 ? it->ultimoDesconto : it->ultimoAcrescimo) = quanto;
      MoveItem(*it, t < 2 ? -quanto : quanto);
    }
  }
  const bool acrescimo = t == 2 || t == 3;
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, acrescimo ? "acréscimo item " : "desconto  item ");
  Poe(linha, 15, numero);
  if (t == 0 || t == 2) Poe(linha, 19, ComVirgula(ajuste.substr(0, 4)) + "%");
  AlinhaDireita(linha, ComSinal(valor, acrescimo ? '+' : '-'));
  EscreveLinha(d.pasta, linha);
}

void CupomCancelaAjusteItem(Decodificador& d, bool bilhete) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ItemVendido(d, numero, inicio);
  d.Item(5, {numero});
  const std::string tipo = d.Digitos(1);
  d.Item(5, {tipo});
  const bool desconto = Digito(tipo) == 0;
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = ValorBranqueado(valorDigitos);
  d.Item(5, {valor});
  // The item's adjustment of that kind is cancelled whole, or the last one given.
  const int64_t quanto = CentavosLidos(valorDigitos, 11);
  if (ItemCupom* it = ItemDaLinha(d, numero); it != nullptr && quanto >= 0 && tipo.size() == 1) {
    int64_t& proprio = desconto ? it->desconto : it->acrescimo;
    int64_t& ultimo = desconto ? it->ultimoDesconto : it->ultimoAcrescimo;
    if (proprio >= 0 && quanto != proprio && quanto != ultimo) {
      Discordam(d, inicio, "cancelamento de ajuste do item %.*s nao confere com o ajuste", numero);
    } else {
      if (proprio >= 0) proprio -= quanto;
      ultimo = 0;
      MoveItem(*it, desconto ? quanto : -quanto);
    }
  }
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, desconto ? "canc desconto  item " : "canc acréscimo item ");
  Poe(linha, bilhete ? 28 : 20, numero);
  AlinhaDireita(linha, ComSinal(valor, desconto ? '+' : '-'));
  EscreveLinha(d.pasta, linha);
}

void CupomCancelaItem(Decodificador& d, bool bilhete) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ItemVendido(d, numero, inicio);
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, bilhete ? "cancelamento de Item: " : "cancelamento de item:");
  Poe(linha, 22, numero);
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = ValorBranqueado(valorDigitos);
  const std::string tipo = d.Digitos(1);
  const std::string ajusteDigitos = d.Digitos(11);
  // The cancelled value is the item's net amount, or its amount before the adjustment stated
  // with it (the kind digit's meaning there is not known: either way), which is one the item
  // was given.
  const int64_t cancelado = CentavosLidos(valorDigitos, 11), devolvido = CentavosLidos(ajusteDigitos, 11);
  if (ItemCupom* it = ItemDaLinha(d, numero);
      it != nullptr && cancelado >= 0 && devolvido >= 0 && tipo.size() == 1) {
    const bool conhecido = it->desconto >= 0 && it->acrescimo >= 0;
    const bool ajusteDoItem = devolvido == 0 || !conhecido || devolvido == it->desconto ||
                              devolvido == it->acrescimo || devolvido == it->ultimoDesconto ||
                              devolvido == it->ultimoAcrescimo;
    const int64_t l = it->liquido;
    if (!ajusteDoItem || (cancelado != l && cancelado != l + devolvido && cancelado != l - devolvido)) {
      Discordam(d, inicio, "cancelamento do item %.*s nao confere com o item", numero);
    } else {
      MoveItem(*it, -it->liquido);
      it->cancelado = true;
    }
  }
  AlinhaDireita(linha, ComSinal(valor, '-'));
  // The amount is read whole (64 bits): a cut to 32 bits could read a real amount as zero.
  if (ValorDigitos(ajusteDigitos) != 0) {
    d.Item(5, {numero});
    d.Item(5, {tipo});
    const bool desconto = Digito(tipo) == 0;
    const std::string ajuste = ValorBranqueado(ajusteDigitos);
    std::string canc(kColunasListagem, ' ');
    Poe(canc, 0, desconto ? "canc desconto  item " : (bilhete ? "cancelamento acréscimo item " : "canc acréscimo item "));
    Poe(canc, bilhete ? 28 : 20, numero);
    AlinhaDireita(canc, ComSinal(ajuste, desconto ? '+' : '-'));
    EscreveLinha(d.pasta, canc);
    EscreveLinha(d.pasta, linha);
    d.Item(5, {ajuste});
  } else {
    EscreveLinha(d.pasta, linha);
  }
  d.Item(6, {numero});
  d.Item(6, {valor});
}

void CupomCancelaParcial(Decodificador& d, bool bilhete) {
  if (bilhete) EscreveLinha(d.pasta, "Cancelamento de item:");
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string numero = d.Digitos(3);
  ItemVendido(d, numero, inicio);
  const int n = numero.size() == 3 ? static_cast<int>(ValorDigitos(numero)) : 0;
  if (!bilhete) {
    std::string rotulo(kColunasListagem, ' ');
    Poe(rotulo, 0, "canc Parcial de item:");
    Poe(rotulo, 22, numero);
    EscreveLinha(d.pasta, rotulo);
  }
  d.Item(7, {numero});
  ItemCupom& it = EntradaItem(d, n);
  std::string codigo(19 + it.descricao.size(), ' ');
  if (bilhete) Poe(codigo, 0, numero);
  Poe(codigo, 4, it.codigo);
  Poe(codigo, 19, it.descricao);
  Kestro_MFD_GravaTextoOitoLinhas(d.pasta, codigo);

  const std::string quantidade = d.Digitos(7);
  d.Item(7, {quantidade});
  std::string qtd = quantidade;
  Kestro_MFD_AjustaCasasDecimais(3, 3, qtd);
  Kestro_MFD_BrancoZerosEsquerda(qtd, " ");
  fmt::RetiraEspacos(qtd);
  it.quantidade = qtd;
  const std::string valorDigitos = d.Digitos(11);
  const std::string valor = ValorBranqueado(valorDigitos);
  d.Item(7, {valor});
  // The cancelled value is the item's price times the cancelled quantity, read with three
  // decimals or with the item's own.
  const int64_t parcial = CentavosLidos(valorDigitos, 11);
  if (ItemCupom* alvo = ItemDaLinha(d, numero); alvo != nullptr && parcial >= 0 && quantidade.size() == 7) {
    const unsigned __int128 produto = static_cast<unsigned __int128>(alvo->precoDigitos) * ValorDigitos(quantidade);
    bool explica = alvo->casasPreco == 0;
    for (const int casas : {3, alvo->casasQuantidade})
      explica = explica || (casas != 0 && CentavosDe(produto, alvo->casasPreco + casas, 0).Contem(parcial));
    if (explica)
      MoveItem(*alvo, -parcial);
    else
      Discordam(d, inicio, "cancelamento parcial do item %.*s nao confere com preco x quantidade", numero);
  }
  std::string linha = LinhaValores(it.quantidade, it.unidade, it.preco, it.imposto, it.tipoImposto);
  AlinhaDireita(linha, ComSinal(valor, '-'));
  EscreveLinha(d.pasta, linha);
}

void ConfereDocumentoCancelado(Decodificador& d, const DocumentoCancelavel& ultimo, std::string_view coo,
                               std::string_view numero, std::string_view valor, uint64_t inicio) {
  if (ultimo.coo < 0 || coo.size() != 6 || ValorDigitos(coo) != static_cast<uint64_t>(ultimo.coo % 1000000) ||
      d.RegistroRetirado())
    return;
  if ((numero.empty() || ValorDigitos(numero) == static_cast<uint64_t>(ultimo.numero % 1000000)) &&
      (valor.empty() || ValorDigitos(valor) == static_cast<uint64_t>(ultimo.valor)))
    return;
  char texto[96];
  std::snprintf(texto, sizeof texto, "registro %03d nao confere com o COO %06d que nomeia", EstadoMFD().TipoRegistro % 1000,
                ultimo.coo % 1000000);
  Discordam(d, inicio, texto);
}

void ConfereEstorno(Decodificador& d, std::string_view coo, std::string_view valor, std::string_view de,
                    std::string_view para, uint64_t inicio) {
  const DocumentoCancelavel& ultimo = Cupons().ultimoCupom;
  auto& pago = Cupons().pagoUltimoCupom;
  if (ultimo.coo < 0 || coo.size() != 6 || ValorDigitos(coo) != static_cast<uint64_t>(ultimo.coo % 1000000) ||
      valor.size() != 12 || de.size() != 2 || para.size() != 2 || d.RegistroRetirado())
    return;
  const uint64_t origem = ValorDigitos(de), destino = ValorDigitos(para);
  // A means the coupon paid nothing by: the builder finds no payment to reverse, and says so.
  if (origem >= pago.size() || destino >= pago.size() || pago[origem] == 0) return;
  const auto centavos = static_cast<int64_t>(ValorDigitos(valor));
  if (centavos <= std::min(pago[origem], ultimo.valor)) {
    pago[origem] -= centavos;
    pago[destino] += centavos;
    return;
  }
  char texto[128];
  std::snprintf(texto, sizeof texto, "estorno de %lld,%02lld pelo meio %.2s acima do que o COO %06d pagou por ele",
                static_cast<long long>(centavos / 100), static_cast<long long>(centavos % 100), de.data(),
                ultimo.coo % 1000000);
  Discordam(d, inicio, texto);
}

void ConfereSubtotal(Decodificador& d, int64_t somaItens, const int64_t* anterior, std::string_view subtotal,
                     int tipo, bool tipoLido, std::string_view campoAjuste, std::string_view total, uint64_t inicio) {
  const int64_t s = CentavosLidos(subtotal, 12), t = CentavosLidos(total, 12);
  if (s < 0 || t < 0 || !tipoLido || campoAjuste.size() != 12 || d.RegistroRetirado()) return;
  if (s != somaItens && (anterior == nullptr || s != *anterior)) {
    Discordam(d, inicio, "subtotal nao confere com a soma dos itens");
    return;
  }
  const auto campo = static_cast<int64_t>(ValorDigitos(campoAjuste));
  bool explica = false;
  switch (tipo) {
    case 0: explica = PercentualExplica(s, campoAjuste, s - t); break;
    case 1: explica = t == s - campo; break;
    case 2: explica = PercentualExplica(s, campoAjuste, t - s); break;
    case 3: explica = t == s + campo; break;
    default: explica = campo == 0 && t == s; break;
  }
  if (!explica)
    Discordam(d, inicio, "total nao confere com o subtotal e o ajuste");
}

void CupomSubtotal(Decodificador& d, bool bilhete) {
  auto& e = E();
  CupomAberto& c = C();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string subDigitos = d.Digitos(12);
  const std::string subtotal = ComVirgula(subDigitos);
  d.Item(8, {subtotal, c.layoutPreco ? "S" : "N"});
  if (ParteInteira(subtotal) >= 1) EscreveLinha(d.pasta, e.LinhaSubtotal);
  const std::string tipo = d.Digitos(1);
  d.Item(8, {tipo});
  const int t = Digito(tipo);
  const bool percentual = t == 0 || t == 2;
  const bool acrescimo = t == 2 || t == 3;
  const std::string campoAjuste = d.Digitos(12);
  const std::string ajusteDigitos = percentual ? campoAjuste.substr(0, 4) : campoAjuste;
  const std::string ajuste = ValorBranqueado(ajusteDigitos);
  d.Item(8, {ajuste});
  const std::string totalDigitos = d.Digitos(12);
  const std::string total = ComVirgula(totalDigitos);
  const int64_t totalCentavos = static_cast<int64_t>(ValorDigitos(totalDigitos));
  const int64_t diferenca = totalCentavos - static_cast<int64_t>(ValorDigitos(subDigitos));
  ConfereSubtotal(d, c.somaItens, c.totalDefinido ? &c.totalCentavos : nullptr, subDigitos, t, tipo.size() == 1,
                  campoAjuste, totalDigitos, inicio);
  c.totalDefinido = true;
  c.totalCentavos = totalCentavos;
  c.totalExibido = TotalExibido(totalDigitos);
  e.Cupom.TotalTexto = totalDigitos;
  e.Cupom.Total = static_cast<double>(totalCentavos) / 100.0;
  d.Item(8, {total});

  if (SoZeros(ajusteDigitos)) {
    if (ParteInteira(subtotal) >= 1) EscreveTotal(d.pasta, bilhete);
    e.Cupom.LinhaTotalEscrita = true;
    return;
  }
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, "Subtotal R$");
  AlinhaDireita(linha, ValorBranqueado(subDigitos));
  EscreveLinha(d.pasta, linha);
  std::string aparado = ajuste;
  aparado.erase(0, aparado.find_first_not_of(' '));
  if (aparado == "0,00") return;
  std::string diferencaTexto = ComVirgula(std::to_string(diferenca));
  linha.assign(kColunasListagem, ' ');
  const std::string comPercentual = percentual ? ajuste + "%" : ajuste;
  if (acrescimo) {
    Poe(linha, 0, "ACRÉSCIMO");
    Poe(linha, 11, comPercentual);
    if (!bilhete && diferencaTexto[0] != '+') diferencaTexto.insert(diferencaTexto.begin(), '+');
  } else {
    Poe(linha, 0, e.Dados.Flags[1] == '1' ? "DESCONTO" : "DESCONTO-ICMS");
    Poe(linha, 14, comPercentual);
  }
  AlinhaDireita(linha, diferencaTexto);
  EscreveLinhaFim(d.pasta, linha, acrescimo && !bilhete);
}

void CupomCancelaAjusteSubtotal(Decodificador& d) {
  auto& e = E();
  CupomAberto& c = C();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string tipo = d.Digitos(1);
  d.Item(9, {tipo});
  const bool desconto = Digito(tipo) == 0;
  const std::string valorDigitos = d.Digitos(12);
  const std::string valor = ComVirgula(valorDigitos);
  d.Item(9, {valor});
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, desconto ? "DESCONTO  CANCELADO     " : "ACRESCIMO CANCELADO   ");
  AlinhaDireita(linha, std::string(1, desconto ? '+' : '-') + valor);
  EscreveLinha(d.pasta, linha);
  const std::string totalDigitos = d.Digitos(12);
  // The total goes back by the adjustment cancelled (one a subtotal line gave).
  const int64_t cancelado = CentavosLidos(valorDigitos, 12), novo = CentavosLidos(totalDigitos, 12);
  if (cancelado >= 0 && novo >= 0 && tipo.size() == 1 && !d.RegistroRetirado() &&
      (!c.totalDefinido || novo != c.totalCentavos + (desconto ? cancelado : -cancelado)))
    Discordam(d, inicio, "cancelamento de ajuste nao confere com o total");
  c.totalDefinido = true;
  c.totalCentavos = static_cast<int64_t>(ValorDigitos(totalDigitos));
  c.totalExibido = TotalExibido(totalDigitos);
  e.Cupom.TotalTexto = totalDigitos;
  e.Cupom.Total = static_cast<double>(c.totalCentavos) / 100.0;
  d.Item(9, {ComVirgula(totalDigitos)});
}

// Slots 0 to 21 of NomesFormasPagamento; no name for any other index.
std::string NomeFormaPagamento(Decodificador& d, const std::string& indice) {
  const int n = static_cast<int>(ValorDigitos(indice));
  const auto& nomes = E().Dados.NomesFormasPagamento;
  if (indice.size() != 2 || n < 0 || n >= static_cast<int>(nomes.size())) {
    // Both callers have just read the index.
    d.IndiceInvalido(E().TipoRegistro, "meio de pagamento", indice, PosicaoFluxo(1) - 2, 0,
                     static_cast<int>(nomes.size()) - 1);
    return {};
  }
  if (n == 1) return "Dinheiro";
  ConfereMeioNaoTroco(d, indice, PosicaoFluxo(1) - 2);
  const std::string& nome = nomes[static_cast<size_t>(n)];
  // The printer pays only in a programmed means: a slot with no name, in a table that has
  // names, is another digit read in the index's place.
  if (nome.empty() && std::any_of(nomes.begin() + 2, nomes.begin() + 21, [](const std::string& s) { return !s.empty(); }))
    Discordam(d, PosicaoFluxo(1) - 2, "meio de pagamento %.*s sem nome na tabela", indice);
  return nome;
}

void CupomPagamento(Decodificador& d, bool bilhete) {
  auto& e = E();
  CupomAberto& c = C();
  if (!e.Cupom.LinhaTotalEscrita) {
    EscreveLinha(d.pasta, e.LinhaSubtotal);
    EscreveTotal(d.pasta, bilhete);
    e.Cupom.LinhaTotalEscrita = true;
  }
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  const std::string nome = NomeFormaPagamento(d, indice);
  d.Item(10, {indice});
  const std::string digitos = d.Digitos(12);
  // Payments stop once they reach the total a subtotal line gave (the change is their
  // excess): one more was misread, or an earlier one was.
  if (c.pagamentos > 0 && c.totalDefinido && !c.cancelado && !d.RegistroRetirado() && c.totalCentavos > 0 &&
      static_cast<int64_t>(c.somaPagamentos) >= c.totalCentavos)
    Discordam(d, inicio, "pagamento depois de pago o total");
  c.somaPagamentos += ValorDigitos(digitos);
  if (const uint64_t n = ValorDigitos(indice); indice.size() == 2 && n < c.pagoPorMeio.size())
    c.pagoPorMeio[n] += static_cast<int64_t>(ValorDigitos(digitos));
  // Amounts below 1,00 keep their value (not nine blanks): the engine sums them.
  const std::string valor = ValorBranqueado(digitos);
  d.Item(10, {valor});
  std::string linha(kColunasListagem, ' ');
  Poe(linha, 0, nome);
  AlinhaDireita(linha, valor);
  EscreveLinha(d.pasta, linha);
  const std::string nota = d.Texto();
  d.ConfereTextoImprimivel(nota, "texto do pagamento", true);
  d.Item(10, {nota});
  if (nota.size() >= 2) {
    EscreveLinha(d.pasta, nota.substr(0, kColunasListagem));
    if (nota.size() > kColunasListagem) EscreveLinha(d.pasta, nota.substr(kColunasListagem));
  }
  ++c.pagamentos;
}

void CupomCancelado(Decodificador& d) {
  auto& e = E();
  EscreveLinha(d.pasta, "--------------------------------------------------");
  EscreveLinha(d.pasta, "  C_U_P_O_M_ _F_I_S_C_A_L_ _C_A_N_C_E_L_A_D_O_    ");
  Kestro_MFD_IncrementaContador(6);
  C().somaPagamentos = 0;
  std::string ccf;
  Kestro_MFD_FormataInteiro(e.Contadores.CCF, ccf);
  d.Item(11, {ccf});
  C().cancelado = true;
}

void CupomFaltaEnergia(Decodificador& d, bool bilhete) {
  auto& e = E();
  const std::string carimbo = d.Carimbo();
  C().retornoEnergia = carimbo;
  e.LinhaFaltaEnergia = "FALTA ENERGIA - RETORNO: " + DataHoraDe(carimbo);
  if (bilhete && e.LinhaFaltaEnergia.size() < kColunasListagem) e.LinhaFaltaEnergia.resize(kColunasListagem, ' ');
  e.FaltaEnergiaPendente = true;
}

void CupomEstorno(Decodificador& d) {
  const std::string digitos = d.Digitos(12);
  const std::string valor = ValorBranqueado(digitos);
  d.Item(14, {valor});
  // What each means paid, as a reversal of the coupon after it weighs it.
  auto& pago = C().pagoPorMeio;
  int64_t movido = static_cast<int64_t>(ValorDigitos(digitos));
  for (int i = 0; i < 2; ++i) {
    const char* acao = i == 0 ? "estornado" : "efetivado";
    const std::string indice = d.Digitos(2);
    if (const uint64_t n = ValorDigitos(indice); indice.size() == 2 && n < pago.size()) {
      if (i == 0) movido = std::min(movido, pago[n]);
      pago[n] += i == 0 ? -movido : movido;
    }
    const std::string nome = NomeFormaPagamento(d, indice);
    d.Item(14, {indice});
    std::string linha(kColunasListagem, ' ');
    Poe(linha, 0, nome);
    Poe(linha, 16, acao);
    AlinhaDireita(linha, valor);
    EscreveLinha(d.pasta, linha);
  }
}

void CupomFechamento(Decodificador& d, int subcodigo, bool bilhete) {
  auto& e = E();
  CupomAberto& c = C();
  // Paid at least in full: the change is what the payments pass the total by.
  const int64_t devido = c.totalDefinido ? c.totalCentavos : c.somaItens;
  if (!c.cancelado && !d.RegistroRetirado() && static_cast<int64_t>(c.somaPagamentos) < devido)
    Discordam(d, PosicaoFluxo(1), "pagamentos abaixo do total");
  if (c.pagamentos >= 2) {
    std::string linha(kColunasListagem, ' ');
    Poe(linha, 0, "SOMA  R$");
    AlinhaDireita(linha, ComVirgula(std::to_string(c.somaPagamentos)));
    EscreveLinha(d.pasta, linha);
  }
  // Change in whole cents: no cent is lost to a floating-point difference.
  const int64_t troco = static_cast<int64_t>(c.somaPagamentos) - (c.totalDefinido ? c.totalCentavos : 0);
  std::string trocoTexto;
  if (troco != 0 && !c.cancelado) {
    trocoTexto = ComVirgula(std::to_string(troco));
    std::string linha(kColunasListagem, ' ');
    Poe(linha, 0, "TROCO  R$");
    AlinhaDireita(linha, trocoTexto);
    EscreveLinha(d.pasta, linha);
  }
  // What the coupon kept in each totalizer, for its day's reduction to weigh.
  if (!c.cancelado && !d.RegistroRetirado())
    for (size_t k = 1; k <= c.itens.Maior(); ++k)
      if (const ItemCupom& it = c.itens[k]; it.presente && !it.cancelado)
        d.AnotaItemDoDia(it.indiceImposto, it.liquido, e.Contadores.COO, it.ondeIndice);
  c.cancelado = false;
  d.Item(13, {trocoTexto});
  EscreveLinha(d.pasta, e.LinhaSeparadora);

  const bool comRetorno = !bilhete && e.FaltaEnergiaPendente && !c.retornoEnergia.empty();
  const std::string& inicio = comRetorno ? c.retornoEnergia : c.abertura;
  const std::string fechamento = DataHoraMais(inicio, d.Duracao(inicio));
  const std::string valor = ValorBranqueado(d.Digitos(12));
  d.Item(13, {valor});
  std::string deslocamento;
  if (subcodigo == 15) deslocamento = d.Digitos(6);
  const std::string cnpj = d.Texto();
  d.ConfereTextoImprimivel(cnpj, "CPF/CNPJ do consumidor");
  d.ConfereCPFConsumidor(cnpj);
  if (d.Marcado()) d.ConfereDigitosCPF(cnpj, "CPF/CNPJ do consumidor");
  const std::string nome = d.Texto();
  d.ConfereTextoImprimivel(nome, "nome do consumidor", false, true);
  const std::string endereco = d.Texto();
  std::string mensagem;
  if (subcodigo == 15) {
    e.TrabalhoGuarda8K = std::to_string(ValorDigitos(deslocamento));
    Kestro_MFD_RecuperaTexto();
    mensagem = e.TrabalhoGuarda8K.substr(0, 620);
  } else {
    mensagem = d.Texto();
    std::replace(mensagem.begin(), mensagem.end(), '\0', ' ');
  }
  d.Item(13, {mensagem, Kestro_MFD_CopiaDigitos(cnpj), nome, endereco});

  e.Cupom.TotalTexto = c.totalDefinido ? std::to_string(c.totalCentavos) : std::string("0");
  Cupons().ultimoCupom = {e.Contadores.COO, e.Contadores.CCF, c.totalDefinido ? c.totalCentavos : c.somaItens};
  Cupons().pagoUltimoCupom = std::exchange(c.pagoPorMeio, {});
  Kestro_MFD_SomaGrandeTotal();
  if (bilhete) {
    EscreveLinha(d.pasta, "  O PASSAGEIRO MANTERA EM SEU PODER ESTE CUPOM ");
    EscreveLinha(d.pasta, "      PARA FINS DE FISCALIZACAO EM VIAGEM");
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  }
  if (mensagem.size() >= 4) {
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, mensagem);
    if (subcodigo == 13)
      Kestro_MFD_GuardaTexto(mensagem.data(), static_cast<uint16_t>(std::min<size_t>(mensagem.size(), 65535)));
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  }
  if (!cnpj.empty()) {
    EscreveLinha(d.pasta, "CNPJ/CPF Consumidor: " + cnpj);
    EscreveLinha(d.pasta, "NOME: " + nome);
    // A long address goes on in the next lines from where the first one is full.
    const std::string linhaEndereco = "ENDERECO: " + endereco;
    for (size_t i = 0; i < linhaEndereco.size(); i += kColunasListagem)
      EscreveLinha(d.pasta, std::string_view(linhaEndereco).substr(i, kColunasListagem));
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  }
  BlocoMensagemPromocional(d.pasta);
  d.Item(13, {e.GTIncerto ? std::string() : e.Dados.GTInicioDia});
  std::string gt = e.Dados.GTInicioDia;
  Kestro_MFD_RodapeDocumentoAntigo(d.pasta, gt, fechamento);
}

// ---- the record ----

void Registro26(Decodificador& d) {
  auto& e = E();
  CupomAberto& c = C();
  e.Bilhete = 0;
  d.Item(26, {});
  // The engine sends this coupon's rates at its closing, from its own thread.
  SaidaAtual().NaTomadaDoProximoItem(LimpaAliquotasDevolvidas);
  c.retornoEnergia.clear();
  // It starts uncancelled: a record misread as a cancelled coupon and withdrawn before any
  // closing leaves its flag behind, which would drop this coupon's change.
  c.cancelado = false;
  for (;;) {
    e.ModoTerminador = 0;
    const int subcodigo = LeSubcodigoCupom(d);
    switch (subcodigo) {
      case 1:
        Abertura(d);
        if (!d.Marcado()) d.CupomAbertoEmPasso();
        continue;
      case 2:
      case 3: ItemVendido(d, subcodigo == 3); continue;
      case 17: c.colunaLarga = true; continue;
      case 18:
        c.casasQuantidade = Digito(d.Digitos(1));
        c.casasDoSubcodigo = true;
        continue;
      case 21: Arredondamento(d); continue;
      default: break;
    }
    // 16, 19, 20, anything else and the end of the input end the coupon without a closing,
    // and the builder is told so.
    if (!LinhaComumCupom(d, subcodigo, false)) return;
  }
}

int LeSubcodigoCupom(Decodificador& d) {
  const std::string texto = d.Digitos(2);
  if (LogDoDecoder()) Kestro_Util_Log(texto.c_str());
  return texto.size() == 2 && texto.find_first_not_of("0123456789") == std::string::npos
             ? static_cast<int>(ValorDigitos(texto))
             : -1;
}

bool LinhaComumCupom(Decodificador& d, int subcodigo, bool bilhete) {
  switch (subcodigo) {
    case 4: CupomDescontoItem(d); return true;
    case 5: CupomCancelaAjusteItem(d, bilhete); return true;
    case 6: CupomCancelaItem(d, bilhete); return true;
    case 7: CupomCancelaParcial(d, bilhete); return true;
    case 8: CupomSubtotal(d, bilhete); return true;
    case 9: CupomCancelaAjusteSubtotal(d); return true;
    case 10: CupomPagamento(d, bilhete); return true;
    case 11: CupomCancelado(d); return true;
    case 12: CupomFaltaEnergia(d, bilhete); return true;
    case 14: CupomEstorno(d); return true;
    case 13:
    case 15: CupomFechamento(d, subcodigo, bilhete); return false;
    default:
      // Without marks the next record's type follows a coupon at once: only the sub-codes that
      // end one unclosed may stand there; another is a coupon misread (its fields shifted).
      if (!d.Marcado() && !(bilhete ? subcodigo == 17 || subcodigo == 18 || subcodigo == 21
                                    : subcodigo == 16 || subcodigo == 19 || subcodigo == 20)) {
        char lido[16] = "??";
        if (subcodigo >= 0) std::snprintf(lido, sizeof lido, "%02d", subcodigo);
        d.SubcodigoDesconhecido(bilhete ? 62 : 26, lido);
      }
      d.Item(kItemDocumentoInterrompido, {});
      return false;
  }
}

}  // namespace kestro::mfd
